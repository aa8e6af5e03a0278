#include "core/prayer/hijri_date.h"
#include "core/prayer/prayer_service.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QTimeZone tz(const char *id) {
    return QTimeZone(QByteArray(id));
}

PrayerTimes timesOrFail(double lat, double lng, QDate date, const QTimeZone &zone, const QString &method,
                        const QString &madhab = QStringLiteral("shafi")) {
    const PrayerCalcResult r = PrayerService::timesFor(lat, lng, date, zone, method, madhab);
    EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
    return r.times.value_or(PrayerTimes{});
}

QList<QDateTime> asList(const PrayerTimes &t) {
    return {t.fajr, t.sunrise, t.dhuhr, t.asr, t.maghrib, t.isha};
}

} // namespace

TEST(PrayerService, MadhabAndMethodIds) {
    const QTimeZone riyadh = tz("Asia/Riyadh");
    const QDate day(2016, 1, 5);
    const auto shafi = timesOrFail(21.427009, 39.828685, day, riyadh, "umm_al_qura", "shafi");
    const auto capital = timesOrFail(21.427009, 39.828685, day, riyadh, "umm_al_qura", "Hanafi");
    const auto hanafi = timesOrFail(21.427009, 39.828685, day, riyadh, "umm_al_qura", "hanafi");
    EXPECT_EQ(capital.asr, shafi.asr);
    EXPECT_GT(shafi.asr.secsTo(hanafi.asr), 30 * 60);
    EXPECT_EQ(hanafi.dhuhr, shafi.dhuhr);

    const auto unknown = timesOrFail(21.427009, 39.828685, day, riyadh, "no_such_method");
    const auto egyptianCapital = timesOrFail(21.427009, 39.828685, day, riyadh, "Egyptian");
    EXPECT_EQ(asList(unknown), asList(shafi));
    EXPECT_EQ(asList(egyptianCapital), asList(shafi));
    EXPECT_EQ(methodById("Egyptian").id, "umm_al_qura");
    EXPECT_EQ(methodLabelAr("kuwait"), QStringLiteral("الكويت"));
    EXPECT_EQ(madhabLabelAr("other"), QStringLiteral("الشافعي والمالكي والحنبلي"));
    // Every method and madhab in each interface language's own script.
    static const QRegularExpression arabicLetters(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    for (const PrayerCalcMethod &m : prayerMethods()) {
        EXPECT_FALSE(methodLabel(m.id, false).isEmpty());
        EXPECT_FALSE(methodLabel(m.id, false).contains(arabicLetters)) << m.id.toStdString();
        EXPECT_TRUE(methodLabel(m.id, true).contains(arabicLetters)) << m.id.toStdString();
    }
    for (const QString madhab : {QStringLiteral("hanafi"), QStringLiteral("shafi")}) {
        EXPECT_FALSE(madhabLabel(madhab, false).contains(arabicLetters));
        EXPECT_TRUE(madhabLabel(madhab, true).contains(arabicLetters));
    }
}

TEST(PrayerService, HighLatitudeSummerUsesTheMiddleOfTheNight) {
    struct Case {
        const char *place;
        double lat, lng;
        const char *zone;
    };
    const Case cases[] = {{"London", 51.507194, -0.116711, "Europe/London"},
                          {"Oslo", 59.9139, 10.7522, "Europe/Oslo"}};
    for (const Case &c : cases) {
        const QDate day(2016, 6, 21);
        const auto today = timesOrFail(c.lat, c.lng, day, tz(c.zone), "muslim_world_league");
        const auto yesterday = timesOrFail(c.lat, c.lng, day.addDays(-1), tz(c.zone), "muslim_world_league");
        const auto tomorrow = timesOrFail(c.lat, c.lng, day.addDays(1), tz(c.zone), "muslim_world_league");
        // 18 and 17 degrees are never reached: Fajr is the middle of the night
        // before, Isha the middle of the night after.
        const qint64 nightBefore = yesterday.maghrib.secsTo(today.sunrise);
        const qint64 nightAfter = today.maghrib.secsTo(tomorrow.sunrise);
        EXPECT_LE(std::abs(today.fajr.secsTo(today.sunrise) - nightBefore / 2), 90) << c.place;
        EXPECT_LE(std::abs(today.maghrib.secsTo(today.isha) - nightAfter / 2), 90) << c.place;
    }
    // The committee's own rule above 55 degrees: a seventh of the night.
    const QDate day(2016, 6, 21);
    const auto oslo = timesOrFail(59.9139, 10.7522, day, tz("Europe/Oslo"), "moon_sighting_committee");
    const auto next =
        timesOrFail(59.9139, 10.7522, day.addDays(1), tz("Europe/Oslo"), "moon_sighting_committee");
    const qint64 night = oslo.maghrib.addSecs(-180).secsTo(next.sunrise);
    EXPECT_LE(std::abs(oslo.maghrib.addSecs(-180).secsTo(oslo.isha) - night / 7), 90);
}

TEST(PrayerService, PolarDayAndNightAreCleanErrors) {
    for (const QDate day : {QDate(2016, 6, 21), QDate(2016, 12, 21)}) {
        const PrayerCalcResult r =
            PrayerService::timesFor(69.6496, 18.9560, day, tz("Europe/Oslo"), "muslim_world_league", "shafi");
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, PrayerCalcError::NoSunriseOrSunset);
        EXPECT_FALSE(r.errorText().isEmpty());
    }
    const PrayerCalcResult bad =
        PrayerService::timesFor(95, 0, QDate(2016, 1, 1), tz("UTC"), "umm_al_qura", "shafi");
    EXPECT_EQ(bad.error, PrayerCalcError::InvalidInput);
    // Samoa skipped 30 December 2011 when it crossed the date line.
    const PrayerCalcResult skipped = PrayerService::timesFor(-13.8333, -171.7667, QDate(2011, 12, 30),
                                                             tz("Pacific/Apia"), "umm_al_qura", "shafi");
    EXPECT_EQ(skipped.error, PrayerCalcError::InvalidInput);
    const auto before =
        timesOrFail(-13.8333, -171.7667, QDate(2011, 12, 29), tz("Pacific/Apia"), "muslim_world_league");
    EXPECT_EQ(before.isha.toTimeZone(tz("Pacific/Apia")).date(), QDate(2011, 12, 29));
}

