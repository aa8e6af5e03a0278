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

namespace {
QString placeKey(qint64 place) {
    return StorageConstants::bookmarkPrefix + QString::number(place);
}

// The stored bookmark texts by their places.
QMap<qint64, QString> storedByPlace(const PreferenceStore &box) {
    QMap<qint64, QString> texts;
    for (const QString &key : box.keys()) {
        if (!key.startsWith(StorageConstants::bookmarkPrefix))
            continue;
        bool ok = false;
        const qint64 place = QStringView(key).sliced(StorageConstants::bookmarkPrefix.size()).toLongLong(&ok);
        if (const auto text = box.getString(key); ok && text)
            texts.insert(place, *text);
    }
    return texts;
}
} // namespace

QStringList BookmarksCtrl::storedTexts(const PreferenceStore &box) {
    QStringList texts = storedByPlace(box).values();
    texts << box.getStringList(StorageConstants::bookmarks).value_or(QStringList{});
    return texts;
}

void BookmarksCtrl::moveStoredList(QMap<qint64, QString> &texts) {
    PreferenceStore &prefs = box();
    if (!prefs.contains(StorageConstants::bookmarks))
        return;
    const auto stored = prefs.getStringList(StorageConstants::bookmarks);
    if (!stored) {
        // Not ours to overwrite: left as it is.
        qCWarning(lcBookmarks) << "Error parsing bookmarks: the stored value is not a list";
        return;
    }
    // After what is stored here already (an older build may have kept a list
    // again meanwhile). An element already stored is not stored twice, so a
    // move cut short starts over without doubling anything; the list goes
    // only once every element is in its key.
    QSet<QString> present(texts.cbegin(), texts.cend());
    qint64 place = texts.isEmpty() ? 0 : texts.lastKey() + 1;
    bool moved = true;
    for (const QString &element : *stored) {
        if (present.contains(element))
            continue;
        present.insert(element);
        moved = prefs.setString(placeKey(place), element) && moved;
        texts.insert(place++, element);
    }
    if (!moved || !prefs.remove(StorageConstants::bookmarks))
        qCWarning(lcBookmarks) << "Error moving bookmarks to their own keys; read from the list this time";
}

void BookmarksCtrl::initBookmarks() {
    m_groups.clear();
    m_places.clear();
    PreferenceStore &prefs = box();
    QMap<qint64, QString> texts = storedByPlace(prefs);
    moveStoredList(texts);
    m_nextPlace = texts.isEmpty() ? 0 : texts.lastKey() + 1;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        QString error;
        if (auto bookmark = BookmarkModel::fromJsonText(*it, &error)) {
            append(*bookmark);
            m_places.insert(bookmark->id, it.key());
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
    if (box().setString(placeKey(m_nextPlace), bookmark.toJsonText())) {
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
    for (qint64 place : m_places.values(id)) {
        if (box().remove(placeKey(place)))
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
