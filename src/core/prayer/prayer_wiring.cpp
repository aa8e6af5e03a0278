/*
 * Connects the prayer settings and the device position to the scheduler through a set of
 * callbacks. The callbacks read PrayerPrefs each time they run, so a changed setting counts from
 * the next call without building new hooks. They hold the preferences by reference, so that object
 * must outlive them.
 */
#include "core/prayer/prayer_wiring.h"

#include "core/location/device_location.h"
#include "core/prayer/prayer_prefs.h"
#include "core/prayer/prayer_service.h"

AzanChoice azanChoiceFrom(const PrayerPrefs &p) {
    return {p.notifyEnabled(), p.azanSoundEnabled(), p.azanId(), p.customAzanPath(), p.azanPaths()};
}

PrayerScheduler::Hooks prayerSchedulerHooks(PrayerPrefs &prefs) {
    PrayerScheduler::Hooks h;
    h.prefs = [&prefs] {
        PrayerSchedulePrefs s{azanChoiceFrom(prefs), prefs.reminderMinutes(), std::nullopt};
        if (const auto manual = prefs.manualLocation())
            s.manualLocation = std::make_pair(manual->lat, manual->lng);
        return s;
    };
    h.dayPrayers = [&prefs](double lat, double lng, QDate date,
                            const QDateTime &now) -> std::optional<QList<PrayerSlot>> {
        QList<PrayerSlot> out;
        // A searched city's days follow its own clock, as its prayer screen
        // does; its today may be a day apart from the device's.
        QTimeZone zone = QTimeZone::systemTimeZone();
        QDate day = date;
        // The place is recognised by exact equality, so the caller must hand back the coordinates
        // from the prefs hook unrounded; otherwise the device's zone is used.
        if (const auto manual = prefs.manualLocation(); manual && manual->lat == lat && manual->lng == lng) {
            const QTimeZone own = manual->zone(zone);
            // Moves the requested date by the gap between the two todays, so tomorrow stays
            // tomorrow. At 22:30 on the 10th on a UTC device, a UTC+3 city is on the 11th, and a
            // request for the 11th becomes the 12th.
            day = date.addDays(now.toTimeZone(zone).date().daysTo(now.toTimeZone(own).date()));
            zone = own;
        }
        const PrayerCalcResult r =
            PrayerService::timesFor(lat, lng, day, zone, prefs.method(), prefs.madhab());
        // nullopt is kept for a day without sunrise or sunset; an empty list means another failure
        // or no prayer left after `now`.
        if (r.error == PrayerCalcError::NoSunriseOrSunset)
            return std::nullopt;
        if (!r.ok())
            return out;
        const auto offset = [&prefs](const QString &name) { return prefs.offset(name); };
        const auto gap = [&prefs](const QString &name) { return prefs.iqamaGap(name); };
        for (const UpcomingPrayer &u :
             upcomingPrayers(PrayerService::orderedPrayers(*r.times), now, offset, gap))
            out.append({u.nameAr, u.time, u.iqamaGap});
        return out;
    };
    h.watchPrefs = [&prefs](std::function<void()> changed) {
        // The connection is returned so that the caller can end the watch.
        return QObject::connect(&prefs, &PrayerPrefs::changed, std::move(changed));
    };
    h.lastKnownPosition = []() -> QCoro::Task<std::optional<std::pair<double, double>>> {
        const auto source = DeviceLocation::source();
        if (!source)
            co_return std::nullopt;
        const auto p = co_await source->lastKnownPosition();
        if (!p)
            co_return std::nullopt;
        co_return std::make_pair(p->latitude, p->longitude);
    };
    return h;
}