TEST(PrayerService, TimesFallOnTheLocalDayEverywhere) {
    struct Case {
        const char *place;
        double lat, lng;
        const char *zone;
        QDate day;
    };
    const Case cases[] = {
        {"Suva", -18.1416, 178.4419, "Pacific/Fiji", QDate(2016, 12, 31)},
        {"Suva", -18.1416, 178.4419, "Pacific/Fiji", QDate(2017, 1, 1)},
        {"Kiritimati", 1.8721, -157.4278, "Pacific/Kiritimati", QDate(2016, 12, 31)},
        {"Kiritimati", 1.8721, -157.4278, "Pacific/Kiritimati", QDate(2017, 1, 1)},
        {"Apia", -13.8333, -171.7667, "Pacific/Apia", QDate(2016, 1, 1)},
        {"Pago Pago", -14.2756, -170.7020, "Pacific/Pago_Pago", QDate(2016, 12, 31)},
        {"Cairo spring", 30.0444, 31.2357, "Africa/Cairo", QDate(2023, 4, 28)},
        {"Cairo autumn", 30.0444, 31.2357, "Africa/Cairo", QDate(2023, 10, 26)},
        {"London spring", 51.507194, -0.116711, "Europe/London", QDate(2016, 3, 27)},
        {"London autumn", 51.507194, -0.116711, "Europe/London", QDate(2016, 10, 30)},
    };
    for (const Case &c : cases) {
        const QTimeZone zone = tz(c.zone);
        const auto t = timesOrFail(c.lat, c.lng, c.day, zone, "muslim_world_league");
        const QList<QDateTime> all = asList(t);
        for (int i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].toTimeZone(zone).date(), c.day) << c.place << " #" << i;
            if (i > 0)
                EXPECT_LT(all[i - 1], all[i]) << c.place << " #" << i;
        }
        // Consecutive local days: noon moves by a day give or take a minute,
        // plus the clock change when there is one.
        const auto next = timesOrFail(c.lat, c.lng, c.day.addDays(1), zone, "muslim_world_league");
        const qint64 clockShift = zone.offsetFromUtc(next.dhuhr) - zone.offsetFromUtc(t.dhuhr);
        EXPECT_LE(std::abs(t.dhuhr.secsTo(next.dhuhr) - 86400), 120) << c.place;
        EXPECT_LE(
            std::abs(t.dhuhr.toTimeZone(zone).time().secsTo(next.dhuhr.toTimeZone(zone).time()) - clockShift),
            120)
            << c.place;
    }
}

TEST(PrayerService, DaylightSavingDaysUseTheNewClock) {
    const QTimeZone london = tz("Europe/London");
    const auto before = timesOrFail(51.507194, -0.116711, QDate(2016, 3, 26), london, "muslim_world_league");
    const auto after = timesOrFail(51.507194, -0.116711, QDate(2016, 3, 27), london, "muslim_world_league");
    EXPECT_EQ(before.dhuhr.toTimeZone(london).time().hour(), 12);
    EXPECT_EQ(after.dhuhr.toTimeZone(london).time().hour(), 13);
    const QTimeZone cairo = tz("Africa/Cairo");
    const auto c1 = timesOrFail(30.0444, 31.2357, QDate(2023, 4, 27), cairo, "egyptian");
    const auto c2 = timesOrFail(30.0444, 31.2357, QDate(2023, 4, 28), cairo, "egyptian");
    EXPECT_EQ(c1.dhuhr.toTimeZone(cairo).time().hour(), 11);
    EXPECT_EQ(c2.dhuhr.toTimeZone(cairo).time().hour(), 12);
}

