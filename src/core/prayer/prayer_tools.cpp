/*
 * Computes what the prayer tools display: countdown and calendar texts, coming Hijri occasions,
 * zakat, fasting counts, the qibla and the month timetable. The Hijri dates come from hijriFor and
 * the timetable's times from PrayerService, while the other functions work from their arguments
 * alone. Nothing is remembered between calls, so callers pass in today's date, the Hijri
 * correction and the prayer offsets each time.
 */
#include "core/prayer/prayer_tools.h"

#include "core/prayer/prayer_service.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace PrayerTools {

QString countdownText(qint64 secs, bool arabic) {
    if (secs < 0)
        return {};
    // Both divisions round down and drop the leftover seconds: 3599 gives 59 minutes, 3600 gives 1
    // hour 0 minutes, and 45 gives 0 minutes.
    const qint64 h = secs / 3600;
    const qint64 m = (secs % 3600) / 60;
    const QString in = arabic ? QStringLiteral("بعد") : QStringLiteral("in");
    const QString mu = arabic ? QStringLiteral("د") : QStringLiteral("m");
    if (h == 0)
        return QStringLiteral("%1 %2 %3").arg(in).arg(m).arg(mu);
    const QString hu = arabic ? QStringLiteral("س") : QStringLiteral("h");
    return QStringLiteral("%1 %2 %3 %4 %5").arg(in).arg(h).arg(hu).arg(m).arg(mu);
}

QString weekdayAr(int d) {
    static const char *names[] = {"الإثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت", "الأحد"};
    // The range check also covers 0, which QDate::dayOfWeek returns for an invalid date.
    return d >= 1 && d <= 7 ? QString::fromUtf8(names[d - 1]) : QString();
}

QString weekdayEn(int d) {
    static const char *names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                  "Friday", "Saturday", "Sunday"};
    return d >= 1 && d <= 7 ? QString::fromLatin1(names[d - 1]) : QString();
}

