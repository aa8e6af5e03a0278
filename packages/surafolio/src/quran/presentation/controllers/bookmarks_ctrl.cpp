#include "quran/presentation/controllers/bookmarks_ctrl.h"

#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/controllers/quran_ranges.h"

#include "preference_store.h"

#include <QDateTime>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBookmarks, "BookmarksCtrl")

BookmarksCtrl::BookmarksCtrl(PreferenceStore *box, std::function<qint64()> nowMs)
    : m_box(box), m_nowMs(nowMs ? std::move(nowMs) : [] { return QDateTime::currentMSecsSinceEpoch(); }) {}

BookmarksCtrl &BookmarksCtrl::instance() {
    return *ControllerRegistry::instance().findOrPut<BookmarksCtrl>();
}

PreferenceStore &BookmarksCtrl::box() const {
    return m_box ? *m_box : PreferenceStore::boxInstance();
}

void BookmarksCtrl::initBookmarks() {
    m_groups.clear();
    m_unreadable.clear();
    bool readFailed = false;
    const PreferenceStore &prefs = box();
    if (prefs.contains(StorageConstants::bookmarks)) {
        const auto stored = prefs.getStringList(StorageConstants::bookmarks);
        if (!stored) {
            qCWarning(lcBookmarks) << "Error parsing bookmarks: the stored value is not a list";
            readFailed = true;
        } else {
            for (const QString &element : *stored) {
                QString error;
                if (auto bookmark = BookmarkModel::fromJsonText(element, &error)) {
                    append(*bookmark);
                } else {
                    qCWarning(lcBookmarks) << "Error parsing bookmarks: skipped one element:" << error;
                    m_unreadable << element;
                }
            }
        }
    }
    if (m_groups.isEmpty())
        for (qint64 color : defaultColors)
            m_groups.append(BookmarkGroup{color, {}});
    // A read that failed is not answered by overwriting what was stored.
    if (!readFailed && m_unreadable.isEmpty())
        store();
    rebuildCaches();
    update({QStringLiteral("bookmarks")});
}

void BookmarksCtrl::append(const BookmarkModel &bookmark) {
    m_lastId = std::max(m_lastId, bookmark.id);
    auto group = std::find_if(m_groups.begin(), m_groups.end(),
                              [&](const BookmarkGroup &g) { return g.color == bookmark.color; });
    if (group == m_groups.end())
        m_groups.append(BookmarkGroup{bookmark.color, {bookmark}});
    else
        group->items.append(bookmark);
}

void BookmarksCtrl::saveBookmark(int ayahId, int ayahNumber, qint64 color, int page, const QString &name) {
    BookmarkModel bookmark;
    // Two bookmarks made within one millisecond still get distinct ids.
    bookmark.id = std::max(m_nowMs(), m_lastId + 1);
    bookmark.color = color;
    bookmark.ayahId = ayahId;
    bookmark.ayahNumber = ayahNumber;
    bookmark.page = page == -1 ? -1 : std::clamp(page, 1, QuranRanges::pageCount);
    bookmark.name = name;
    const QList<BookmarkGroup> before = m_groups;
    append(bookmark);
    changed(before);
}

void BookmarksCtrl::removeBookmark(qint64 id) {
    const QList<BookmarkGroup> before = m_groups;
    for (BookmarkGroup &group : m_groups)
        group.items.removeIf([id](const BookmarkModel &b) { return b.id == id; });
    changed(before);
}

QList<BookmarkModel> BookmarksCtrl::flattened() const {
    QList<BookmarkModel> all;
    for (const BookmarkGroup &group : m_groups)
        all.append(group.items);
    return all;
}

bool BookmarksCtrl::store() {
    QStringList texts;
    for (const BookmarkModel &bookmark : flattened())
        texts << bookmark.toJsonText();
    texts << m_unreadable;
    // The box tells the user once when it cannot save.
    return box().setStringList(StorageConstants::bookmarks, texts);
}

void BookmarksCtrl::rebuildCaches() {
    m_ayahs.clear();
    for (const BookmarkGroup &group : std::as_const(m_groups))
        for (const BookmarkModel &bookmark : group.items)
            m_ayahs << bookmark.ayahId;
    m_ayahSet = QSet<int>(m_ayahs.cbegin(), m_ayahs.cend());
}

void BookmarksCtrl::changed(const QList<BookmarkGroup> &before) {
    // What the box could not keep is not shown as made: it would be gone
    // after a restart.
    if (!store()) {
        qCWarning(lcBookmarks) << "Error saving bookmarks: the change was undone";
        m_groups = before;
    }
    rebuildCaches();
    update({QStringLiteral("bookmarks")});
    if (QuranCtrl *quran = ControllerRegistry::instance().peek<QuranCtrl>())
        quran->update();
}
