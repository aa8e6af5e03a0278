#include "core/prayer/hijri_date.h"

#include <memory>
#include <unicode/calendar.h>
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
