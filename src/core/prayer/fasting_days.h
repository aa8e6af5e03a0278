#pragma once

#include "keyed_list.h"

#include <QDate>
#include <QSet>
#include <QString>

class PreferenceStore;

// The days the user marked as fasted, "YYYY-MM-DD", one key a day
// ("fasting_day:<day>"), so marking a day writes that day alone. Older
// builds, and the sync, keep them as one sorted list under "fasting_days";
// that list is moved into keys when it is read. Every read goes to the store,
// so a sync pull or "Delete my data" is never undone by a copy a screen held.
class FastingDays {
  public:
    static constexpr auto kKey = "fasting_days";
    static constexpr auto kEntryPrefix = "fasting_day:";
    static KeyedList::Form form();

    explicit FastingDays(PreferenceStore *prefs = nullptr);

    QSet<QString> days();
    int count() { return int(days().size()); }
    bool contains(const QDate &day);
    // Whether another writer changed the days since days() read them.
    bool stale() const { return m_list.stale(); }
    // Marks or unmarks the day as it is stored now; whether it is marked after.
    bool toggle(const QDate &day);

  private:
    KeyedList m_list;
};
