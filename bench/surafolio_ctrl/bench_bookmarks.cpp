// One bookmark saved and one removed while thousands are held: what a
// change costs the controller and its box (a store on disk, as the
// application's). The bookmarks come as an older build kept them and are
// moved at the start.
#include "preference_store.h"
#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_BookmarkChange(benchmark::State &state) {
    const int held = int(state.range(0));
    QTemporaryDir dir;
    PreferenceStore box(dir.filePath(QStringLiteral("box.sqlite")));
    QStringList stored;
    for (int i = 0; i < held; ++i)
        stored << BookmarkModel{1'700'000'000'000 + i, BookmarksCtrl::defaultColors[i % 3],
                                i % 6236 + 1,          1,
                                i % 604 + 1,           QStringLiteral("البقرة")}
                      .toJsonText();
    box.setStringList(StorageConstants::bookmarks, stored);
    qint64 now = 1'800'000'000'000;
    BookmarksCtrl ctrl(&box, [&now] { return now++; });
    ctrl.initBookmarks();
    if (ctrl.flattened().size() != held) {
        state.SkipWithError("the stored bookmarks did not load");
        return;
    }
    double saveNs = 0, removeNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        ctrl.saveBookmark(262, 255, BookmarksCtrl::defaultColors[1], 42, QStringLiteral("البقرة"));
        saveNs += double(t.nsecsElapsed());
        const qint64 id = ctrl.bookmarks()[1].items.last().id;
        t.start();
        ctrl.removeBookmark(id);
        removeNs += double(t.nsecsElapsed());
    }
    const double n = double(state.iterations());
    state.counters["save_ms"] = saveNs / n / 1e6;
    state.counters["remove_ms"] = removeNs / n / 1e6;
    state.SetLabel("goal: a change under 2 ms whatever the count");
}
BENCHMARK(BM_BookmarkChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
