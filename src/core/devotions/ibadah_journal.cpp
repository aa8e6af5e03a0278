#include "core/devotions/ibadah_journal.h"

#include "preference_store.h"

#include <algorithm>

namespace {
QStringList dayList(const PreferenceStore &prefs, const QDate &day) {
    return prefs.getStringList(IbadahJournal::dayKey(day)).value_or(QStringList{});
}

bool isKnown(const QString &id) {
    for (const IbadahItem &item : IbadahJournal::items())
        if (id == QLatin1String(item.id))
            return true;
    return false;
}

int knownCount(const QStringList &ids) {
    QStringList seen;
    for (const QString &id : ids)
        if (isKnown(id) && !seen.contains(id))
            seen << id;
    return int(seen.size());
}
} // namespace

int IbadahSummary::todayDone() const {
    return knownCount(today);
}

namespace IbadahJournal {

const QList<IbadahItem> &items() {
    static const QList<IbadahItem> table{
        {"fajr", "الفجر", "Fajr", true},
        {"dhuhr", "الظهر", "Dhuhr", true},
        {"asr", "العصر", "Asr", true},
        {"maghrib", "المغرب", "Maghrib", true},
        {"isha", "العشاء", "Isha", true},
        {"quran", "وِرد القرآن", "Quran reading", false},
        {"adhkar", "أذكار الصباح والمساء", "Morning/evening adhkar", false},
    };
    return table;
}

QString dayKey(const QDate &date) {
    return QStringLiteral("ibadah_%1_%2_%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString prayerLabel(const QString &id, bool arabic) {
    for (const IbadahItem &item : items())
        if (item.prayer && id == QLatin1String(item.id))
            return QString::fromUtf8(arabic ? item.ar : item.en);
    return QString::fromUtf8(arabic ? items().first().ar : items().first().en);
}

QStringList prayerIds() {
    QStringList prayers;
    for (const IbadahItem &item : items())
        if (item.prayer)
            prayers << QString::fromLatin1(item.id);
    return prayers;
}

int prayerStreak(const PreferenceStore &prefs, const QDate &today) {
    const QStringList prayers = prayerIds();
    int streak = 0;
    for (int i = 0; i < 365; ++i) {
        const QStringList list = dayList(prefs, today.addDays(-i));
        const bool complete =
            std::all_of(prayers.begin(), prayers.end(), [&](const QString &p) { return list.contains(p); });
        if (complete)
            ++streak;
        else if (i > 0)
            break;
    }
    return streak;
}

IbadahSummary summarize(const PreferenceStore &prefs, const QDate &today) {
    IbadahSummary s;
    s.todayKey = dayKey(today);
    s.today = dayList(prefs, today);

    s.streak = prayerStreak(prefs, today);
    const QStringList prayers = prayerIds();

    // Miss counters in the order each prayer was first missed, oldest day
    // first. Only days the journal was kept count: a day without a list says
    // nothing about the prayers, and a new user is not told they miss Fajr.
    QList<QPair<QString, int>> misses;
    for (int n = 13; n >= 0; --n) {
        const QDate date = today.addDays(-n);
        const QStringList list = dayList(prefs, date);
        s.strip.append(qBound(0.0, knownCount(list) / 7.0, 1.0));
        if (n == 0 || !prefs.contains(dayKey(date)))
            continue;
        for (const QString &p : prayers) {
            if (list.contains(p))
                continue;
            auto it = std::find_if(misses.begin(), misses.end(), [&](const auto &m) { return m.first == p; });
            if (it == misses.end())
                misses.append({p, 1});
            else
                ++it->second;
        }
    }
    std::optional<QPair<QString, int>> best;
    for (const auto &m : std::as_const(misses))
        if (!best || m.second > best->second)
            best = m;
    if (best && best->second >= 3)
        s.mostMissed = best->first;
    return s;
}

bool toggle(PreferenceStore &prefs, const QDate &today, const QString &id) {
    QStringList list = dayList(prefs, today);
    if (list.contains(id))
        list.removeAll(id);
    else
        list.append(id);
    return prefs.setStringList(dayKey(today), list);
}

} // namespace IbadahJournal
