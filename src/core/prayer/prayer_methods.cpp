/*
 * Builds one table of calculation methods and answers label questions from it. The id lookup walks
 * the table built on the first call and hands back a reference to a row, from which the method
 * label functions pick the Arabic or English text. Madhab labels don't come from the table: they
 * hang on a single comparison with "hanafi". No lookup reports an unknown id; each falls back to a
 * default label or row.
 */
#include "core/prayer/prayer_methods.h"

const QList<PrayerCalcMethod> &prayerMethods() {
    // Built once, on first use, and kept until the program ends, so references to its rows stay
    // valid between calls.
    static const QList<PrayerCalcMethod> rows = {
        {QStringLiteral("umm_al_qura"), QStringLiteral("أم القرى (مكة)"),
         QStringLiteral("Umm al-Qura (Makkah)"), StandardMethod::UmmAlQura},
        {QStringLiteral("muslim_world_league"), QStringLiteral("رابطة العالم الإسلامي"),
         QStringLiteral("Muslim World League"), StandardMethod::MuslimWorldLeague},
        {QStringLiteral("egyptian"), QStringLiteral("الهيئة المصرية العامة"),
         QStringLiteral("Egyptian General Authority"), StandardMethod::Egyptian},
        {QStringLiteral("karachi"), QStringLiteral("كراتشي (جامعة العلوم)"),
         QStringLiteral("Karachi (University of Islamic Sciences)"), StandardMethod::Karachi},
        {QStringLiteral("dubai"), QStringLiteral("دبي"), QStringLiteral("Dubai"), StandardMethod::Dubai},
        {QStringLiteral("qatar"), QStringLiteral("قطر"), QStringLiteral("Qatar"), StandardMethod::Qatar},
        {QStringLiteral("kuwait"), QStringLiteral("الكويت"), QStringLiteral("Kuwait"),
         StandardMethod::Kuwait},
        {QStringLiteral("north_america"), QStringLiteral("أمريكا الشمالية (ISNA)"),
         QStringLiteral("North America (ISNA)"), StandardMethod::NorthAmerica},
        {QStringLiteral("singapore"), QStringLiteral("سنغافورة"), QStringLiteral("Singapore"),
         StandardMethod::Singapore},
        {QStringLiteral("turkey"), QStringLiteral("تركيا (ديانت)"), QStringLiteral("Turkey (Diyanet)"),
         StandardMethod::Turkey},
        {QStringLiteral("tehran"), QStringLiteral("طهران"), QStringLiteral("Tehran"), StandardMethod::Tehran},
        {QStringLiteral("moon_sighting_committee"), QStringLiteral("لجنة رؤية الهلال"),
         QStringLiteral("Moonsighting Committee"), StandardMethod::MoonsightingCommittee},
    };
    return rows;
}

const PrayerCalcMethod &methodById(const QString &id) {
    for (const PrayerCalcMethod &m : prayerMethods()) {
        if (m.id == id)
            return m;
    }
    // The fallback is whatever row stands first, so moving another row to the top changes what an
    // unknown or empty id resolves to.
    return prayerMethods().first();
}

QString methodLabelAr(const QString &id) {
    return methodById(id).labelAr;
}

// Anything but exactly "hanafi" gets the label shared by the other three schools, unknown ids
// included.
QString madhabLabelAr(const QString &id) {
    return id == QLatin1String("hanafi") ? QStringLiteral("الحنفي")
                                         : QStringLiteral("الشافعي والمالكي والحنبلي");
}

QString methodLabel(const QString &id, bool arabic) {
    const PrayerCalcMethod &m = methodById(id);
    return arabic ? m.labelAr : m.labelEn;
}

QString madhabLabel(const QString &id, bool arabic) {
    if (arabic)
        return madhabLabelAr(id);
    return id == QLatin1String("hanafi") ? QStringLiteral("Hanafi")
                                         : QStringLiteral("Shafi'i, Maliki and Hanbali");
}
