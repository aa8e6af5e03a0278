#include "core/prayer/prayer_calc.h"

#include <QFile>
#include <QTimeZone>
#include <array>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct Reference {
    const char *place;
    double lat, lng;
    QTimeZone zone;
    StandardMethod method;
    Madhab madhab;
    QDate date;
    const char *times[6]; // Fajr Sunrise Dhuhr Asr Maghrib Isha, local
    int toleranceMinutes;
};

QTimeZone tz(const char *id) {
    return QTimeZone(QByteArray(id));
}

int minutesApart(const QDateTime &computed, const QTimeZone &zone, QDate date, const char *hhmm) {
    const QDateTime expected(date, QTime::fromString(QString::fromLatin1(hhmm), "hh:mm"), zone);
    return int(std::abs(computed.secsTo(expected)) / 60);
}

} // namespace

TEST(PrayerCalc, PublishedTimetables) {
    const Reference refs[] = {
        {"Makkah",
         21.427009,
         39.828685,
         tz("Asia/Riyadh"),
         StandardMethod::UmmAlQura,
         Madhab::Shafi,
         QDate(2016, 1, 5),
         {"05:38", "07:00", "12:26", "15:31", "17:52", "19:22"},
         1},
        {"Makkah",
         21.427009,
         39.828685,
         tz("Asia/Riyadh"),
         StandardMethod::UmmAlQura,
         Madhab::Shafi,
         QDate(2016, 6, 4),
         {"04:11", "05:38", "12:19", "15:36", "19:01", "20:31"},
         1},
        {"Doha",
         25.283897,
         51.528770,
         QTimeZone(3 * 3600),
         StandardMethod::Qatar,
         Madhab::Shafi,
         QDate(2016, 1, 1),
         {"04:58", "06:19", "11:37", "14:35", "16:55", "18:25"},
         1},
        {"London",
         51.507194,
         -0.116711,
         tz("Europe/London"),
         StandardMethod::MoonsightingCommittee,
         Madhab::Hanafi,
         QDate(2016, 1, 1),
         {"06:25", "08:06", "12:09", "14:15", "16:05", "17:38"},
         1},
        {"London",
         51.507194,
         -0.116711,
         tz("Europe/London"),
         StandardMethod::MoonsightingCommittee,
         Madhab::Hanafi,
         QDate(2016, 6, 1),
         {"02:55", "04:49", "13:03", "18:31", "21:12", "22:23"},
         1},
        {"Tehran",
         35.715298,
         51.404343,
         tz("Asia/Tehran"),
         StandardMethod::Tehran,
         Madhab::Shafi,
         QDate(2018, 1, 1),
         {"05:44", "07:14", "12:08", "14:44", "17:22", "18:12"},
         1},
        {"Singapore",
         1.283333,
         103.833333,
         tz("Asia/Singapore"),
         StandardMethod::Singapore,
         Madhab::Shafi,
         QDate(2016, 1, 1),
         {"05:43", "07:06", "13:09", "16:33", "19:09", "20:24"},
         1},
        {"Kuwait",
         29.370865,
         47.979139,
         tz("Asia/Kuwait"),
         StandardMethod::Kuwait,
         Madhab::Shafi,
         QDate(2016, 1, 1),
         {"05:18", "06:42", "11:51", "14:42", "17:01", "18:23"},
         2},
        {"Dubai",
         25.263056,
         55.297222,
         tz("Asia/Dubai"),
         StandardMethod::Dubai,
         Madhab::Shafi,
         QDate(2016, 1, 1),
         {"05:42", "07:01", "12:25", "15:24", "17:44", "19:03"},
         1},
    };
    for (const Reference &r : refs) {
        auto params = CalculationParameters::standard(r.method);
        params.madhab = r.madhab;
        const PrayerCalcResult res = calculatePrayerTimes(r.lat, r.lng, r.date, r.zone, params);
        ASSERT_TRUE(res.ok()) << r.place;
        const PrayerTimes &t = *res.times;
        const QDateTime got[6] = {t.fajr, t.sunrise, t.dhuhr, t.asr, t.maghrib, t.isha};
        for (int i = 0; i < 6; ++i) {
            EXPECT_LE(minutesApart(got[i], r.zone, r.date, r.times[i]), r.toleranceMinutes)
                << r.place << " " << r.date.toString(Qt::ISODate).toStdString() << " #" << i << " expected "
                << r.times[i] << " got " << got[i].toTimeZone(r.zone).toString("hh:mm:ss").toStdString();
        }
    }
}

