#pragma once

#include "core/prayer/prayer_methods.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

enum class Madhab { Shafi, Hanafi };

// How a computed time becomes a whole minute: the nearest one, or the minute
// after the one it falls in (the method's published times are never early).
enum class Rounding { Nearest, Up };

// Minutes added to each computed time before rounding.
struct PrayerAdjustments {
    int fajr = 0, sunrise = 0, dhuhr = 0, asr = 0, maghrib = 0, isha = 0;
};

struct CalculationParameters {
    StandardMethod method = StandardMethod::UmmAlQura;
    double fajrAngle = 18.5;
    double ishaAngle = 0;    // depression of the sun at Isha, when no interval
    int ishaInterval = 0;    // minutes after sunset, when set
    double maghribAngle = 0; // depression at Maghrib, when set
    Madhab madhab = Madhab::Shafi;
    PrayerAdjustments methodAdjustments;
    Rounding rounding = Rounding::Nearest;

    // The published angles, interval, adjustments and rounding of a standard
    // method, with the Shafi Asr and the middle-of-the-night rule for high
    // latitudes: Fajr never before, and Isha never after, the middle of the
    // night, wherever the angle's time lies beyond it or does not exist.
    static CalculationParameters standard(StandardMethod method);
};

// A day's six times as instants (UTC), each rounded to a whole minute.
struct PrayerTimes {
    QDate date; // the local calendar day at the place
    QDateTime fajr, sunrise, dhuhr, asr, maghrib, isha;
};

enum class PrayerCalcError {
    None,
    InvalidInput,      // latitude, longitude or date out of range, or a day the clock skipped
    NoSunriseOrSunset, // the sun does not rise or set that day (polar day or night)
};

struct PrayerCalcResult {
    std::optional<PrayerTimes> times;
    PrayerCalcError error = PrayerCalcError::None;
    bool ok() const { return times.has_value(); }
    QString errorText() const;
};

// The prayer times of one local calendar day at a place whose clock runs in
// `zone`: solar position after Meeus, transit and hour angles interpolated
// over three days.
PrayerCalcResult calculatePrayerTimes(double latitude, double longitude, QDate date, const QTimeZone &zone,
                                      const CalculationParameters &params);
