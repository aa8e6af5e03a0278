#include "core/prayer/prayer_calc.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSunAltitude = -50.0 / 60.0; // refraction and the sun's radius

double rad(double d) {
    return d * kPi / 180.0;
}
double deg(double r) {
    return r * 180.0 / kPi;
}
double unwind(double d) { // 0..360
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}
double wrap180(double d) { // -180..180
    d = unwind(d);
    return d > 180.0 ? d - 360.0 : d;
}

struct SolarCoordinates {
    double declination;    // degrees
    double rightAscension; // degrees
    double siderealTime;   // apparent sidereal time at Greenwich, degrees
};

// Solar coordinates at 0h UT of the Julian day jd (Meeus, chapters 12, 22, 25).
SolarCoordinates solarCoordinates(double jd) {
    const double T = (jd - 2451545.0) / 36525.0;
    const double L0 = unwind(280.46646 + 36000.76983 * T + 0.0003032 * T * T);
    const double M = unwind(357.52911 + 35999.05029 * T - 0.0001537 * T * T);
    const double C = (1.914602 - 0.004817 * T - 0.000014 * T * T) * std::sin(rad(M)) +
                     (0.019993 - 0.000101 * T) * std::sin(rad(2 * M)) + 0.000289 * std::sin(rad(3 * M));
    const double omega = unwind(125.04452 - 1934.136261 * T + 0.0020708 * T * T + T * T * T / 450000.0);
    const double lambda = unwind(L0 + C - 0.00569 - 0.00478 * std::sin(rad(omega)));
    const double eps0 = 23.439291 - 0.013004167 * T - 1.639e-7 * T * T + 5.036e-7 * T * T * T;
    const double epsApparent = eps0 + 0.00256 * std::cos(rad(omega));

    // Nutation in longitude and obliquity, for the apparent sidereal time.
    const double Lsun = 280.4665 + 36000.7698 * T;
    const double Lmoon = 218.3165 + 481267.8813 * T;
    const double dPsi = (-17.20 * std::sin(rad(omega)) - 1.32 * std::sin(rad(2 * Lsun)) -
                         0.23 * std::sin(rad(2 * Lmoon)) + 0.21 * std::sin(rad(2 * omega))) /
                        3600.0;
    const double dEps = (9.20 * std::cos(rad(omega)) + 0.57 * std::cos(rad(2 * Lsun)) +
                         0.10 * std::cos(rad(2 * Lmoon)) - 0.09 * std::cos(rad(2 * omega))) /
                        3600.0;
    const double theta0 = unwind(280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * T * T -
                                 T * T * T / 38710000.0);

    SolarCoordinates s;
    s.declination = deg(std::asin(std::sin(rad(epsApparent)) * std::sin(rad(lambda))));
    s.rightAscension =
        unwind(deg(std::atan2(std::cos(rad(epsApparent)) * std::sin(rad(lambda)), std::cos(rad(lambda)))));
    s.siderealTime = unwind(theta0 + dPsi * std::cos(rad(eps0 + dEps)));
    return s;
}

// Three-point interpolation (Meeus 3.3); n is the fraction of a day from the
// middle value.
double interpolate(double y2, double y1, double y3, double n) {
    const double a = y2 - y1, b = y3 - y2, c = b - a;
    return y2 + n / 2.0 * (a + b + n * c);
}
double interpolateAngles(double y2, double y1, double y3, double n) {
    const double a = wrap180(y2 - y1), b = wrap180(y3 - y2), c = b - a;
    return unwind(y2 + n / 2.0 * (a + b + n * c));
}

double julianDay(QDate d) {
    return double(d.toJulianDay()) - 0.5;
}

