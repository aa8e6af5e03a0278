#pragma once

#include "core/prayer/hijri_date.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

// The small rules behind the prayer screens and tools, kept apart from the
// widgets so they can be checked without a window.
namespace PrayerTools {

// "in 59 m" / "in 1 h 0 m" to a time `secs` ahead; empty when negative.
QString countdownText(qint64 secs, bool arabic);

// Arabic weekday names from Monday = 1, as the prayer screens show them.
QString weekdayAr(int dayOfWeek);
QString weekdayEn(int dayOfWeek);
// The Umm al-Qura month's long name in Arabic (1 = Muharram), in English,
// and in the interface language.
QString hijriMonthNameAr(int month);
QString hijriMonthNameEn(int month);
QString hijriMonthName(int month, bool arabic);
// "<weekday> <day> <month> <year>" of the Umm al-Qura date of `date` plus
// `adjust` days (the weekday of that shifted day), in Arabic or English with
// Latin digits; empty when it cannot be converted.
QString hijriLongText(QDate date, int adjust, bool arabic = true);

// One yearly occasion as the Hijri events screen lists it.
struct HijriEvent {
    int days = 0;  // whole days from today, 0 = today
    QString hdate; // "<day> <month name> <year>", the month in the interface language, Latin digits
    QString name;  // in the interface language
};
// The occasions in the order they come next from `today`, read with the
// user's correction; one not met within 751 days is left out.
QList<HijriEvent> hijriEvents(QDate today, int adjust, bool arabic);

// Zakat.
double zakatFieldValue(const QString &text);
struct ZakatResult {
    double total = 0;
    std::optional<double> nisab;
    double zakat = 0;
    bool due = false;
};
ZakatResult zakatCalculate(double cash, double gold, double silver, double trade, double receivables,
                           double debts, double goldPricePerGram);
// Two decimals, a point, ASCII digits, no grouping.
QString zakatAmountText(double value);

// Fasting.
QString fastingKey(QDate date); // YYYY-MM-DD
// Empty cells before day 1 of the month (Sunday-first grid).
int fastingLeadingBlanks(QDate anyDayOfMonth);
int fastedInMonth(const QSet<QString> &days, int year, int month);

// Initial great-circle bearing from the place to the Kaaba, degrees from
// true north clockwise, 0 <= b < 360.
double qiblaBearing(double latitude, double longitude);
// Great-circle distance to the Kaaba in kilometres.
double qiblaDistanceKm(double latitude, double longitude);

// One day of the monthly timetable.
struct TimetableRow {
    int day = 0;
    int weekday = 0;   // Monday = 1
    QStringList times; // Fajr, Dhuhr, Asr, Maghrib, Isha, offsets added
    bool isToday = false;
    bool sunless = false; // the sun does not rise or set that day: no times
};
// Every day of `today`'s month at the place, in `zone`.
QList<TimetableRow> monthTimetable(double lat, double lng, QDate today, const QTimeZone &zone,
                                   const QString &method, const QString &madhab,
                                   const std::function<int(const QString &)> &offset, bool arabic,
                                   bool use24h);
QString gregorianMonthName(int month, bool arabic);

} // namespace PrayerTools
