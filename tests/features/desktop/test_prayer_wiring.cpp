#include "local_notifications.h"
#include "prayer_prefs.h"
#include "prayer_wiring.h"
#include "preference_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PrayerWiring, FiveDaysOfMakkahPrayersReachNotificationsAndAzan) {
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.db"));
    PrayerPrefs prefs(&store);
    prefs.load();
    prefs.setNotifyEnabled(true);
    prefs.setAzanSoundEnabled(false);
    prefs.setReminderMinutes(10);
    prefs.setIqamaGap(QStringLiteral("المغرب"), 5);
    prefs.setLocation(ManualLocation{"Makkah", 21.4225, 39.8262});

    LocalNotifications service(&store);
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc());
    service.setClock({[now] { return now; }, QTimeZone::systemTimeZone()});
    PrayerNotifications notifications(&service);
    DesktopAzanService azan;
    PrayerScheduler scheduler(prayerSchedulerHooks(prefs), &notifications, &azan);
    scheduler.setClock(service.clock());
    QCoro::waitFor(scheduler.rescheduleFromCache());

    QList<int> prayerIds;
    int iqamas = 0;
    QDateTime last;
    for (const Notification &n : service.pending()) {
        if (n.id >= 1000 && n.id < 1040) {
            prayerIds.append(n.id);
            EXPECT_TRUE(n.when > last) << "prayers in time order";
            last = n.when;
        }
        iqamas += n.id >= 3000 && n.id < 3040;
    }
    // five prayers a day for the rest of today and four more days
    ASSERT_GE(prayerIds.size(), 20);
    ASSERT_LE(prayerIds.size(), 25);
    for (int i = 0; i < prayerIds.size(); ++i)
        EXPECT_EQ(prayerIds[i], 1000 + i);
    EXPECT_GE(iqamas, 4) << "the Maghrib iqama each day";
    EXPECT_FALSE(azan.timerActive()) << "the azan sound is off";
}

// Whoever changes the prayer settings (the qibla screen's sheet, a sync),
// the pending prayer notifications follow at once.
TEST(PrayerWiring, TheScheduleFollowsEveryChangeOfThePrayerSettings) {
    enum Change { Method, Place, SwitchOff };
    for (const Change change : {Method, Place, SwitchOff}) {
        SCOPED_TRACE(change);
        QTemporaryDir dir;
        PreferenceStore store(dir.filePath("prefs.db"));
        PrayerPrefs prefs(&store);
        prefs.load();
        prefs.setNotifyEnabled(true);
        prefs.setAzanSoundEnabled(false);
        prefs.setLocation(ManualLocation{"Makkah", 21.4225, 39.8262});

        LocalNotifications service(&store);
        const QDateTime now(QDate(2026, 12, 14), QTime(0, 30), QTimeZone::utc());
        service.setClock({[now] { return now; }, QTimeZone::utc()});
        PrayerNotifications notifications(&service);
        DesktopAzanService azan;
        PrayerScheduler scheduler(prayerSchedulerHooks(prefs), &notifications, &azan);
        scheduler.setClock(service.clock());
        QCoro::waitFor(scheduler.rescheduleFromCache());
        const auto prayerTimes = [&] {
            QList<QDateTime> out;
            for (const Notification &n : service.pending())
                if (n.id >= 1000 && n.id < 1040)
                    out.append(n.when);
            return out;
        };
        const QList<QDateTime> before = prayerTimes();
        ASSERT_GE(before.size(), 20);

        switch (change) {
        case Method:
            prefs.setMethod("karachi");
            break;
        case Place:
            prefs.setLocation(ManualLocation{"Cairo", 30.0444, 31.2357});
            break;
        case SwitchOff:
            prefs.setNotifyEnabled(false);
            break;
        }
        QCoreApplication::processEvents();

        const QList<QDateTime> after = prayerTimes();
        if (change == SwitchOff) {
            EXPECT_TRUE(after.isEmpty());
            continue;
        }
        ASSERT_FALSE(after.isEmpty());
        EXPECT_NE(after.first(), before.first());
        // The first coming prayer as now calculated for the new settings.
        const QList<PrayerSlot> today = prayerSchedulerHooks(prefs).dayPrayers(
            prefs.manualLocation()->lat, prefs.manualLocation()->lng, now.date(), now);
        ASSERT_FALSE(today.isEmpty());
        EXPECT_EQ(after.first(), today.first().time);
    }
}