// The sun over one place around one UT day, after Meeus's rising, transit
// and setting (chapter 15): times are fractions of a day after 0h UT of that
// day, and may fall outside 0..1. Each time starts from the approximate
// transit and the hour angle of the day's 0h declination, then takes one
// correction with the sun's position interpolated over the three days.
class SolarDay {
  public:
    SolarDay(double latitude, double longitude, const SolarCoordinates &prev, const SolarCoordinates &now,
             const SolarCoordinates &next, double anchor)
        : m_lat(latitude), m_lng(longitude), m_prev(prev), m_now(now), m_next(next) {
        // Approximate transit, taken as the one nearest the anchor.
        m_approxTransit = (m_now.rightAscension - m_lng - m_now.siderealTime) / 360.0;
        m_approxTransit -= std::floor(m_approxTransit - anchor + 0.5);
        m_transit = m_approxTransit - wrap180(localHourAngle(m_approxTransit)) / 360.0;
    }

    double transit() const { return m_transit; }
    // The declination at 0h UT of the day.
    double declination() const { return m_now.declination; }

    // When the sun stands at `altitude` before (or after) transit; nullopt
    // when it never reaches it that day.
    std::optional<double> hourAngleTime(double altitude, bool afterTransit) const {
        const double phi = rad(m_lat);
        const double d0 = rad(m_now.declination);
        const double cosH0 =
            (std::sin(rad(altitude)) - std::sin(phi) * std::sin(d0)) / (std::cos(phi) * std::cos(d0));
        if (!std::isfinite(cosH0) || cosH0 < -1.0 || cosH0 > 1.0)
            return std::nullopt;
        const double H0 = deg(std::acos(cosH0));
        const double m = m_approxTransit + (afterTransit ? H0 : -H0) / 360.0;
        const double delta = rad(interpolate(m_now.declination, m_prev.declination, m_next.declination, m));
        const double H = localHourAngle(m);
        const double h = deg(
            std::asin(std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(rad(H))));
        const double denom = 360.0 * std::cos(delta) * std::cos(phi) * std::sin(rad(H));
        if (std::abs(denom) < 1e-12)
            return m;
        return m + (h - altitude) / denom;
    }

  private:
    double localHourAngle(double m) const {
        const double theta = m_now.siderealTime + 360.985647 * m;
        const double alpha =
            interpolateAngles(m_now.rightAscension, m_prev.rightAscension, m_next.rightAscension, m);
        return theta + m_lng - alpha;
    }

    double m_lat, m_lng;
    SolarCoordinates m_prev, m_now, m_next;
    double m_approxTransit = 0;
    double m_transit = 0;
};

struct DayFrame {
    QDate utDay;
    double anchor; // local clock noon, as a fraction of utDay
    qint64 baseMs; // 0h UT of utDay, ms since the epoch
};

// nullopt for a calendar day the place's clock skipped altogether.
std::optional<DayFrame> frameFor(QDate date, const QTimeZone &zone) {
    const QDateTime localNoon(date, QTime(12, 0), zone);
    if (!localNoon.isValid())
        return std::nullopt;
    const QDateTime noon = localNoon.toUTC();
    DayFrame f;
    f.utDay = noon.date();
    const QDateTime base(f.utDay, QTime(0, 0), QTimeZone::utc());
    f.baseMs = base.toMSecsSinceEpoch();
    f.anchor = base.secsTo(noon) / 86400.0;
    return f;
}

// Successive days share most of their astronomy: today's "tomorrow" is the
// next call's "today", and three days of solar coordinates overlap two.
// Each thread keeps the last few results; a hit returns the very values a
// new computation would, so the order of the calls never changes a time.
class DayCache {
  public:
    const SolarCoordinates &coordinates(double jd) {
        for (const auto &e : m_coords)
            if (e.valid && e.jd == jd)
                return e.value;
        CoordEntry &slot = m_coords[m_nextCoord];
        m_nextCoord = (m_nextCoord + 1) % m_coords.size();
        slot = {true, jd, solarCoordinates(jd)};
        return slot.value;
    }

    std::optional<DayFrame> frame(QDate date, const QTimeZone &zone) {
        for (const auto &e : m_frames)
            if (e.date == date && e.zone == zone)
                return e.frame;
        FrameEntry &slot = m_frames[m_nextFrame];
        m_nextFrame = (m_nextFrame + 1) % m_frames.size();
        slot = {date, zone, frameFor(date, zone)};
        return slot.frame;
    }

