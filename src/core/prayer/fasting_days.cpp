#include "core/prayer/fasting_days.h"

#include "core/prayer/prayer_tools.h"
#include "preference_store.h"

#include <QStringList>

PreferenceStore &FastingDays::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

QSet<QString> FastingDays::days() const {
    const QStringList stored = prefs().getStringList(QString::fromLatin1(kKey)).value_or(QStringList());
    return QSet<QString>(stored.begin(), stored.end());
}

QSet<QString> FastingDays::toggle(const QDate &day) {
    QSet<QString> set = days();
    const QString key = PrayerTools::fastingKey(day);
    if (set.contains(key))
        set.remove(key);
    else
        set.insert(key);
    QStringList list(set.begin(), set.end());
    list.sort();
    prefs().setStringList(QString::fromLatin1(kKey), list);
    return set;
}
