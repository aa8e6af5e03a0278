#include "core/prayer/prayer_methods.h"

const QList<PrayerCalcMethod> &prayerMethods() {
    static const QList<PrayerCalcMethod> rows = {
        {QStringLiteral("umm_al_qura"), QStringLiteral("أم القرى (مكة)"), StandardMethod::UmmAlQura},
        {QStringLiteral("muslim_world_league"), QStringLiteral("رابطة العالم الإسلامي"),
         StandardMethod::MuslimWorldLeague},
        {QStringLiteral("egyptian"), QStringLiteral("الهيئة المصرية العامة"), StandardMethod::Egyptian},
        {QStringLiteral("karachi"), QStringLiteral("كراتشي (جامعة العلوم)"), StandardMethod::Karachi},
        {QStringLiteral("dubai"), QStringLiteral("دبي"), StandardMethod::Dubai},
        {QStringLiteral("qatar"), QStringLiteral("قطر"), StandardMethod::Qatar},
        {QStringLiteral("kuwait"), QStringLiteral("الكويت"), StandardMethod::Kuwait},
        {QStringLiteral("north_america"), QStringLiteral("أمريكا الشمالية (ISNA)"),
         StandardMethod::NorthAmerica},
        {QStringLiteral("singapore"), QStringLiteral("سنغافورة"), StandardMethod::Singapore},
        {QStringLiteral("turkey"), QStringLiteral("تركيا (ديانت)"), StandardMethod::Turkey},
        {QStringLiteral("tehran"), QStringLiteral("طهران"), StandardMethod::Tehran},
        {QStringLiteral("moon_sighting_committee"), QStringLiteral("لجنة رؤية الهلال"),
         StandardMethod::MoonsightingCommittee},
    };
    return rows;
}

const PrayerCalcMethod &methodById(const QString &id) {
    for (const PrayerCalcMethod &m : prayerMethods()) {
        if (m.id == id)
            return m;
    }
    return prayerMethods().first();
}

QString methodLabelAr(const QString &id) {
    return methodById(id).labelAr;
}

QString madhabLabelAr(const QString &id) {
    return id == QLatin1String("hanafi") ? QStringLiteral("الحنفي")
                                         : QStringLiteral("الشافعي والمالكي والحنبلي");
}
