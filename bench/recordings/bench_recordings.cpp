// One keystroke in the recordings search: filter and sort 1,000 takes.
#include "bench/common/bench_main.h"
#include "features/recordings/recordings_common.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {
QList<Recording> library() {
    static const QStringList surahs{QString::fromUtf8("الفاتحة"), QString::fromUtf8("البقرة"),
                                    QString::fromUtf8("يس"), QString::fromUtf8("الملك"),
                                    QString::fromUtf8("الكهف")};
    QList<Recording> items;
    for (int i = 0; i < 1000; ++i) {
        Recording r;
        r.id = QString::number(1700000000000LL + i);
        r.surahNumber = i % 114 + 1;
        r.surahName = surahs.at(i % surahs.size());
        r.title = r.surahName + QString::fromUtf8(" — الآيَةُ ") + QString::number(i % 286 + 1);
        r.dedication = i % 7 == 0 ? QString::fromUtf8("لِرُوحِ وَالِدِي") : QString();
        r.durationMs = (i * 7919) % 600000;
        r.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000LL + qint64(i) * 3600 * 1000);
        r.favorite = i % 5 == 0;
        items.append(r);
    }
    return items;
}

void BM_FilterAndSort(benchmark::State &state, const char *query, RecordingSort sort, bool favourites) {
    const QList<Recording> items = library();
    const QString q = QString::fromUtf8(query);
    for (auto _ : state)
        benchmark::DoNotOptimize(visibleRecordings(items, q, sort, favourites));
    state.SetLabel("goal: under 1 ms a keystroke");
}
BENCHMARK_CAPTURE(BM_FilterAndSort, no_query_newest, "", RecordingSort::newest, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FilterAndSort, word_by_surah, "الفاتحة", RecordingSort::surah, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FilterAndSort, miss_longest, "xyz", RecordingSort::longest, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FilterAndSort, favourites_oldest, "و", RecordingSort::oldest, true)
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv) {
    return benchMain<QCoreApplication>(argc, argv);
}