    // The sun over a place around a frame's day, with its sunrise.
    struct Sun {
        SolarDay day;
        std::optional<double> sunrise;
    };
    const Sun &sun(double latitude, double longitude, const DayFrame &f) {
        for (const auto &e : m_suns)
            if (e.sun && e.lat == latitude && e.lng == longitude && e.utDay == f.utDay &&
                e.anchor == f.anchor)
                return *e.sun;
        SunEntry &slot = m_suns[m_nextSun];
        m_nextSun = (m_nextSun + 1) % m_suns.size();
        const double jd = julianDay(f.utDay);
        // Copies: the coordinate slots may be reused by the next lookups.
        const SolarCoordinates prev = coordinates(jd - 1), now = coordinates(jd), next = coordinates(jd + 1);
        SolarDay day(latitude, longitude, prev, now, next, f.anchor);
        const auto rise = day.hourAngleTime(kSunAltitude, false);
        slot = {latitude, longitude, f.utDay, f.anchor, Sun{day, rise}};
        return *slot.sun;
    }

  private:
    struct CoordEntry {
        bool valid = false;
        double jd = 0;
        SolarCoordinates value{};
    };
    struct FrameEntry {
        QDate date;
        QTimeZone zone;
        std::optional<DayFrame> frame;
    };
    struct SunEntry {
        double lat = 0, lng = 0;
        QDate utDay;
        double anchor = 0;
        std::optional<Sun> sun;
    };
    std::array<CoordEntry, 6> m_coords{};
    std::array<FrameEntry, 4> m_frames{};
    std::array<SunEntry, 4> m_suns{};
    size_t m_nextCoord = 0, m_nextFrame = 0, m_nextSun = 0;
};

qint64 instantMs(const DayFrame &f, double m) {
    return f.baseMs + qint64(std::llround(m * 86400000.0));
}

qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - (a % b < 0 ? 1 : 0);
}

// A whole minute, adjustments included.
QDateTime rounded(qint64 ms, int adjustMinutes, Rounding rounding) {
    ms += qint64(adjustMinutes) * 60000;
    const qint64 minute = rounding == Rounding::Up ? floorDiv(ms, 60000) + 1 : floorDiv(ms + 30000, 60000);
    static const QTimeZone utc = QTimeZone::utc();
    return QDateTime::fromMSecsSinceEpoch(minute * 60000, utc);
}

int daysSinceSolstice(QDate date, double latitude) {
    const bool leap = QDate::isLeapYear(date.year());
    const int daysInYear = leap ? 366 : 365;
    const int dayOfYear = date.dayOfYear();
    int d;
    if (latitude >= 0) {
        d = dayOfYear + 10;
        if (d >= daysInYear)
            d -= daysInYear;
    } else {
        d = dayOfYear - (leap ? 173 : 172);
        if (d < 0)
            d += daysInYear;
    }
    return d;
}

// Twilight length in minutes through the year after the Moonsighting
// Committee's seasonal curve (a at the winter solstice, d at the summer one).
double seasonalMinutes(double a, double b, double c, double d, int dyy) {
    if (dyy < 91)
        return a + (b - a) / 91.0 * dyy;
    if (dyy < 137)
        return b + (c - b) / 46.0 * (dyy - 91);
    if (dyy < 183)
        return c + (d - c) / 46.0 * (dyy - 137);
    if (dyy < 229)
        return d + (c - d) / 46.0 * (dyy - 183);
    if (dyy < 275)
        return c + (b - c) / 46.0 * (dyy - 229);
    return b + (a - b) / 91.0 * (dyy - 275);
}

double seasonalMorningMinutes(double latitude, QDate date) {
    const double l = std::abs(latitude) / 55.0;
    return seasonalMinutes(75 + 28.65 * l, 75 + 19.44 * l, 75 + 32.74 * l, 75 + 48.10 * l,
                           daysSinceSolstice(date, latitude));
}

