#include "core/notifications/local_notifications.h"
#include "core/prayer/prayer_prefs.h"
#include "core/prayer/prayer_service.h"
#include "core/prayer/prayer_wiring.h"
#include "preference_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Prayer settings with notifications on (azan sound off) for Makkah, and the
// scheduler wired over them as start-up wires it, its clock fixed at now.
struct Wiring {
    explicit Wiring(const QDateTime &now, const QTimeZone &zone) {
        prefs.load();
        prefs.setNotifyEnabled(true);
        prefs.setAzanSoundEnabled(false);
        prefs.setLocation(ManualLocation{"Makkah", 21.4225, 39.8262});
        service.setClock({[now] { return now; }, zone});
        scheduler.setClock(service.clock());
    }
    QList<Notification> pending(int from, int to) const {
        QList<Notification> out;
        for (const Notification &n : service.pending())
            if (n.id >= from && n.id < to)
                out.append(n);
        return out;
    }

    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.db")};
    PrayerPrefs prefs{&store};
    LocalNotifications service{&store};
    PrayerNotifications notifications{&service};
    DesktopAzanService azan;
    PrayerScheduler scheduler{prayerSchedulerHooks(prefs), &notifications, &azan};
};
} // namespace

TEST(PrayerWiring, FiveDaysOfMakkahPrayersReachNotificationsAndAzan) {
    Wiring w(QDateTime(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc()), QTimeZone::systemTimeZone());
    w.prefs.setReminderMinutes(10);
    w.prefs.setIqamaGap(QStringLiteral("المغرب"), 5);
    QCoro::waitFor(w.scheduler.rescheduleFromCache());

    QList<int> prayerIds;
    QDateTime last;
    for (const Notification &n : w.pending(1000, 1040)) {
        prayerIds.append(n.id);
        EXPECT_TRUE(n.when > last) << "prayers in time order";
        last = n.when;
    }
    const qsizetype iqamas = w.pending(3000, 3040).size();
    // five prayers a day for the rest of today and four more days
    ASSERT_GE(prayerIds.size(), 20);
    ASSERT_LE(prayerIds.size(), 25);
    for (int i = 0; i < prayerIds.size(); ++i)
        EXPECT_EQ(prayerIds[i], 1000 + i);
    EXPECT_GE(iqamas, 4) << "the Maghrib iqama each day";
    EXPECT_FALSE(w.azan.timerActive()) << "the azan sound is off";
}

// Whoever changes the prayer settings (the qibla screen's sheet, a sync),
// the pending prayer notifications follow at once.
TEST(PrayerWiring, TheScheduleFollowsEveryChangeOfThePrayerSettings) {
    enum Change { Method, Place, SwitchOff };
    for (const Change change : {Method, Place, SwitchOff}) {
        SCOPED_TRACE(change);
        const QDateTime now(QDate(2026, 12, 14), QTime(0, 30), QTimeZone::utc());
        Wiring w(now, QTimeZone::utc());
        QCoro::waitFor(w.scheduler.rescheduleFromCache());
        const QList<Notification> before = w.pending(1000, 1040);
        ASSERT_GE(before.size(), 20);

        switch (change) {
        case Method:
            w.prefs.setMethod("karachi");
            break;
        case Place:
            w.prefs.setLocation(ManualLocation{"Cairo", 30.0444, 31.2357});
            break;
        case SwitchOff:
            w.prefs.setNotifyEnabled(false);
            break;
        }
        QCoreApplication::processEvents();

        const QList<Notification> after = w.pending(1000, 1040);
        if (change == SwitchOff) {
            EXPECT_TRUE(after.isEmpty());
            continue;
        }
        ASSERT_FALSE(after.isEmpty());
        EXPECT_NE(after.first().when, before.first().when);
        // The first coming prayer as now calculated for the new settings.
        const ManualLocation place = *w.prefs.manualLocation();
        const QList<PrayerSlot> today = prayerSchedulerHooks(w.prefs)
                                            .dayPrayers(place.lat, place.lng, now.date(), now)
                                            .value_or(QList<PrayerSlot>{});
        ASSERT_FALSE(today.isEmpty());
        EXPECT_EQ(after.first().when, today.first().time);
    }
}

// In the polar night no day of the coming five has times: nothing is armed
// from them, and the schedule goes on with the first days that have times.
TEST(PrayerWiring, ThePolarNightIsPassedOverToTheFirstDaysWithTimes) {
    const QTimeZone oslo("Europe/Oslo");
    Wiring w(QDateTime(QDate(2026, 12, 14), QTime(12, 0), oslo), oslo);
    w.prefs.setLocation(ManualLocation{"Tromsø", 69.6492, 18.9553, "Tromso", "Europe/Oslo"});
    QCoro::waitFor(w.scheduler.rescheduleFromCache());

    QDate first = QDate(2026, 12, 14);
    while (!PrayerService::timesFor(69.6492, 18.9553, first, oslo, w.prefs.method(), w.prefs.madhab()).ok())
        first = first.addDays(1);
    ASSERT_GT(first, QDate(2027, 1, 1));
    const QList<Notification> prayers = w.pending(1000, 1040);
    ASSERT_EQ(prayers.size(), 25) << "five days of five prayers";
    EXPECT_EQ(prayers.first().when.toTimeZone(oslo).date(), first);
    for (const Notification &n : prayers) {
        const QDate day = n.when.toTimeZone(oslo).date();
        EXPECT_TRUE(
            PrayerService::timesFor(69.6492, 18.9553, day, oslo, w.prefs.method(), w.prefs.madhab()).ok())
            << day.toString(Qt::ISODate).toStdString();
    }
}
