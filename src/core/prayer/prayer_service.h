#pragma once

#include "core/clock/app_clock.h"
#include "core/prayer/prayer_calc.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

// The six names, keys of every per-prayer map.
namespace PrayerNames {
inline const QString fajr = QStringLiteral("الفجر");
inline const QString sunrise = QStringLiteral("الشروق");
inline const QString dhuhr = QStringLiteral("الظهر");
inline const QString asr = QStringLiteral("العصر");
inline const QString maghrib = QStringLiteral("المغرب");
inline const QString isha = QStringLiteral("العشاء");
} // namespace PrayerNames

struct NamedTime {
    QString nameAr;
    QDateTime time;
};

struct UpcomingPrayer {
    int iqamaGap = 0;
    QString nameAr;
    QDateTime time; // offset already added
};

class PrayerService {
  public:
    // The standard parameters of the method that methodById gives, Hanafi
    // Asr only for exactly "hanafi".
    static CalculationParameters params(const QString &methodId, const QString &madhabId);

    // A local calendar day at a place whose clock runs in `zone`.
    static PrayerCalcResult timesFor(double latitude, double longitude, QDate date, const QTimeZone &zone,
                                     const QString &methodId, const QString &madhabId);
    // The current local day by the application clock, or by the one given.
    static PrayerCalcResult timesForToday(double latitude, double longitude, const QString &methodId,
                                          const QString &madhabId, const Clock &clock = Clock::app());
    static PrayerCalcResult timesForToday(double latitude, double longitude, const QString &methodId,
                                          const QString &madhabId, const QDateTime &now,
                                          const QTimeZone &zone);

    // The first local day from `from` on whose times can be computed, within
    // `searchDays` days; after a polar night or a midnight sun, the day the
    // times come back.
    static std::optional<QDate> firstDayWithTimes(double latitude, double longitude, QDate from,
                                                  const QTimeZone &zone, const QString &methodId,
                                                  const QString &madhabId, int searchDays = 366);

    static QList<NamedTime> orderedPrayers(const PrayerTimes &times);

    // Clock text in `zone` (the application clock's zone by default).
    static QString formatLocal(const QDateTime &instant, bool arabic, bool use24h,
                               const QTimeZone &zone = Clock::app().zone);
    // The 24-hour choice for an application time-format setting: 1 12-hour,
    // 2 24-hour, anything else the system's preference.
    static bool use24HourFor(int timeFormat);
};

// The prayers of the day still to come at `now` (sunrise skipped), each
// shifted by its offset; a prayer exactly at `now` has passed.
QList<UpcomingPrayer> upcomingPrayers(const QList<NamedTime> &day, const QDateTime &now,
                                      const std::function<int(const QString &)> &offset,
                                      const std::function<int(const QString &)> &iqamaGap);
