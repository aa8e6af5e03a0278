#include "quran/presentation/controllers/bookmarks_ctrl.h"

#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/controllers/quran_ranges.h"

#include "preference_store.h"

#include <QDateTime>
#include <QSet>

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

KeyedList::Form BookmarksCtrl::form() {
    KeyedList::Form form{StorageConstants::bookmarks, StorageConstants::bookmarkPrefix,
                         KeyedList::Whole::StringList, true};
    form.lowestFirst = true; // in the order of saving
    return form;
}

QStringList BookmarksCtrl::storedTexts(const PreferenceStore &box) {
    const QVariant whole = KeyedList::whole(box, form());
    if (whole.typeId() == QMetaType::QStringList)
        return whole.toStringList();
    QStringList texts; // a list that is no list is not ours: the stored elements alone
    for (const KeyedList::Element &e : KeyedList::stored(box, form()))
        texts << e.text;
    return texts;
}

void BookmarksCtrl::initBookmarks() {
    m_groups.clear();
    m_places.clear();
    PreferenceStore &prefs = box();
    // A list an older build kept is moved to a key a bookmark, after the
    // stored ones.
    KeyedList list(prefs, form());
    m_nextPlace = 0;
    for (const KeyedList::Element &e : list.elements()) {
        const auto place = KeyedList::placeOf(e.name);
        if (!place)
            continue;
        m_nextPlace = std::max(m_nextPlace, *place + 1);
        QString error;
        if (auto bookmark = BookmarkModel::fromJsonText(e.text, &error)) {
            append(*bookmark);
            m_places.insert(bookmark->id, *place);
        } else {
            // Left in its key: nothing rewrites it.
            qCWarning(lcBookmarks) << "Error parsing bookmarks: skipped one element:" << error;
        }
    }
    // The groups in their stored order; a colour not in it after them, in
    // the order of its first bookmark.
    m_storedOrder = prefs.getStringList(StorageConstants::bookmarkGroups).value_or(QStringList{});
    const auto rank = [this](const BookmarkGroup &g) {
        const qsizetype i = m_storedOrder.indexOf(QString::number(g.color));
        return i < 0 ? m_storedOrder.size() : i;
    };
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [&](const BookmarkGroup &a, const BookmarkGroup &b) { return rank(a) < rank(b); });
    if (m_groups.isEmpty())
        for (qint64 color : defaultColors)
            m_groups.append(BookmarkGroup{color, {}});
    if (const QStringList order = groupOrder();
        order != m_storedOrder && prefs.setStringList(StorageConstants::bookmarkGroups, order))
        m_storedOrder = order;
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
    // What the box could not keep is not shown as made: it would be gone
    // after a restart. The box tells the user once when it cannot save.
    if (KeyedList(box(), form()).put(KeyedList::placeName(m_nextPlace), bookmark.toJsonText())) {
        m_places.insert(bookmark.id, m_nextPlace++);
        // A new colour's group keeps its place after a restart.
        if (const QStringList order = groupOrder();
            order != m_storedOrder && box().setStringList(StorageConstants::bookmarkGroups, order))
            m_storedOrder = order;
    } else {
        qCWarning(lcBookmarks) << "Error saving bookmarks: the change was undone";
        m_groups = before;
    }
    changed();
}

void BookmarksCtrl::removeBookmark(qint64 id) {
    // Every stored copy of the id goes; one that could not is kept, shown.
    bool removedAll = true;
    KeyedList list(box(), form());
    for (qint64 place : m_places.values(id)) {
        if (list.remove(KeyedList::placeName(place)))
            m_places.remove(id, place);
        else
            removedAll = false;
    }
    if (!removedAll) {
        qCWarning(lcBookmarks) << "Error saving bookmarks: the change was undone";
        changed();
        return;
    }
    for (BookmarkGroup &group : m_groups)
        group.items.removeIf([id](const BookmarkModel &b) { return b.id == id; });
    changed();
}

QList<BookmarkModel> BookmarksCtrl::flattened() const {
    QList<BookmarkModel> all;
    for (const BookmarkGroup &group : m_groups)
        all.append(group.items);
    return all;
}

QStringList BookmarksCtrl::groupOrder() const {
    QStringList order;
    for (const BookmarkGroup &group : m_groups)
        order << QString::number(group.color);
    return order;
}

void BookmarksCtrl::rebuildCaches() {
    m_ayahs.clear();
    for (const BookmarkGroup &group : std::as_const(m_groups))
        for (const BookmarkModel &bookmark : group.items)
            m_ayahs << bookmark.ayahId;
    m_ayahSet = QSet<int>(m_ayahs.cbegin(), m_ayahs.cend());
}

void BookmarksCtrl::changed() {
    rebuildCaches();
    update({QStringLiteral("bookmarks")});
    if (QuranCtrl *quran = ControllerRegistry::instance().peek<QuranCtrl>())
        quran->update();
}