// Above 55 degrees the committee takes the seventh of the night, then its
// seasonal twilight limits: Fajr no earlier than the seasonal morning
// twilight before sunrise, Isha no later than the evening one after sunset.
// The minutes are the committee's curves worked by hand for 59.9 N.
TEST(PrayerCalc, MoonsightingCommitteeKeepsSeasonalLimitsAbove55) {
    struct Case {
        QDate date;
        double morningMinutes, eveningMinutes;
    };
    const QTimeZone oslo("Europe/Oslo");
    const auto params = CalculationParameters::standard(StandardMethod::MoonsightingCommittee);
    for (const Case &c :
         {Case{QDate(2026, 1, 15), 103.447, 95.835}, Case{QDate(2026, 3, 20), 96.392, 77.796}}) {
        const PrayerCalcResult res = calculatePrayerTimes(59.9, 10.75, c.date, oslo, params);
        ASSERT_TRUE(res.ok());
        const PrayerTimes &t = *res.times;
        const QDateTime sunset = t.maghrib.addSecs(-3 * 60); // the method's Maghrib adjustment
        const auto apartSecs = [](const QDateTime &a, const QDateTime &b) { return std::abs(a.secsTo(b)); };
        const QString day = c.date.toString(Qt::ISODate);
        EXPECT_LE(apartSecs(t.fajr, t.sunrise.addSecs(qint64(-c.morningMinutes * 60))), 90)
            << day.toStdString();
        EXPECT_LE(apartSecs(t.isha, sunset.addSecs(qint64(c.eveningMinutes * 60))), 90) << day.toStdString();
        // and never the seventh of the night alone
        const qint64 night = sunset.secsTo(t.sunrise.addDays(1));
        EXPECT_GT(apartSecs(t.isha, sunset.addSecs(night / 7)), 10 * 60) << day.toStdString();
    }
}

// The astronomy of neighbouring days is shared between calls: days asked in
// any order, places interleaved, give the same times as a plain walk.
TEST(PrayerCalc, DaysInAnyOrderAgree) {
    struct Place {
        double lat, lng;
        QTimeZone zone;
        StandardMethod method;
    };
    const Place places[] = {
        {59.9139, 10.7522, QTimeZone("Europe/Oslo"), StandardMethod::MoonsightingCommittee},
        {-33.8688, 151.2093, QTimeZone("Australia/Sydney"), StandardMethod::MuslimWorldLeague},
        {30.0444, 31.2357, QTimeZone("Africa/Cairo"), StandardMethod::Egyptian}};
    const QDate first(2026, 3, 20);
    constexpr int kDays = 40;
    const auto times = [&](const Place &p, int i) {
        const PrayerCalcResult r = calculatePrayerTimes(p.lat, p.lng, first.addDays(i), p.zone,
                                                        CalculationParameters::standard(p.method));
        return r.times ? QList<QDateTime>{r.times->fajr, r.times->sunrise, r.times->dhuhr,
                                          r.times->asr,  r.times->maghrib, r.times->isha}
                       : QList<QDateTime>{};
    };
    QList<QList<QDateTime>> forward;
    for (const Place &p : places)
        for (int i = 0; i < kDays; ++i)
            forward.append(times(p, i));
    // backwards, then every seventh day across the places in turn
    for (int pi = 2; pi >= 0; --pi)
        for (int i = kDays - 1; i >= 0; --i)
            ASSERT_EQ(times(places[pi], i), forward[pi * kDays + i]) << pi << " day " << i;
    for (int step = 0; step < kDays; ++step) {
        const int i = (step * 7) % kDays;
        for (int pi = 0; pi < 3; ++pi)
            ASSERT_EQ(times(places[pi], i), forward[pi * kDays + i]) << pi << " day " << i;
    }
}

