#pragma once

#include "quran/presentation/controllers/bookmark_model.h"
#include "quran/presentation/controllers/controller_registry.h"

#include "keyed_list.h"

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QMultiHash>
#include <QSet>
#include <QStringList>

#include <functional>

class PreferenceStore;

Q_DECLARE_LOGGING_CATEGORY(lcBookmarks)

// One colour group: its bookmarks in the order they were added.
struct BookmarkGroup {
    qint64 color = 0;
    QList<BookmarkModel> items;
};

// The coloured bookmarks, kept in the package's box one a key, so saving or
// removing one writes that one alone. Views listen on the channel
// "bookmarks"; every change also rebuilds QuranCtrl's views.
class BookmarksCtrl : public SurafolioController {
    Q_OBJECT
  public:
    // box: the package's box (PreferenceStore::boxInstance() when null);
    // nowMs: the clock of new ids.
    explicit BookmarksCtrl(PreferenceStore *box = nullptr, std::function<qint64()> nowMs = {});

    static BookmarksCtrl &instance();

    static constexpr qint64 defaultColors[3] = {0xAAFFD354, 0xAAF36077, 0xAA00CD00};

    void initBookmarks();
    void saveBookmark(int ayahId, int ayahNumber, qint64 color, int page, const QString &name);
    void removeBookmark(qint64 id);

    // Groups in creation order.
    const QList<BookmarkGroup> &bookmarks() const { return m_groups; }
    const QList<int> &bookmarksAyahs() const { return m_ayahs; }
    const QSet<int> &bookmarkedAyahSet() const { return m_ayahSet; }
    // Every bookmark, group after group.
    QList<BookmarkModel> flattened() const;
    // The stored bookmark texts in the order they were saved, read or not
    // (and those of a list not yet moved to their own keys).
    static QStringList storedTexts(const PreferenceStore &box);
    // One key a bookmark, "bookmark:<place>", the list in the order of saving.
    static KeyedList::Form form();

  private:
    PreferenceStore &box() const;
    void append(const BookmarkModel &bookmark);
    QStringList groupOrder() const;
    void rebuildCaches();
    // Tells the views; the groups are as stored.
    void changed();

    PreferenceStore *m_box;
    std::function<qint64()> m_nowMs;
    QList<BookmarkGroup> m_groups;
    QList<int> m_ayahs;
    QSet<int> m_ayahSet;
    // The stored places of each bookmark id (older lists may repeat an id).
    QMultiHash<qint64, qint64> m_places;
    qint64 m_nextPlace = 0;
    QStringList m_storedOrder; // the group order as last stored
    qint64 m_lastId = 0;
};
