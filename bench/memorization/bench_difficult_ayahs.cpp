// One ayah added to, reviewed on and removed from the difficult-ayah review
// list while it holds every other ayah of the mushaf (the most it can hold):
// what the user's tap waits for.
#include "bench/common/bench_main.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "preference_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

DifficultAyah ayah(int uq) {
    return {uq, 2, uq % 286 + 1, uq % 604 + 1, QStringLiteral("ذَٰلِكَ ٱلْكِتَٰبُ لَا رَيْبَ فِيهِ"), 0, 0, 0};
}

void BM_DifficultAyahChange(benchmark::State &state) {
    const int held = int(state.range(0));
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    DifficultAyahsStore store(&prefs);
    for (int uq = 2; uq <= held + 1; ++uq)
        store.toggle(ayah(uq));
    if (store.all().size() != held) {
        state.SkipWithError("the list did not fill");
        return;
    }
    double addNs = 0, reviewNs = 0, removeNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        store.toggle(ayah(1));
        addNs += double(t.nsecsElapsed());
        t.start();
        store.recordReview(1, true);
        reviewNs += double(t.nsecsElapsed());
        t.start();
        store.toggle(ayah(1));
        removeNs += double(t.nsecsElapsed());
    }
    const double count = double(state.iterations());
    state.counters["add_ms"] = addNs / count / 1e6;
    state.counters["review_ms"] = reviewNs / count / 1e6;
    state.counters["remove_ms"] = removeNs / count / 1e6;
    state.SetLabel("goal: a change under 2 ms whatever the count");
}
BENCHMARK(BM_DifficultAyahChange)->Arg(1000)->Arg(6235)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    return benchMain<QCoreApplication>(argc, argv);
}
