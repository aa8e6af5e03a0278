#include "core/prayer/fasting_days.h"

#include "core/prayer/prayer_tools.h"
#include "preference_store.h"

KeyedList::Form FastingDays::form() {
    return KeyedList::stringSetForm(QLatin1String(kKey), QLatin1String(kEntryPrefix));
}

FastingDays::FastingDays(PreferenceStore *prefs)
    : m_list(KeyedList::stringSet(prefs ? *prefs : PreferenceStore::instance(), QLatin1String(kKey),
                                  QLatin1String(kEntryPrefix))) {}

QSet<QString> FastingDays::days() {
    QSet<QString> out;
    for (const KeyedList::Element &e : m_list.elements())
        out.insert(e.text);
    return out;
}

bool FastingDays::contains(const QDate &day) {
    return m_list.contains(PrayerTools::fastingKey(day));
}

bool FastingDays::toggle(const QDate &day) {
    const QString key = PrayerTools::fastingKey(day);
    if (m_list.contains(key))
        return !m_list.remove(key);
    return m_list.put(key, key);
}
