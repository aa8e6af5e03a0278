#pragma once

#include <QObject>
#include <QStringList>

class PreferenceStore;

// The user's saved hadith as entry keys in insertion order. The key
// travels in the sync bucket "hadith_favorites".
class HadithFavorites : public QObject {
    Q_OBJECT
  public:
    static constexpr const char *kKey = "hadith_favorites_json";

    // Uses PreferenceStore::instance() unless another store is given.
    explicit HadithFavorites(PreferenceStore *prefs = nullptr, QObject *parent = nullptr);

    static HadithFavorites &instance();
    // Replaces the process-wide store (tests); nullptr restores the default.
    static void setInstance(HadithFavorites *store);

    // Reads the stored set once per loaded state.
    void load();
    void reloadFromSync();
    bool isLoaded() const { return m_loaded; }

    QStringList ids() const { return m_ids; }
    bool isSaved(const QString &key) const { return m_ids.contains(key); }
    int count() const { return int(m_ids.size()); }
    // Adds or removes the key; false when the set could not be written, in
    // which case the change is undone.
    bool toggle(const QString &key);

  signals:
    void changed();

  private:
    PreferenceStore &prefs() const;

    PreferenceStore *m_prefs;
    QStringList m_ids;
    bool m_loaded = false;
};
