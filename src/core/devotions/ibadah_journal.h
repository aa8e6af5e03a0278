#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class PreferenceStore;

struct IbadahItem {
    const char *id;
    const char *ar;
    const char *en;
    bool prayer;
};

// What the worship journal page shows for one day.
struct IbadahSummary {
    QString todayKey;
    QStringList today; // ids ticked today, in ticking order
    int streak = 0;
    QList<double> strip; // 14 fractions, oldest first
    std::optional<QString> mostMissed;
    // Known item ids ticked today (the "k/7").
    int todayDone() const;
};

namespace IbadahJournal {
const QList<IbadahItem> &items();
// "ibadah_<year>_<MM>_<dd>".
QString dayKey(const QDate &date);
// The prayer's label, Fajr's for an unknown id.
QString prayerLabel(const QString &id, bool arabic);
// The five prayers' ids.
QStringList prayerIds();
// Days in a row, back from today, with all five prayers ticked; an
// unfinished today neither counts nor ends the run.
int prayerStreak(const PreferenceStore &prefs, const QDate &today);
// Reads the stored days around today; days are calendar days.
IbadahSummary summarize(const PreferenceStore &prefs, const QDate &today);
// Ticks or unticks one item of today, starting from the stored list (never
// from a copy the page held), and writes the whole list. False when the
// store refused the write.
bool toggle(PreferenceStore &prefs, const QDate &today, const QString &id);
} // namespace IbadahJournal
