#pragma once

#include "core/memorization/ordered_json.h"
#include "keyed_list.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class PreferenceStore;

// One ayah on the review list; immutable, keyed by its running number.
struct DifficultAyah {
    int uq = 0; // 1..6236
    int surah = 0;
    int ayah = 0;
    int page = 1;   // 1..604
    QString text;   // plain text, shown in the review list
    int iv = 0;     // current interval in days
    qint64 due = 0; // ms since the epoch; 0 = due now
    int reps = 0;   // successful reviews in a row

    bool isDue(qint64 nowMs) const { return due == 0 || nowMs >= due; }
    DifficultAyah copyWith(qint64 newDue, int newIv, int newReps) const;
    QJsonObject toJson() const;
    // The JSON form's members in their written order.
    OrderedJson::Members toMembers() const;
    // nullopt when a field holds a value of the wrong type.
    static std::optional<DifficultAyah> fromJson(const QJsonObject &json);

    bool operator==(const DifficultAyah &) const = default;
};

// The difficult-ayah review list with growing review intervals. Not loaded
// at start-up: every operation reads the stored entries first if needed.
// Each entry has a key of its own ("difficult_ayah:<uq>"), so a change
// writes that entry alone; the whole list under kKey (what older builds
// keep, and the form it travels in through the sync bucket
// "difficult_ayahs") is moved into entries once when it is read.
class DifficultAyahsStore {
  public:
    static constexpr const char *kKey = "difficult_ayahs_v1";
    static constexpr const char *kEntryPrefix = "difficult_ayah:";
    static KeyedList::Form form();
    using Clock = std::function<qint64()>; // ms since the epoch

    // Uses PreferenceStore::instance() and the system clock unless given.
    explicit DifficultAyahsStore(PreferenceStore *prefs = nullptr, Clock nowMs = {});

    static DifficultAyahsStore &instance();
    // Replaces the process-wide store (tests); nullptr restores the default.
    static void setInstance(DifficultAyahsStore *store);

    // Removes an entry with the same uq (false), else adds it last (true).
    bool toggle(const DifficultAyah &ayah);
    bool contains(int uq);
    void remove(int uq);
    // Sorted by uq (mushaf order).
    QList<DifficultAyah> all();
    QList<DifficultAyah> due();
    int dueCount();
    // Schedules the next review; nothing happens for an unknown uq.
    void recordReview(int uq, bool success);
    void reloadFromSync();

  private:
    void _ensure();
    bool _write(const DifficultAyah &entry);
    void _erase(int uq);

    KeyedList m_list;
    Clock m_now;
    QList<DifficultAyah> _entries; // insertion order
    bool _loaded = false;
};