TEST(PrayerService, TimesForTodayTakesTheLocalDate) {
    const QTimeZone riyadh = tz("Asia/Riyadh");
    // 22:30 UTC on 4 January is already 5 January in Makkah.
    const QDateTime now(QDate(2016, 1, 4), QTime(22, 30), QTimeZone::utc());
    const auto r = PrayerService::timesForToday(21.427009, 39.828685, "umm_al_qura", "shafi", now, riyadh);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.times->date, QDate(2016, 1, 5));
    EXPECT_EQ(r.times->fajr.toTimeZone(riyadh).toString("yyyy-MM-dd hh:mm"), "2016-01-05 05:38");

    // Without a clock of its own it follows the application clock.
    Clock::setApp(Clock{[now] { return now; }, riyadh});
    const auto byApp = PrayerService::timesForToday(21.427009, 39.828685, "umm_al_qura", "shafi");
    Clock::resetApp();
    ASSERT_TRUE(byApp.ok());
    EXPECT_EQ(byApp.times->date, QDate(2016, 1, 5));
}

TEST(PrayerService, UpcomingPrayers) {
    const QTimeZone zone = QTimeZone::utc();
    auto at = [&](int h, int m) { return QDateTime(QDate(2016, 1, 1), QTime(h, m), zone); };
    const QList<NamedTime> day = {{PrayerNames::fajr, at(4, 10)},    {PrayerNames::sunrise, at(5, 40)},
                                  {PrayerNames::dhuhr, at(11, 50)},  {PrayerNames::asr, at(14, 50)},
                                  {PrayerNames::maghrib, at(17, 0)}, {PrayerNames::isha, at(18, 30)}};
    QMap<QString, int> offsets{{PrayerNames::fajr, 2}, {PrayerNames::sunrise, 600}};
    QMap<QString, int> gaps{{PrayerNames::fajr, 20}, {PrayerNames::isha, 15}};
    auto offset = [&](const QString &n) { return offsets.value(n); };
    auto gap = [&](const QString &n) { return gaps.value(n); };

    auto at411 = upcomingPrayers(day, at(4, 11), offset, gap);
    ASSERT_EQ(at411.size(), 5);
    EXPECT_EQ(at411[0].nameAr, PrayerNames::fajr);
    EXPECT_EQ(at411[0].time, at(4, 12));
    EXPECT_EQ(at411[0].iqamaGap, 20);
    EXPECT_EQ(at411[1].nameAr, PrayerNames::dhuhr); // sunrise never, even shifted past now
    EXPECT_EQ(at411[4].iqamaGap, 15);

    const auto at412 = upcomingPrayers(day, at(4, 12), offset, gap);
    ASSERT_EQ(at412.size(), 4);
    EXPECT_EQ(at412[0].nameAr, PrayerNames::dhuhr);

    // A result keeps the gap it was built with.
    gaps[PrayerNames::fajr] = 40;
    EXPECT_EQ(at411[0].iqamaGap, 20);
    EXPECT_TRUE(upcomingPrayers(day, at(18, 30), offset, gap).isEmpty());
}

TEST(PrayerService, FormatLocal) {
    const QTimeZone zone = tz("Asia/Riyadh");
    auto at = [&](int h, int m) { return QDateTime(QDate(2016, 1, 1), QTime(h, m), zone); };
    struct Case {
        int h, m;
        bool arabic, use24;
        QString text;
    };
    const Case cases[] = {
        {0, 5, false, false, "12:05 AM"},  {0, 5, true, false, QStringLiteral("12:05 ص")},
        {12, 0, false, false, "12:00 PM"}, {13, 30, true, false, QStringLiteral("1:30 م")},
        {9, 3, false, true, "09:03"},      {9, 3, true, true, "09:03"},
        {18, 30, false, true, "18:30"},    {23, 59, false, false, "11:59 PM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrayerService::formatLocal(at(c.h, c.m), c.arabic, c.use24, zone), c.text);
    // The instant is shown in the given zone, not in the instant's own.
    EXPECT_EQ(PrayerService::formatLocal(at(5, 0).toUTC(), false, true, zone), "05:00");
    EXPECT_FALSE(PrayerService::use24HourFor(1));
    EXPECT_TRUE(PrayerService::use24HourFor(2));
}

TEST(HijriDate, UmmAlQuraWithAdjustment) {
    struct Case {
        QDate day;
        int adjust;
        HijriDate hijri;
    };
    const Case cases[] = {
        {QDate(2016, 1, 5), 0, {1437, 3, 25}},   {QDate(2026, 2, 18), 0, {1447, 9, 1}},
        {QDate(2025, 6, 6), 0, {1446, 12, 10}},  {QDate(2016, 1, 5), 1, {1437, 3, 26}},
        {QDate(2026, 2, 18), -1, {1447, 8, 29}},
    };
    for (const Case &c : cases) {
        const auto h = hijriFor(c.day, c.adjust);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(*h, c.hijri) << c.day.toString(Qt::ISODate).toStdString() << " got " << h->year << "-"
                               << h->month << "-" << h->day;
    }
    EXPECT_FALSE(hijriFor(QDate()).has_value());
}
