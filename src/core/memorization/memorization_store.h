#pragma once

#include <QList>
#include <QObject>
#include <QPair>

class PreferenceStore;

// Stored index of a surah's memorisation status.
enum class MemoStatus { none = 0, learning = 1, memorized = 2 };

// Each surah's memorisation status, with the surahs most recently given a
// status first. Keys travel in the sync bucket "memorization".
class MemorizationStore : public QObject {
    Q_OBJECT
  public:
    static constexpr const char *kStatusKey = "memo_status_json";
    static constexpr const char *kOrderKey = "memo_order_json";

    // Uses PreferenceStore::instance() unless another store is given.
    explicit MemorizationStore(PreferenceStore *prefs = nullptr, QObject *parent = nullptr);

    static MemorizationStore &instance();
    // Replaces the process-wide store (tests); nullptr restores the default.
    static void setInstance(MemorizationStore *store);

    // Reads the stored values once; later calls do nothing.
    void load();
    // Forgets what is in memory and reads the stored values again.
    void reloadFromSync();
    bool isLoaded() const { return m_loaded; }

    MemoStatus statusOf(int surah) const;
    // Persists both keys on every call, also when nothing changed.
    void setStatus(int surah, MemoStatus status);
    int memorizedSurahCount() const;
    int learningSurahCount() const;
    // Most recent first.
    QList<int> order() const { return _order; }

  signals:
    void changed();

  private:
    PreferenceStore &prefs() const;
    void _persist();

    PreferenceStore *m_prefs;
    QList<QPair<int, MemoStatus>> _statuses; // insertion order
    QList<int> _order;
    bool m_loaded = false;
};