double seasonalEveningMinutes(double latitude, QDate date) {
    const double l = std::abs(latitude) / 55.0;
    return seasonalMinutes(75 + 25.60 * l, 75 + 2.050 * l, 75 - 9.21 * l, 75 + 6.14 * l,
                           daysSinceSolstice(date, latitude));
}

qint64 addSeconds(qint64 ms, double seconds) {
    return ms + qint64(std::llround(seconds * 1000));
}

} // namespace

CalculationParameters CalculationParameters::standard(StandardMethod method) {
    // Fajr angle, Isha angle or interval (minutes), Maghrib angle, minutes added to
    // each time, rounding.
    struct Row {
        StandardMethod method;
        double fajr, isha;
        int ishaInterval;
        double maghrib;
        PrayerAdjustments adjust;
        Rounding rounding;
    };
    using M = StandardMethod;
    constexpr PrayerAdjustments none{}, dhuhr1{0, 0, 1, 0, 0, 0};
    static const Row rows[] = {
        {M::UmmAlQura, 18.5, 0, 90, 0, none, Rounding::Nearest},
        {M::MuslimWorldLeague, 18, 17, 0, 0, dhuhr1, Rounding::Nearest},
        {M::Egyptian, 19.5, 17.5, 0, 0, dhuhr1, Rounding::Nearest},
        {M::Karachi, 18, 18, 0, 0, dhuhr1, Rounding::Nearest},
        {M::Dubai, 18.2, 18.2, 0, 0, {0, -3, 3, 3, 3, 0}, Rounding::Nearest},
        {M::Qatar, 18, 0, 90, 0, none, Rounding::Nearest},
        {M::Kuwait, 18, 17.5, 0, 0, none, Rounding::Nearest},
        {M::NorthAmerica, 15, 15, 0, 0, dhuhr1, Rounding::Nearest},
        {M::Singapore, 20, 18, 0, 0, dhuhr1, Rounding::Up},
        {M::Turkey, 18, 17, 0, 0, {0, -7, 5, 4, 7, 0}, Rounding::Nearest},
        {M::Tehran, 17.7, 14, 0, 4.5, none, Rounding::Nearest},
        {M::MoonsightingCommittee, 18, 18, 0, 0, {0, 0, 5, 0, 3, 0}, Rounding::Nearest},
    };
    CalculationParameters p;
    p.method = method;
    for (const Row &r : rows) {
        if (r.method != method)
            continue;
        p.fajrAngle = r.fajr;
        p.ishaAngle = r.isha;
        p.ishaInterval = r.ishaInterval;
        p.maghribAngle = r.maghrib;
        p.methodAdjustments = r.adjust;
        p.rounding = r.rounding;
    }
    return p;
}

QString PrayerCalcResult::errorText() const {
    switch (error) {
    case PrayerCalcError::None:
        return {};
    case PrayerCalcError::InvalidInput:
        return QStringLiteral("Invalid position or date");
    case PrayerCalcError::NoSunriseOrSunset:
        return QStringLiteral("The sun does not rise or set at this place on this day");
    }
    return {};
}