QString hijriMonthNameAr(int month) {
    static const char *names[] = {"محرم", "صفر",   "ربيع الأول", "ربيع الآخر", "جمادى الأولى", "جمادى الآخرة",
                                  "رجب",  "شعبان", "رمضان",      "شوال",       "ذو القعدة",    "ذو الحجة"};
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

QString hijriMonthNameEn(int month) {
    static const char *names[] = {
        "Muharram", "Safar",  "Rabi al-Awwal", "Rabi al-Thani", "Jumada al-Ula", "Jumada al-Akhirah",
        "Rajab",    "Shaban", "Ramadan",       "Shawwal",       "Dhu al-Qadah",  "Dhu al-Hijjah"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString hijriMonthName(int month, bool arabic) {
    return arabic ? hijriMonthNameAr(month) : hijriMonthNameEn(month);
}

QString hijriLongText(QDate date, int adjust, bool arabic) {
    const auto h = hijriFor(date, adjust);
    if (!h)
        return {};
    const int weekday = date.addDays(adjust).dayOfWeek();
    return QStringLiteral("%1 %2 %3 %4")
        .arg(arabic ? weekdayAr(weekday) : weekdayEn(weekday))
        .arg(h->day)
        .arg(hijriMonthName(h->month, arabic))
        .arg(h->year);
}

namespace {
// A Hijri month and day that comes round every year, with its name in both languages. The texts
// are UTF-8, and some English ones hold letters outside Latin-1, so both must be decoded with
// fromUtf8.
struct Occasion {
    int month;
    int day;
    const char *ar;
    const char *en;
};
constexpr Occasion kOccasions[] = {
    {1, 1, "رأس السنة الهجرية", "Islamic New Year"},
    {1, 10, "يوم عاشوراء", "Day of Ashura"},
    {3, 12, "المولد النبوي", "Mawlid an-Nabi"},
    {7, 27, "الإسراء والمعراج", "Isra & Miʿraj"},
    {8, 15, "النصف من شعبان", "Mid-Shaʿban"},
    {9, 1, "بداية رمضان", "Start of Ramadan"},
    {9, 27, "ليلة القدر (تُرجى)", "Laylat al-Qadr (sought)"},
    {10, 1, "عيد الفطر", "Eid al-Fitr"},
    {12, 9, "يوم عرفة", "Day of Arafah"},
    {12, 10, "عيد الأضحى", "Eid al-Adha"},
};
} // namespace

QList<HijriEvent> hijriEvents(QDate today, int adjust, bool arabic) {
    // Both today and every scanned day carry the correction.
    const QDate base = today.addDays(adjust);
    // The list index is the number of days from today. A day that cannot be converted keeps its
    // place as an empty entry, because skipping it would shift every later count.
    QList<std::optional<HijriDate>> scan;
    scan.reserve(751);
    // 751 days is longer than two Hijri years of 354 or 355 days, so the scan reaches past the
    // next turn of the year for each occasion.
    for (int j = 0; j <= 750; ++j)
        scan.append(hijriFor(base.addDays(j)));
    QList<HijriEvent> out;
    for (const Occasion &o : kOccasions) {
        for (int j = 0; j < scan.size(); ++j) {
            const auto &h = scan.at(j);
            if (h && h->month == o.month && h->day == o.day) {
                out.append({j,
                            QStringLiteral("%1 %2 %3")
                                .arg(h->day)
                                .arg(hijriMonthName(h->month, arabic))
                                .arg(h->year),
                            QString::fromUtf8(arabic ? o.ar : o.en)});
                // Stops at the nearest match; without this, an occasion that falls twice in the
                // scan would be listed twice.
                break;
            }
        }
    }
    // Matches were collected in table order, which starts at month 1. In month 9 the Eid of month
    // 10 comes before the next new year, so the list has to be sorted by days.
    std::stable_sort(out.begin(), out.end(),
                     [](const HijriEvent &a, const HijriEvent &b) { return a.days < b.days; });
    return out;
}

// Reads an amount as typed into a field and gives 0 for anything it cannot read, including empty
// text.
double zakatFieldValue(const QString &input) {
    QString t = input.trimmed();
    for (QChar &c : t) {
        // Arabic-Indic and Persian digits are mapped to ASCII first, because \d in the pattern
        // below matches only ASCII digits.
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    // A lone comma without a point is a decimal separator, so 12,5 reads as 12.5. Otherwise commas
    // are grouping and are dropped: 1,234.50 reads as 1234.50 and 1,234,567 as 1234567.
    if (t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    else
        t.remove(QLatin1Char(','));
    // Plain decimal text only: no exponent, sign or blanks inside.
    static const QRegularExpression decimal(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!decimal.match(t).hasMatch())
        return 0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A very long run of digits passes the pattern yet overflows a double, so the conversion
    // result is still checked.
    if (!ok || !std::isfinite(v) || v < 0)
        return 0;
    return v;
}

// Adds the assets, subtracts the debts and compares the result with the value of 85 grams at price
// p. With p = 100 the threshold is 8500: a total of 10000 owes 250, a total of 8000 owes 0.
ZakatResult zakatCalculate(double cash, double gold, double silver, double trade, double receivables,
                           double debts, double p) {
    ZakatResult r;
    r.total = cash + gold + silver + trade + receivables - debts;
    // Without a positive price nisab stays empty, and the test below then counts every positive
    // total as due.
    if (p > 0)
        r.nisab = 85 * p;
    r.due = r.total > 0 && (!r.nisab || r.total >= *r.nisab);
    r.zakat = r.due ? r.total * 0.025 : 0;
    return r;
}

QString zakatAmountText(double value) {
    return QString::number(value, 'f', 2);
}

// fastedInMonth finds days by this exact text, so a set filled with another format or padding
// would not be counted. 5 March 2025 gives 2025-03-05.
QString fastingKey(QDate date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

int fastingLeadingBlanks(QDate anyDayOfMonth) {
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves Saturday at 6,
    // which matches the Sunday-first grid.
    return QDate(anyDayOfMonth.year(), anyDayOfMonth.month(), 1).dayOfWeek() % 7;
}

// Looks up each day of the month instead of walking the set, so entries of other months do not
// count. An invalid month has 0 days and gives 0.
int fastedInMonth(const QSet<QString> &days, int year, int month) {
    const int len = QDate(year, month, 1).daysInMonth();
    int n = 0;
    for (int d = 1; d <= len; ++d)
        n += days.contains(fastingKey(QDate(year, month, d))) ? 1 : 0;
    return n;
}

namespace {
constexpr double kKaabaLat = 21.422487;
constexpr double kKaabaLng = 39.826206;
constexpr double kRad = M_PI / 180.0;
} // namespace

double qiblaBearing(double latitude, double longitude) {
    const double p1 = latitude * kRad, p2 = kKaabaLat * kRad;
    const double dl = (kKaabaLng - longitude) * kRad;
    // y is the eastward part of the direction and x the northward part; passing them to atan2 in
    // this order measures the angle clockwise from north.
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    double deg = std::atan2(y, x) / kRad;
    // atan2 gives -180 to 180 degrees; adding a full turn before the remainder makes it
    // non-negative, so -90 becomes 270 and 10 stays 10.
    deg = std::fmod(deg + 360.0, 360.0);
    return deg >= 360.0 ? 0.0 : deg;
}

double qiblaDistanceKm(double latitude, double longitude) {
    const double p1 = latitude * kRad, p2 = kKaabaLat * kRad;
    const double dp = p2 - p1, dl = (kKaabaLng - longitude) * kRad;
    // Haversine term: 0 at the Kaaba itself and 1 at the opposite point of the globe. The factor
    // below is the Earth's diameter in kilometres, so h = 0.5, a quarter of the way round, gives
    // about 10008 km.
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 12742.0 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

QList<TimetableRow> monthTimetable(double lat, double lng, QDate today, const QTimeZone &zone,
                                   const QString &method, const QString &madhab,
                                   const std::function<int(const QString &)> &offset, bool arabic,
                                   bool use24h) {
    QList<TimetableRow> rows;
    const int len = QDate(today.year(), today.month(), 1).daysInMonth();
    const QString keys[] = {PrayerNames::fajr, PrayerNames::dhuhr, PrayerNames::asr, PrayerNames::maghrib,
                            PrayerNames::isha};
    for (int d = 1; d <= len; ++d) {
        const QDate date(today.year(), today.month(), d);
        TimetableRow row{d, date.dayOfWeek(), {}, d == today.day()};
        const PrayerCalcResult r = PrayerService::timesFor(lat, lng, date, zone, method, madhab);
        // A sunless day still gets its row, but with an empty times list, so readers must check
        // sunless before indexing into times.
        if (r.error == PrayerCalcError::NoSunriseOrSunset) {
            row.sunless = true;
            rows.append(row);
            continue;
        }
        // After any other failure the map stays empty and all five cells become dashes, which
        // keeps the columns aligned.
        QHash<QString, QDateTime> byName;
        if (r.ok())
            for (const NamedTime &t : PrayerService::orderedPrayers(*r.times))
                byName.insert(t.nameAr, t.time);
        for (const QString &k : keys) {
            const QDateTime t = byName.value(k);
            // The offset is added to the instant before formatting, so hours carry over: 12:58
            // with offset 5 shows as 13:03.
            row.times.append(t.isValid()
                                 ? PrayerService::formatLocal(t.addSecs(60LL * (offset ? offset(k) : 0)),
                                                              arabic, use24h, zone)
                                 : QStringLiteral("—"));
        }
        rows.append(row);
    }
    return rows;
}

QString gregorianMonthName(int month, bool arabic) {
    static const char *ar[] = {"يناير", "فبراير", "مارس",   "أبريل",  "مايو",   "يونيو",
                               "يوليو", "أغسطس",  "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر"};
    static const char *en[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
    // One check guards both tables, since the month is used directly as an index.
    if (month < 1 || month > 12)
        return {};
    return arabic ? QString::fromUtf8(ar[month - 1]) : QString::fromLatin1(en[month - 1]);
}

} // namespace PrayerTools
