/*
 * Turns a place, a date, a time zone and two setting ids into prayer times, and prepares those
 * times for display. timesForToday settles the local date and passes it to timesFor, which builds
 * the parameters through params and runs calculatePrayerTimes. The times of a successful result
 * become a named list in orderedPrayers, and upcomingPrayers filters and shifts that list. Nothing
 * is kept between calls.
 */
#include "core/prayer/prayer_service.h"

#include "core/prayer/prayer_methods.h"

#include <QLocale>

CalculationParameters PrayerService::params(const QString &methodId, const QString &madhabId) {
    CalculationParameters p = CalculationParameters::standard(methodById(methodId).method);
    p.madhab = madhabId == QLatin1String("hanafi") ? Madhab::Hanafi : Madhab::Shafi;
    return p;
}

PrayerCalcResult PrayerService::timesFor(double latitude, double longitude, QDate date, const QTimeZone &zone,
                                         const QString &methodId, const QString &madhabId) {
    return calculatePrayerTimes(latitude, longitude, date, zone, params(methodId, madhabId));
}

PrayerCalcResult PrayerService::timesForToday(double latitude, double longitude, const QString &methodId,
                                              const QString &madhabId, const Clock &clock) {
    return timesForToday(latitude, longitude, methodId, madhabId, clock.now(), clock.zone);
}

PrayerCalcResult PrayerService::timesForToday(double latitude, double longitude, const QString &methodId,
                                              const QString &madhabId, const QDateTime &now,
                                              const QTimeZone &zone) {
    // The date is read after converting to the place's zone, since one instant can fall on two
    // dates: 22:30 UTC is already the next day at UTC+3.
    return timesFor(latitude, longitude, now.toTimeZone(zone).date(), zone, methodId, madhabId);
}

std::optional<QDate> PrayerService::firstDayWithTimes(double latitude, double longitude, QDate from,
                                                      const QTimeZone &zone, const QString &methodId,
                                                      const QString &madhabId, int searchDays) {
    // The parameters do not depend on the day, so one set serves the whole search.
    const CalculationParameters p = params(methodId, madhabId);
    // Day 0 is `from` itself, so 366 tries `from` up to 365 days later; zero or less tries nothing
    // and gives nullopt.
    for (int k = 0; k < searchDays; ++k)
        if (calculatePrayerTimes(latitude, longitude, from.addDays(k), zone, p).ok())
            return from.addDays(k);
    return std::nullopt;
}

QList<NamedTime> PrayerService::orderedPrayers(const PrayerTimes &t) {
    return {{PrayerNames::fajr, t.fajr}, {PrayerNames::sunrise, t.sunrise}, {PrayerNames::dhuhr, t.dhuhr},
            {PrayerNames::asr, t.asr},   {PrayerNames::maghrib, t.maghrib}, {PrayerNames::isha, t.isha}};
}

QString PrayerService::formatLocal(const QDateTime &instant, bool arabic, bool use24h,
                                   const QTimeZone &zone) {
    const QTime local = instant.toTimeZone(zone).time();
    const QString minutes = QStringLiteral("%1").arg(local.minute(), 2, 10, QLatin1Char('0'));
    if (use24h)
        return QStringLiteral("%1:%2").arg(local.hour(), 2, 10, QLatin1Char('0')).arg(minutes);
    // Hours 0 and 12 both show as 12: 00:05 becomes 12:05 AM, 12:05 becomes 12:05 PM and 13:05
    // becomes 1:05 PM.
    const int h12 = local.hour() % 12 == 0 ? 12 : local.hour() % 12;
    const bool pm = local.hour() >= 12;
    const QString suffix = arabic ? (pm ? QStringLiteral("م") : QStringLiteral("ص"))
                                  : (pm ? QStringLiteral("PM") : QStringLiteral("AM"));
    return QStringLiteral("%1:%2 %3").arg(h12).arg(minutes, suffix);
}

bool PrayerService::use24HourFor(int timeFormat) {
    if (timeFormat == 1)
        return false;
    if (timeFormat == 2)
        return true;
    // Qt writes the AM/PM marker of a time format as some casing of "ap", so a format like "h:mm
    // AP" means a 12-hour clock.
    const QString f = QLocale::system().timeFormat(QLocale::ShortFormat);
    return !f.contains(QLatin1String("ap"), Qt::CaseInsensitive);
}

QList<UpcomingPrayer> upcomingPrayers(const QList<NamedTime> &day, const QDateTime &now,
                                      const std::function<int(const QString &)> &offset,
                                      const std::function<int(const QString &)> &iqamaGap) {
    QList<UpcomingPrayer> out;
    for (const NamedTime &t : day) {
        if (t.nameAr == PrayerNames::sunrise)
            continue;
        // An empty offset function counts as 0 minutes. The shifted time is what gets compared: a
        // 12:00 prayer with offset 5 is still listed at 12:03.
        const QDateTime shifted = t.time.addSecs(qint64(offset ? offset(t.nameAr) : 0) * 60);
        if (shifted > now)
            out.append({iqamaGap ? iqamaGap(t.nameAr) : 0, t.nameAr, shifted});
    }
    return out;
}
