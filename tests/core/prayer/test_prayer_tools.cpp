#include "core/location/gulf_places.h"
#include "core/prayer/hijri_date.h"
#include "core/prayer/prayer_service.h"
#include "core/prayer/prayer_tools.h"

#include <gtest/gtest.h>

using namespace PrayerTools;

TEST(PrayerCountdown, WholeHoursAndMinutesSecondsDropped) {
    struct Case {
        qint64 secs;
        const char *en;
        const char *ar;
    } cases[] = {
        {59 * 60 + 59, "in 59 m", "بعد 59 د"},
        {3600 + 30, "in 1 h 0 m", "بعد 1 س 0 د"},
        {2 * 3600 + 5 * 60, "in 2 h 5 m", "بعد 2 س 5 د"},
        {0, "in 0 m", "بعد 0 د"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(countdownText(c.secs, false), QString::fromUtf8(c.en)) << c.secs;
        EXPECT_EQ(countdownText(c.secs, true), QString::fromUtf8(c.ar)) << c.secs;
    }
    EXPECT_TRUE(countdownText(-1, false).isEmpty());
}

TEST(HijriEvents, OrderFollowsTheNextOccurrence) {
    // Find 10 Muharram of some year by scanning, then check the list there.
    QDate ashura;
    for (QDate d(2025, 6, 1); d < QDate(2026, 8, 1); d = d.addDays(1))
        if (const auto h = hijriFor(d); h && h->month == 1 && h->day == 10) {
            ashura = d;
            break;
        }
    ASSERT_TRUE(ashura.isValid());
    const QList<HijriEvent> list = hijriEvents(ashura, 0, false);
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first().name, "Day of Ashura");
    EXPECT_EQ(list.first().days, 0);
    EXPECT_EQ(list.last().name, "Islamic New Year");
    EXPECT_GT(list.last().days, 340);
    EXPECT_LT(list.last().days, 360);
    QSet<QString> names;
    for (int i = 0; i < list.size(); ++i) {
        names.insert(list[i].name);
        if (i)
            EXPECT_LE(list[i - 1].days, list[i].days);
    }
    EXPECT_EQ(names.size(), 10);

    // The day before Ashura, a correction of +1 makes it "today".
    const QList<HijriEvent> shifted = hijriEvents(ashura.addDays(-1), 1, true);
    EXPECT_EQ(shifted.first().name, QStringLiteral("يوم عاشوراء"));
    EXPECT_EQ(shifted.first().days, 0);
    EXPECT_TRUE(shifted.first().hdate.startsWith(QStringLiteral("10 محرم ")));
    EXPECT_TRUE(list.first().hdate.startsWith(QStringLiteral("10 Muharram ")))
        << list.first().hdate.toStdString();
    // The long date in each language: weekday and month in its words.
    const QString ar = hijriLongText(ashura, 0, true), en = hijriLongText(ashura, 0, false);
    EXPECT_TRUE(ar.contains(QStringLiteral("محرم"))) << ar.toStdString();
    EXPECT_TRUE(en.contains(QStringLiteral(" 10 Muharram "))) << en.toStdString();
    EXPECT_TRUE(en.startsWith(weekdayEn(ashura.dayOfWeek()))) << en.toStdString();

    // Arafah then Eid one day later, except on Eid itself.
    const auto find = [](const QList<HijriEvent> &l, const QString &n) {
        for (const HijriEvent &e : l)
            if (e.name == n)
                return e.days;
        return -1;
    };
    EXPECT_EQ(find(list, "Eid al-Adha"), find(list, "Day of Arafah") + 1);
    const QDate eid = ashura.addDays(find(list, "Eid al-Adha"));
    const QList<HijriEvent> onEid = hijriEvents(eid, 0, false);
    EXPECT_EQ(onEid.first().name, "Eid al-Adha");
    EXPECT_EQ(onEid.last().name, "Day of Arafah");
}

