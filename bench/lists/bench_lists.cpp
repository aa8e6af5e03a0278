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

namespace {

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_DuaJournalChange(benchmark::State &state) {
    const int held = int(state.range(0));
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    QStringList entries;
    for (int i = 0; i < held; ++i)
        entries << QStringLiteral(R"({"text":"اللهم اغفر لي وارحمني %1","answered":false,"ts":%2})")
                       .arg(i)
                       .arg(1'700'000'000'000LL - i);
    prefs.setString(QLatin1String(DuaJournal::kKey),
                    QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']'));
    DuaJournal journal(&prefs);
    journal.load();
    if (journal.size() != held) {
        state.SkipWithError("the stored journal did not load");
        return;
    }
    double add = 0, toggle = 0, remove = 0, undo = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        journal.add(QStringLiteral("ربنا آتنا في الدنيا حسنة"));
        add += msSince(t);
        t.start();
        journal.toggle(held / 2);
        toggle += msSince(t);
        t.start();
        journal.remove(0);
        remove += msSince(t);
        t.start();
        journal.undo();
        undo += msSince(t);
        journal.remove(0);
    }
    const double n = double(state.iterations());
    state.counters["add_ms"] = add / n;
    state.counters["toggle_ms"] = toggle / n;
    state.counters["remove_ms"] = remove / n;
    state.counters["undo_ms"] = undo / n;
    state.SetLabel("goal: a change under 2 ms whatever the count");
}
BENCHMARK(BM_DuaJournalChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(50);

// As the du'a wall says it: a new reader of the stored ids for each ameen.
void BM_DuaAmeen(benchmark::State &state) {
    const int held = int(state.range(0));
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    QStringList ids;
    for (int i = 1; i <= held; ++i)
        ids << QString::number(100'000 + i);
    prefs.setStringList(QLatin1String(DuaAmeens::kKey), ids);
    if (DuaAmeens(&prefs).ids().size() != held) {
        state.SkipWithError("the stored ids did not load");
        return;
    }
    qint64 next = 1;
    double ameen = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        DuaAmeens(&prefs).add(next++);
        ameen += msSince(t);
    }
    state.counters["ameen_ms"] = ameen / double(state.iterations());
    state.SetLabel("goal: a change under 2 ms whatever the count");
}
BENCHMARK(BM_DuaAmeen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_FastingDayToggle(benchmark::State &state) {
    const int held = int(state.range(0));
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    const QDate first(1990, 1, 1);
    QStringList days;
    for (int i = 0; i < held; ++i)
        days << first.addDays(i).toString(Qt::ISODate);
    prefs.setStringList(QLatin1String(FastingDays::kKey), days);
    FastingDays fasting(&prefs);
    if (fasting.count() != held) {
        state.SkipWithError("the stored days did not load");
        return;
    }
    const QDate day = first.addDays(held + 1);
    double mark = 0, unmark = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        fasting.toggle(day);
        mark += msSince(t);
        t.start();
        fasting.toggle(day);
        unmark += msSince(t);
    }
    const double n = double(state.iterations());
    state.counters["mark_ms"] = mark / n;
    state.counters["unmark_ms"] = unmark / n;
    state.SetLabel("goal: a change under 2 ms whatever the count");
}
BENCHMARK(BM_FastingDayToggle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_HadithFavoriteToggle(benchmark::State &state) {
    const int held = int(state.range(0));
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    QStringList keys;
    for (int i = 0; i < held; ++i)
        keys << QStringLiteral("\"forty:%1\"").arg(i);
    prefs.setString(QLatin1String(HadithFavorites::kKey),
                    QLatin1Char('[') + keys.join(QLatin1Char(',')) + QLatin1Char(']'));
    HadithFavorites favorites(&prefs);
    favorites.load();
    if (favorites.count() != held) {
        state.SkipWithError("the stored set did not load");
        return;
    }
    const QString key = QStringLiteral("virtues:3");
    double save = 0, unsave = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        favorites.toggle(key);
        save += msSince(t);
        t.start();
        favorites.toggle(key);
        unsave += msSince(t);
    }
    const double n = double(state.iterations());
    state.counters["save_ms"] = save / n;
    state.counters["unsave_ms"] = unsave / n;
    state.SetLabel("goal: a change under 2 ms whatever the count");
}
BENCHMARK(BM_HadithFavoriteToggle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv) {
    return benchMain<QCoreApplication>(argc, argv);
}
