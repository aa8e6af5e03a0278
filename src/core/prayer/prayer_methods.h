#pragma once

#include <QList>
#include <QString>

// The standard calculation methods whose published parameters we use.
enum class StandardMethod {
    UmmAlQura,
    MuslimWorldLeague,
    Egyptian,
    Karachi,
    Dubai,
    Qatar,
    Kuwait,
    NorthAmerica,
    Singapore,
    Turkey,
    Tehran,
    MoonsightingCommittee,
};

struct PrayerCalcMethod {
    QString id;
    QString labelAr;
    QString labelEn;
    StandardMethod method;
};

// The 12 methods the user can choose, in display order.
const QList<PrayerCalcMethod> &prayerMethods();
// The row with exactly this id; the first row (Umm al-Qura) otherwise.
const PrayerCalcMethod &methodById(const QString &id);
QString methodLabelAr(const QString &id);
QString madhabLabelAr(const QString &id);
// In the interface language.
QString methodLabel(const QString &id, bool arabic);
QString madhabLabel(const QString &id, bool arabic);