namespace {

// One place and method of the reference rows (tools/prayer_times): for each
// day of the year, Fajr, sunrise, Dhuhr, Asr (Shafi), Asr (Hanafi), Maghrib
// and Isha in minutes after 0h UT, or nullopt where the library gives none.
struct ReferenceYear {
    QString place;
    double lat = 0, lng = 0;
    QString method;
    std::array<QList<std::optional<int>>, 7> columns;
};

QList<std::optional<int>> decodeColumn(const QString &text) {
    QList<std::optional<int>> out;
    int last = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_') {
            out.append(std::nullopt);
            continue;
        }
        if (c == u'[') {
            const qsizetype end = text.indexOf(u']', i);
            last += text.mid(i + 1, end - i - 1).toInt();
            i = end;
        } else {
            last += c.unicode() - 'M';
        }
        out.append(last);
    }
    return out;
}

QList<ReferenceYear> readReferenceYears() {
    QFile file(QStringLiteral(NURAVO_TEST_DATA_DIR "/prayer/high_latitude_rows.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<ReferenceYear> years;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
        if (f.size() != 11)
            continue;
        ReferenceYear y{f[0], f[1].toDouble(), f[2].toDouble(), f[3], {}};
        for (int c = 0; c < 7; ++c)
            y.columns[c] = decodeColumn(f[4 + c]);
        years.append(y);
    }
    return years;
}

} // namespace

// Held against a reference library over a whole year at high latitudes, with
// each method's standard parameters: where twilight never ends, Fajr and Isha
// take the middle of the night only when the angle's time lies beyond it, and
// a low afternoon sun still gives the library's Asr.
TEST(PrayerCalc, AgreesWithReferenceLibraryThroughTheYear) {
    struct Place {
        const char *name;
        const char *zone;
        QList<int> columns; // which of the seven times must agree
    };
    const QList<int> all{0, 1, 2, 3, 4, 5, 6};
    const Place places[] = {{"Oslo", "Europe/Oslo", all},
                            {"Stockholm", "Europe/Stockholm", all},
                            {"Edinburgh", "Europe/London", all},
                            {"Reykjavik", "Atlantic/Reykjavik", {3, 4}}};
    const char *names[7] = {"Fajr", "Sunrise", "Dhuhr", "Asr", "Asr (Hanafi)", "Maghrib", "Isha"};
    const QList<ReferenceYear> years = readReferenceYears();
    ASSERT_EQ(years.size(), 48);
    for (const ReferenceYear &y : years) {
        const Place *place = nullptr;
        for (const Place &p : places)
            if (y.place == QLatin1String(p.name))
                place = &p;
        ASSERT_NE(place, nullptr) << y.place.toStdString();
        const QTimeZone zone(place->zone);
        auto shafi = CalculationParameters::standard(methodById(y.method).method);
        auto hanafi = shafi;
        hanafi.madhab = Madhab::Hanafi;
        int off = 0;
        QString first;
        for (int day = 0; day < y.columns[0].size(); ++day) {
            const QDate date = QDate(2026, 1, 1).addDays(day);
            const PrayerCalcResult s = calculatePrayerTimes(y.lat, y.lng, date, zone, shafi);
            const PrayerCalcResult h = calculatePrayerTimes(y.lat, y.lng, date, zone, hanafi);
            ASSERT_TRUE(s.ok() && h.ok()) << y.place.toStdString() << " " << date.toString().toStdString();
            const QDateTime ut0(date, QTime(0, 0), QTimeZone::utc());
            const QDateTime got[7] = {s.times->fajr, s.times->sunrise, s.times->dhuhr, s.times->asr,
                                      h.times->asr,  s.times->maghrib, s.times->isha};
            for (int c : place->columns) {
                const std::optional<int> want = y.columns[c][day];
                if (!want)
                    continue;
                const qint64 apart = std::abs(ut0.secsTo(got[c]) / 60 - *want);
                if (apart > 1) {
                    ++off;
                    if (first.isEmpty())
                        first =
                            QStringLiteral("%1 %2 %3: %4 off by %5 min")
                                .arg(y.place, y.method, date.toString(Qt::ISODate), QLatin1String(names[c]))
                                .arg(apart);
                }
            }
        }
        EXPECT_EQ(off, 0) << "first: " << first.toStdString();
    }
}
