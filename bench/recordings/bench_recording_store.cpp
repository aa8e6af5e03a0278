// One take added to, and one removed from, a library of thousands of takes
// whose files are in the recordings folder: what the user's action waits for.
#include "bench/common/recording_takes.h"
#include "core/recording/recording_store.h"
#include "preference_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_RecordingChange(benchmark::State &state) {
    const int held = int(state.range(0));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recordings"));
    QDir().mkpath(folder);
    PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    QList<Recording> items;
    for (int i = 0; i < held; ++i)
        items.prepend(benchTake(folder, i));
    prefs.setString(QString::fromLatin1(RecordingStore::kKey), Recording::encodeList(items));
    RecordingStore store(&prefs, folder);
    if (!store.load() || store.items().size() != held) {
        state.SkipWithError("the stored takes did not load");
        return;
    }
    double addNs = 0, removeNs = 0;
    qint64 n = held;
    for (auto _ : state) {
        state.PauseTiming();
        const Recording r = benchTake(folder, n++);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        store.add(r);
        addNs += double(t.nsecsElapsed());
        t.start();
        store.remove(r.id);
        removeNs += double(t.nsecsElapsed());
    }
    const double count = double(state.iterations());
    state.counters["add_ms"] = addNs / count / 1e6;
    state.counters["remove_ms"] = removeNs / count / 1e6;
    state.SetLabel("goal: a change under 2 ms whatever the count");
}
BENCHMARK(BM_RecordingChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
