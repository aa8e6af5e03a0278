#include "core/prayer/hijri_date.h"

#include <QMutex>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

std::optional<HijriDate> hijriFor(QDate date, int adjustDays) {
    if (!date.isValid())
        return std::nullopt;
    const QDate d = date.addDays(adjustDays);
    UErrorCode status = U_ZERO_ERROR;
    // Noon UTC of the day: far from any edge of the civil day.
    icu::GregorianCalendar greg(*icu::TimeZone::getGMT(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    greg.clear();
    greg.set(d.year(), d.month() - 1, d.day(), 12, 0, 0);
    const UDate when = greg.getTime(status);
    std::unique_ptr<icu::Calendar> hijri(icu::Calendar::createInstance(
        icu::TimeZone::getGMT()->clone(), icu::Locale("en@calendar=islamic-umalqura"), status));
    if (U_FAILURE(status) || !hijri)
        return std::nullopt;
    hijri->setTime(when, status);
    HijriDate h{hijri->get(UCAL_YEAR, status), hijri->get(UCAL_MONTH, status) + 1,
                hijri->get(UCAL_DATE, status)};
    if (U_FAILURE(status))
        return std::nullopt;
    return h;
}

namespace {
QMutex &languageLock() {
    static QMutex lock;
    return lock;
}
QString &languageSlot() {
    static QString code = QStringLiteral("ar");
    return code;
}
} // namespace

void setHijriLanguage(const QString &code) {
    const QMutexLocker lock(&languageLock());
    languageSlot() = code.trimmed().isEmpty() ? QStringLiteral("ar") : code.trimmed();
}

QString hijriLanguage() {
    const QMutexLocker lock(&languageLock());
    return languageSlot();
}

QString hijriMonthName(int month) {
    if (month < 1 || month > 12)
        return {};
    const QString language = hijriLanguage();
    if (language == QLatin1String("ar")) {
        static const char *names[] = {"محرم",         "صفر",          "ربيع الأول", "ربيع الآخر",
                                      "جمادى الأولى", "جمادى الآخرة", "رجب",        "شعبان",
                                      "رمضان",        "شوال",         "ذو القعدة",  "ذو الحجة"};
        return QString::fromUtf8(names[month - 1]);
    }
    // Other languages as the calendar data of ICU names them: the month of a
    // day in that month, formatted in the calendar.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale((language + QStringLiteral("@calendar=islamic-umalqura")).toLatin1().constData());
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(
        calendar.release(), icu::UnicodeString::fromUTF8("LLLL"), locale, status));
    if (U_FAILURE(status) || !format)
        return {};
    std::unique_ptr<icu::Calendar> day(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
    if (U_FAILURE(status) || !day)
        return {};
    day->clear();
    day->set(1446, month - 1, 15);
    const UDate when = day->getTime(status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString name;
    format->format(when, name);
    return QString(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
}
