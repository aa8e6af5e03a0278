#include "local_notifications.h"
#include "prayer_prefs.h"
#include "prayer_wiring.h"
#include "preference_store.h"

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
