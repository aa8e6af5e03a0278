#pragma once

#include <QDate>
#include <QSet>
#include <QString>

class PreferenceStore;

// The days the user marked as fasted, kept under "fasting_days" as a sorted
// list of "YYYY-MM-DD". Every read goes to the store, so a sync pull or
// "Delete my data" is never undone by a copy a screen held.
class FastingDays {
  public:
    static constexpr auto kKey = "fasting_days";

    explicit FastingDays(PreferenceStore *prefs = nullptr) : m_prefs(prefs) {}

    QSet<QString> days() const;
    int count() const { return int(days().size()); }
    // Marks or unmarks the day; the stored days after the change.
    QSet<QString> toggle(const QDate &day);

  private:
    PreferenceStore &prefs() const;
    PreferenceStore *m_prefs;
};
