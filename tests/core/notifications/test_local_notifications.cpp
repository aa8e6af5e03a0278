#include "core/notifications/desktop_azan.h"
#include "tests/core/notifications/notification_fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

TEST(LocalNotifications, FiresOnlyWhatIsDueAndReplacesById) {
    ClockedStore env;
    RecordingPresenter presenter;
    LocalNotifications service(env.store.get());
    service.setPresenter(&presenter);
    service.setClock(env.clock());

    ASSERT_TRUE(service.schedule({7, "old", "b", {}, env.now.addSecs(60)}));
    ASSERT_TRUE(service.schedule({7, "new", "b", {}, env.now.addSecs(120)}));
    ASSERT_TRUE(service.schedule({8, "later", "b", {}, env.now.addSecs(600)}));
    QString error;
    EXPECT_FALSE(service.schedule({9, "no time", "b", {}, {}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(service.nextDue(), env.now.addSecs(120));

    env.now = env.now.addSecs(60);
    service.fireDue();
    EXPECT_TRUE(presenter.shown.isEmpty()) << "the replaced time must not fire";

    env.now = env.now.addSecs(60);
    service.fireDue();
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].title, "new");
    service.fireDue();
    EXPECT_EQ(presenter.shown.size(), 1) << "a notification fires once";

    service.cancel(8);
    EXPECT_FALSE(service.nextDue().has_value());
}

TEST(LocalNotifications, ScheduleSurvivesRestartAndDropsMissedOnes) {
    ClockedStore env;
    {
        LocalNotifications first(env.store.get());
        first.setClock(env.clock());
        first.schedule({1, "missed", "b", {}, env.now.addSecs(60)});
        first.schedule({2, "kept", "b", "short_ayah:94:6", env.now.addSecs(3600)});
    }
    env.now = env.now.addSecs(120); // the application was closed meanwhile
    RecordingPresenter presenter;
    LocalNotifications second(env.store.get());
    second.setPresenter(&presenter);
    second.setClock(env.clock());
    second.rearm();
    const auto list = second.pending();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, 2);
    EXPECT_EQ(list[0].payload, "short_ayah:94:6");
    EXPECT_EQ(list[0].when, env.now.addSecs(3600 - 120));

    env.now = env.now.addSecs(3600);
    second.fireDue();
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].id, 2);
}

TEST(LocalNotifications, TapKeepsPayloadAndCallsHandler) {
    ClockedStore env;
    RecordingPresenter presenter;
    LocalNotifications service(env.store.get());
    service.setPresenter(&presenter);
    QStringList seen;
    service.initialize(windowsNotifSettings(NotifierGuids::shortAyah), [&](const QString &p) { seen << p; });
    EXPECT_EQ(service.settings().appId, "com.brelvanta.nuravo");
    EXPECT_FALSE(service.launchPayload().has_value());

    presenter.tap({5101, "t", "b", "short_ayah:2:153", {}});
    EXPECT_EQ(service.launchPayload(), QString("short_ayah:2:153"));
    EXPECT_EQ(seen, QStringList{"short_ayah:2:153"});
}

TEST(LocalNotifications, TimerFiresWhenTheClockReachesTheTime) {
    ClockedStore env;
    RecordingPresenter presenter;
    LocalNotifications service(env.store.get());
    service.setPresenter(&presenter);
    service.setClock(env.clock());
    service.schedule({5001, "t", "b", {}, env.now.addSecs(30)});
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter.shown.isEmpty());

    env.now = env.now.addSecs(30);
    service.setClock(env.clock()); // re-arms against the moved clock: due at once
    QElapsedTimer waited;
    waited.start();
    while (presenter.shown.isEmpty() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].id, 5001);
}

// The services share the application clock unless given their own: moving it
// moves what is due for the notifications and for the azan alike.
TEST(LocalNotifications, ServicesFollowTheApplicationClock) {
    ClockedStore env;
    Clock::setApp(env.clock());
    RecordingPresenter presenter;
    LocalNotifications service(env.store.get());
    service.setPresenter(&presenter);
    service.schedule({5001, "t", "b", {}, env.now.addSecs(30)});
    service.fireDue();
    EXPECT_TRUE(presenter.shown.isEmpty());
    env.now = env.now.addSecs(30);
    service.fireDue();
    EXPECT_EQ(presenter.shown.size(), 1);

    DesktopAzanService azan;
    azan.arm({{"الفجر", env.now.addSecs(3600), 0}, {"الظهر", env.now.addSecs(-60), 0}});
    EXPECT_EQ(azan.upcoming().size(), 1) << "the past prayer is dropped by the application clock's now";
    EXPECT_EQ(azan.timerIntervalMs(), 3600 * 1000);
    Clock::resetApp();
}
