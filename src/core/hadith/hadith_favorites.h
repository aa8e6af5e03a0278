#pragma once

#include "keyed_list.h"

#include <QObject>
#include <QStringList>

class PreferenceStore;

// The user's saved hadith as entry keys, one preference key a hadith
// ("hadith_favorite:<entry key>"), so a toggle writes that hadith alone
// however many are saved. Older builds kept them whole under
// "hadith_favorites_json" as a JSON array of texts; that list is moved into
// keys when it is read, and the whole list in that form travels in the sync
// bucket "hadith_favorites".
class HadithFavorites : public QObject {
    Q_OBJECT
  public:
    static constexpr const char *kKey = "hadith_favorites_json";
    static constexpr const char *kEntryPrefix = "hadith_favorite:";
    // Where a stored list that cannot be read goes at the first toggle.
    static constexpr const char *kBackupKey = "hadith_favorites_backup";
    static KeyedList::Form form();

    // Uses PreferenceStore::instance() unless another store is given.
    explicit HadithFavorites(PreferenceStore *prefs = nullptr, QObject *parent = nullptr);

    static HadithFavorites &instance();
    // Replaces the process-wide store (tests); nullptr restores the default.
    static void setInstance(HadithFavorites *store);

    // Reads the stored set once per loaded state.
    void load();
    void reloadFromSync();
    bool isLoaded() const { return m_loaded; }

    // In key order.
    QStringList ids() const { return m_ids; }
    bool isSaved(const QString &key) const { return m_ids.contains(key); }
    int count() const { return int(m_ids.size()); }
    // Adds or removes the key; false when it could not be written, in which
    // case the change is undone.
    bool toggle(const QString &key);

  signals:
    void changed();

  private:
    KeyedList m_list;
    QStringList m_ids;
    bool m_loaded = false;
};