TEST(Zakat, FieldReadingAndVectors) {
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {"١٢٣٤", 1234},
        {"۱۲۳۴", 1234},
        {"1,5", 1.5},
        {"1,500", 1.5},
        {"1,500,000", 1500000},
        {"1,500.75", 1500.75},
        {"  42 ", 42},
        {"", 0},
        {"abc", 0},
        {"1e5", 0},
        {"-3", 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(zakatFieldValue(QString::fromUtf8(c.text)), c.value) << c.text;

    ZakatResult r = zakatCalculate(100, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(r.due);
    EXPECT_FALSE(r.nisab);
    EXPECT_EQ(zakatAmountText(r.zakat), "2.50");
    r = zakatCalculate(25499.99, 0, 0, 0, 0, 0, 300);
    EXPECT_EQ(zakatAmountText(*r.nisab), "25500.00");
    EXPECT_FALSE(r.due);
    r = zakatCalculate(20000, 5000, 500, 0, 0, 0, 300);
    EXPECT_TRUE(r.due);
    EXPECT_EQ(zakatAmountText(r.zakat), "637.50");
    r = zakatCalculate(100, 0, 0, 0, 0, 250, 0);
    EXPECT_FALSE(r.due);
    EXPECT_EQ(zakatAmountText(r.total), "-150.00");
    EXPECT_EQ(zakatAmountText(1234.5), "1234.50");
    EXPECT_FALSE(zakatCalculate(0, 0, 0, 0, 0, 0, 0).due);
}

TEST(Fasting, GridAndCount) {
    EXPECT_EQ(fastingLeadingBlanks(QDate(2025, 3, 17)), 6); // begins on a Saturday
    EXPECT_EQ(fastingLeadingBlanks(QDate(2025, 6, 1)), 0);  // begins on a Sunday
    EXPECT_EQ(fastingLeadingBlanks(QDate(2025, 9, 1)), 1);  // Monday
    EXPECT_EQ(fastingKey(QDate(2025, 3, 7)), "2025-03-07");
    const QSet<QString> days{"2025-03-07", "2025-03-31", "2025-04-01", "2025-3-8"};
    EXPECT_EQ(fastedInMonth(days, 2025, 3), 2);
    EXPECT_EQ(fastedInMonth(days, 2025, 4), 1);
    EXPECT_EQ(fastedInMonth(days, 2025, 5), 0);
}

TEST(Qibla, KnownCities) {
    struct Case {
        const char *city;
        double lat, lng, bearing;
    } cases[] = {
        {"London", 51.5074, -0.1278, 118.99},   {"New York", 40.7128, -74.0060, 58.48},
        {"Jakarta", -6.2088, 106.8456, 295.15}, {"Cairo", 30.0444, 31.2357, 136.14},
        {"Tokyo", 35.6762, 139.6503, 293.03},   {"Cape Town", -33.9249, 18.4241, 23.4},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(qiblaBearing(c.lat, c.lng), c.bearing, 0.5) << c.city;
    EXPECT_NEAR(qiblaDistanceKm(51.5074, -0.1278), 4790, 20);
}

TEST(Timetable, MonthRowsOffsetsAndClockForm) {
    const QTimeZone zone("Asia/Riyadh");
    const auto none = [](const QString &) { return 0; };
    const QList<TimetableRow> feb =
        monthTimetable(24.7, 46.7, QDate(2024, 2, 10), zone, "umm_al_qura", "shafi", none, false, true);
    ASSERT_EQ(feb.size(), 29);
    EXPECT_TRUE(feb[9].isToday);
    EXPECT_EQ(std::count_if(feb.begin(), feb.end(), [](const TimetableRow &r) { return r.isToday; }), 1);
    EXPECT_EQ(feb[0].weekday, 4); // 1 February 2024 was a Thursday
    EXPECT_EQ(monthTimetable(24.7, 46.7, QDate(2023, 12, 1), zone, "umm_al_qura", "shafi", none, false, true)
                  .size(),
              31);

    const auto isha3 = [](const QString &n) {
        return n == PrayerNames::isha ? 3 : (n == PrayerNames::sunrise ? 9 : 0);
    };
    const QList<TimetableRow> shifted =
        monthTimetable(24.7, 46.7, QDate(2024, 2, 10), zone, "umm_al_qura", "shafi", isha3, false, true);
    for (int i = 0; i < feb.size(); ++i) {
        EXPECT_EQ(shifted[i].times.mid(0, 4), feb[i].times.mid(0, 4));
        const QTime a = QTime::fromString(feb[i].times[4], "HH:mm"),
                    b = QTime::fromString(shifted[i].times[4], "HH:mm");
        EXPECT_EQ(a.secsTo(b), 180) << i;
    }
    const QList<TimetableRow> twelve =
        monthTimetable(24.7, 46.7, QDate(2024, 2, 10), zone, "umm_al_qura", "shafi", none, false, false);
    EXPECT_TRUE(twelve[0].times[1].startsWith("12:")) << twelve[0].times[1].toStdString(); // Dhuhr
    EXPECT_TRUE(twelve[0].times[1].endsWith(" PM"));
    EXPECT_TRUE(twelve[0].times[0].endsWith(" AM"));
    const QList<TimetableRow> arabic =
        monthTimetable(24.7, 46.7, QDate(2024, 2, 10), zone, "umm_al_qura", "shafi", none, true, false);
    EXPECT_TRUE(arabic[0].times[1].endsWith(QStringLiteral(" م")));
}

TEST(CityTable, EveryCityHasAPositionAndGivesItsTimes) {
    EXPECT_EQ(placedCities().size(), 36);
    for (const PlacedCity &c : placedCities()) {
        EXPECT_GT(c.latitude, 16.0) << c.city.englishName.toStdString();
        EXPECT_LT(c.latitude, 32.0) << c.city.englishName.toStdString();
        EXPECT_GT(c.longitude, 36.0) << c.city.englishName.toStdString();
        EXPECT_LT(c.longitude, 60.0) << c.city.englishName.toStdString();
    }
    const auto mecca = placedCity(QStringLiteral("  mecca "));
    ASSERT_TRUE(mecca);
    EXPECT_EQ(mecca->city.arabicName, QStringLiteral("مكة المكرمة"));
    EXPECT_EQ(placedCity(QStringLiteral("الدوحة"))->countryArabic, QStringLiteral("قطر"));
    EXPECT_FALSE(placedCity(QStringLiteral("Cairo")));

    // The hand-picked city computes exactly what its coordinates compute.
    const QTimeZone zone("Asia/Riyadh");
    const auto byCity = PrayerService::timesFor(mecca->latitude, mecca->longitude, QDate(2025, 5, 1), zone,
                                                "umm_al_qura", "shafi");
    const auto byCoords =
        PrayerService::timesFor(21.42664, 39.82563, QDate(2025, 5, 1), zone, "umm_al_qura", "shafi");
    ASSERT_TRUE(byCity.ok());
    const auto a = PrayerService::orderedPrayers(*byCity.times),
               b = PrayerService::orderedPrayers(*byCoords.times);
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].time, b[i].time);
    // Fajr in Mecca on that day is in the dawn hour.
    EXPECT_EQ(a[0].time.toTimeZone(zone).time().hour(), 4);
}