PrayerCalcResult calculatePrayerTimes(double latitude, double longitude, QDate date, const QTimeZone &zone,
                                      const CalculationParameters &params) {
    PrayerCalcResult result;
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90.0 ||
        std::abs(longitude) > 180.0 || !date.isValid() || !zone.isValid()) {
        result.error = PrayerCalcError::InvalidInput;
        return result;
    }
    // At the poles the hour angle is undefined; keep a hair away.
    latitude = std::clamp(latitude, -89.9, 89.9);

    thread_local DayCache cache;
    const auto todayFrame = cache.frame(date, zone);
    // The next day at the place; one skipped by the clock gives way to the one after.
    auto tomorrowFrame = cache.frame(date.addDays(1), zone);
    if (!tomorrowFrame)
        tomorrowFrame = cache.frame(date.addDays(2), zone);
    if (!todayFrame || !tomorrowFrame) {
        result.error = PrayerCalcError::InvalidInput;
        return result;
    }
    const DayFrame &today = *todayFrame;
    const std::optional<double> tomorrowSunriseM = cache.sun(latitude, longitude, *tomorrowFrame).sunrise;
    // Looked up after tomorrow's, so both stay in the cache for the next day.
    const DayCache::Sun &todaySun = cache.sun(latitude, longitude, today);
    const SolarDay &sun = todaySun.day;

    const auto sunriseM = todaySun.sunrise;
    const auto sunsetM = sun.hourAngleTime(kSunAltitude, true);
    if (!sunriseM || !sunsetM || !tomorrowSunriseM) {
        result.error = PrayerCalcError::NoSunriseOrSunset;
        return result;
    }

    // Instants stay milliseconds since the epoch until the result.
    const qint64 sunrise = instantMs(today, *sunriseM);
    const qint64 sunset = instantMs(today, *sunsetM);
    const qint64 dhuhr = instantMs(today, sun.transit());
    const double nightSeconds = (instantMs(*tomorrowFrame, *tomorrowSunriseM) - sunset) / 1000.0;

    // Asr: an object's shadow reaches its noon shadow plus one (Shafi) or two
    // (Hanafi) lengths.
    const double shadow = params.madhab == Madhab::Hanafi ? 2.0 : 1.0;
    const double asrAltitude =
        deg(std::atan(1.0 / (shadow + std::tan(rad(std::abs(latitude - sun.declination()))))));
    const auto asrM = sun.hourAngleTime(asrAltitude, true);
    if (!asrM) { // cannot happen while the sun sets; kept for safety
        result.error = PrayerCalcError::NoSunriseOrSunset;
        return result;
    }
    const qint64 asr = instantMs(today, *asrM);

    const bool msc = params.method == StandardMethod::MoonsightingCommittee;
    const bool mscHigh = msc && latitude >= 55.0;

    std::optional<qint64> fajr;
    if (const auto m = sun.hourAngleTime(-params.fajrAngle, false))
        fajr = instantMs(today, *m);
    // Above 55 degrees the committee takes the seventh of the night, and its
    // seasonal limits still apply after it.
    if (mscHigh)
        fajr = addSeconds(sunrise, -nightSeconds / 7.0);
    // Fajr never before the middle of the night (or the committee's seasonal
    // limit).
    const qint64 safeFajr =
        msc ? addSeconds(sunrise, -std::round(seasonalMorningMinutes(latitude, date) * 60))
            : addSeconds(sunrise, -nightSeconds / 2.0);
    if (!fajr || safeFajr > *fajr)
        fajr = safeFajr;

    std::optional<qint64> isha;
    if (params.ishaInterval > 0) {
        isha = sunset + qint64(params.ishaInterval) * 60000;
    } else {
        if (const auto m = sun.hourAngleTime(-params.ishaAngle, true))
            isha = instantMs(today, *m);
        if (mscHigh)
            isha = addSeconds(sunset, nightSeconds / 7.0);
        const qint64 safeIsha =
            msc ? addSeconds(sunset, std::round(seasonalEveningMinutes(latitude, date) * 60))
                : addSeconds(sunset, nightSeconds / 2.0);
        if (!isha || safeIsha < *isha)
            isha = safeIsha;
    }

    qint64 maghrib = sunset;
    if (params.maghribAngle > 0) {
        if (const auto m = sun.hourAngleTime(-params.maghribAngle, true)) {
            const qint64 byAngle = instantMs(today, *m);
            if (byAngle < *isha)
                maghrib = byAngle;
        }
    }

    const PrayerAdjustments &adj = params.methodAdjustments;
    PrayerTimes t;
    t.date = date;
    t.fajr = rounded(*fajr, adj.fajr, params.rounding);
    t.sunrise = rounded(sunrise, adj.sunrise, params.rounding);
    t.dhuhr = rounded(dhuhr, adj.dhuhr, params.rounding);
    t.asr = rounded(asr, adj.asr, params.rounding);
    t.maghrib = rounded(maghrib, adj.maghrib, params.rounding);
    t.isha = rounded(*isha, adj.isha, params.rounding);
    result.times = t;
    return result;
}
