// One change to a personal list while it holds 10,000 items, each list first
// stored whole as older builds kept it (and moved into its keys once, before
// the clock runs): what the user's tap waits for.
#include "bench/common/bench_main.h"
#include "core/community/dua_ameens.h"
#include "core/community/dua_journal.h"
#include "core/hadith/hadith_favorites.h"
#include "core/prayer/fasting_days.h"
#include "preference_store.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <utility>
#include <vector>

namespace {

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// A store of its own, in a folder of its own.
struct Prefs {
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath(QStringLiteral("prefs.sqlite"))};
};

// One timed change, reported as the mean of its counter.
struct Step {
    const char *counter;
    std::function<void()> change;
};

// False, with the benchmark skipped, when the list did not open whole.
bool opened(benchmark::State &state, qsizetype count, const char *error) {
    if (count != state.range(0))
        state.SkipWithError(error);
    return count == state.range(0);
}

// Times every step of each iteration; `after` puts the list back untimed.
void timeSteps(benchmark::State &state, const std::vector<Step> &steps,
               const std::function<void()> &after = {}) {
    std::vector<double> ms(steps.size(), 0);
    for (auto _ : state) {
        for (size_t i = 0; i < steps.size(); ++i) {
            QElapsedTimer t;
            t.start();
            steps[i].change();
            ms[i] += msSince(t);
        }
        if (after)
            after();
    }
    for (size_t i = 0; i < steps.size(); ++i)
        state.counters[steps[i].counter] = ms[i] / double(state.iterations());
    state.SetLabel("goal: a change under 2 ms whatever the count");
}

void duaJournalChange(benchmark::State &state) {
    const int held = int(state.range(0));
    Prefs prefs;
    QStringList entries;
    for (int i = 0; i < held; ++i)
        entries << QStringLiteral(R"({"text":"اللهم اغفر لي وارحمني %1","answered":false,"ts":%2})")
                       .arg(i)
                       .arg(1'700'000'000'000LL - i);
    prefs.store.setString(QLatin1String(DuaJournal::kKey),
                          QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']'));
    DuaJournal journal(&prefs.store);
    journal.load();
    if (!opened(state, journal.size(), "the stored journal did not load"))
        return;
    timeSteps(state,
              {{"add_ms", [&] { journal.add(QStringLiteral("ربنا آتنا في الدنيا حسنة")); }},
               {"toggle_ms", [&] { journal.toggle(held / 2); }},
               {"remove_ms", [&] { journal.remove(0); }},
               {"undo_ms", [&] { journal.undo(); }}},
              [&] { journal.remove(0); });
}

// As the du'a wall says it: a new reader of the stored ids for each ameen.
void duaAmeen(benchmark::State &state) {
    const int held = int(state.range(0));
    Prefs prefs;
    QStringList ids;
    for (int i = 1; i <= held; ++i)
        ids << QString::number(100'000 + i);
    prefs.store.setStringList(QLatin1String(DuaAmeens::kKey), ids);
    if (!opened(state, DuaAmeens(&prefs.store).ids().size(), "the stored ids did not load"))
        return;
    qint64 next = 1;
    timeSteps(state, {{"ameen_ms", [&] { DuaAmeens(&prefs.store).add(next++); }}});
}

void fastingDayToggle(benchmark::State &state) {
    const int held = int(state.range(0));
    Prefs prefs;
    const QDate first(1990, 1, 1);
    QStringList days;
    for (int i = 0; i < held; ++i)
        days << first.addDays(i).toString(Qt::ISODate);
    prefs.store.setStringList(QLatin1String(FastingDays::kKey), days);
    FastingDays fasting(&prefs.store);
    if (!opened(state, fasting.count(), "the stored days did not load"))
        return;
    const QDate day = first.addDays(held + 1);
    timeSteps(state,
              {{"mark_ms", [&] { fasting.toggle(day); }}, {"unmark_ms", [&] { fasting.toggle(day); }}});
}

void hadithFavoriteToggle(benchmark::State &state) {
    const int held = int(state.range(0));
    Prefs prefs;
    QStringList keys;
    for (int i = 0; i < held; ++i)
        keys << QStringLiteral("\"forty:%1\"").arg(i);
    prefs.store.setString(QLatin1String(HadithFavorites::kKey),
                          QLatin1Char('[') + keys.join(QLatin1Char(',')) + QLatin1Char(']'));
    HadithFavorites favorites(&prefs.store);
    favorites.load();
    if (!opened(state, favorites.count(), "the stored set did not load"))
        return;
    const QString key = QStringLiteral("virtues:3");
    timeSteps(state,
              {{"save_ms", [&] { favorites.toggle(key); }}, {"unsave_ms", [&] { favorites.toggle(key); }}});
}

// Every list at the same sizes and the same number of runs.
[[maybe_unused]] const bool kRegistered = [] {
    const std::pair<const char *, void (*)(benchmark::State &)> lists[] = {
        {"BM_DuaJournalChange", duaJournalChange},
        {"BM_DuaAmeen", duaAmeen},
        {"BM_FastingDayToggle", fastingDayToggle},
        {"BM_HadithFavoriteToggle", hadithFavoriteToggle},
    };
    for (const auto &[name, run] : lists)
        benchmark::RegisterBenchmark(name, run)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(50);
    return true;
}();

} // namespace

int main(int argc, char **argv) {
    return benchMain<QCoreApplication>(argc, argv);
}
