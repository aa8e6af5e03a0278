// The stored bookmarks as the package reads them at start: a list of JSON
// texts as older builds kept it (input lines), moved to a key each, read
// into colour groups, changed and stored again. Elements that cannot be read
// are kept as they were, and what was read comes back the same from a
// second start.
#include "preference_store.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "tests/fuzz/fuzz_support.h"

#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

namespace {
const QString kKey = QStringLiteral("bookmarks");

QList<BookmarkModel> started(PreferenceStore &box) {
    BookmarksCtrl ctrl(&box, [] { return qint64(1700000000000); });
    ctrl.initBookmarks();
    return ctrl.flattened();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    static PreferenceStore box(dir.filePath(QStringLiteral("box.sqlite")));
    const QStringList stored = QString::fromUtf8(fuzzBytes(data, size)).split(QLatin1Char('\n'));
    box.clear();
    box.setStringList(kKey, stored);

    QStringList unreadable;
    for (const QString &element : stored)
        if (!BookmarkModel::fromJsonText(element))
            unreadable << element;
    {
        BookmarksCtrl ctrl(&box, [] { return qint64(1700000000000); });
        ctrl.initBookmarks();
        for (const BookmarkModel &b : ctrl.flattened())
            if (!ctrl.bookmarkedAyahSet().contains(b.ayahId))
                abort();
        // A new bookmark, then the first one removed: both stored at once.
        ctrl.saveBookmark(262, 255, BookmarksCtrl::defaultColors[0], 42, QStringLiteral("fuzz"));
        const QList<BookmarkModel> all = ctrl.flattened();
        ctrl.removeBookmark(all.first().id);
        const QList<BookmarkModel> kept = ctrl.flattened();
        if (started(box) != kept)
            abort();
    }
    // Nothing that could not be read was dropped.
    const QStringList now = BookmarksCtrl::storedTexts(box);
    for (const QString &element : unreadable)
        if (!now.contains(element))
            abort();
    return 0;
}
