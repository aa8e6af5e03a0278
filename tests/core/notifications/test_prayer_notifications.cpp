#include "core/notifications/prayer_notifications.h"
#include "tests/core/notifications/notification_fakes.h"

#include <QCoroTask>

#include <QMap>

namespace {
struct PrayerFixture : ::testing::Test {
    ClockedStore env;
    FlakyNotifications service{env.store.get()};
    PrayerNotifications prayers{&service};
    void SetUp() override { service.setClock(env.clock()); }
    QMap<int, Notification> scheduled() const {
        QMap<int, Notification> m;
        for (const Notification &n : service.pending())
            m.insert(n.id, n);
        return m;
    }
};
} // namespace

TEST_F(PrayerFixture, IdsFollowTheListAndSkipWhatHasPassed) {
    const QDateTime now = env.now;
    const QList<PrayerSlot> list = {
        {"العصر", now.addSecs(-60), 10},     // passed: no prayer id, but its iqama is still ahead
        {"المغرب", now.addSecs(10 * 60), 0}, // reminder of 15 min already passed
        {"العشاء", now.addSecs(3 * 3600), 20},
    };
    prayers.scheduleDay(list, 15);
    const auto m = scheduled();

    EXPECT_FALSE(m.contains(1000));
    EXPECT_FALSE(m.contains(2000));
    ASSERT_TRUE(m.contains(3000));
    EXPECT_EQ(m[3000].when, now.addSecs(9 * 60));
    EXPECT_EQ(m[3000].title, "حان وقت إقامة العصر");
    EXPECT_EQ(m[3000].body, "قد قامت الصلاة");

    ASSERT_TRUE(m.contains(1001));
    EXPECT_EQ(m[1001].title, "حان وقت المغرب");
    EXPECT_EQ(m[1001].body, "دخل وقت المغرب");
    EXPECT_FALSE(m.contains(2001)) << "the reminder time is already past";
    EXPECT_FALSE(m.contains(3001)) << "no iqama gap";

    EXPECT_EQ(m[1002].when, now.addSecs(3 * 3600));
    EXPECT_EQ(m[2002].when, now.addSecs(3 * 3600 - 15 * 60));
    EXPECT_EQ(m[2002].title, "اقتربت صلاة العشاء");
    EXPECT_EQ(m[2002].body, "بقي 15 دقيقة على العشاء");
    EXPECT_EQ(m[3002].when, now.addSecs(3 * 3600 + 20 * 60));
    EXPECT_EQ(m.size(), 5);
}

TEST_F(PrayerFixture, NoRemindersAtZeroMinutesAndRescheduleClearsOldIds) {
    QList<PrayerSlot> many;
    for (int i = 0; i < 25; ++i)
        many.append({"الظهر", env.now.addSecs(3600LL * (i + 1)), 0});
    prayers.scheduleDay(many, 10);
    EXPECT_TRUE(scheduled().contains(1024));

    service.cancelled.clear();
    prayers.scheduleDay(many.mid(0, 2), 0);
    const auto m = scheduled();
    EXPECT_EQ(m.keys(), (QList<int>{1000, 1001}));
    // every id of the three ranges is cancelled, whatever was scheduled
    for (int base : {1000, 2000, 3000})
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(service.cancelled.contains(base + i)) << base + i;
}

TEST_F(PrayerFixture, FailedScheduleIsTriedOnceMoreThenSkipped) {
    const QList<PrayerSlot> list = {{"الفجر", env.now.addSecs(600), 0}, {"الظهر", env.now.addSecs(7200), 0}};
    service.failures = 2; // both tries of the first prayer fail
    prayers.scheduleDay(list, 0);
    EXPECT_EQ(scheduled().keys(), QList<int>{1001});

    service.failures = 1; // the retry succeeds
    prayers.scheduleDay(list, 0);
    EXPECT_EQ(scheduled().keys(), (QList<int>{1000, 1001}));
}

TEST_F(PrayerFixture, OneMinuteTestReportsModeAndErrors) {
    struct Case {
        int failures;
        QString mode;
        QString error;
        bool found;
    };
    const Case cases[] = {
        {0, "exactAllowWhileIdle", "", true},
        {1, "inexactAllowWhileIdle", "exact rejected → inexact: rejected 1", true},
        {2, "inexactAllowWhileIdle", "both failed: rejected 2", false},
    };
    for (const Case &c : cases) {
        service.cancel(990);
        service.failures = c.failures;
        service.attempts = 0;
        const ScheduleTestResult r = prayers.scheduleTestInOneMinute();
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.found, c.found);
        EXPECT_TRUE(r.exact);
        EXPECT_EQ(r.when, env.now.addSecs(60));
    }
}

TEST_F(PrayerFixture, TestNowShowsAtOnceAndDiagnosisIsEmpty) {
    RecordingPresenter presenter;
    service.setPresenter(&presenter);
    ASSERT_TRUE(QCoro::waitFor(prayers.testAzanNow()).ok);
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].id, 990);
    EXPECT_EQ(presenter.shown[0].title, "اختبار الأذان");
    EXPECT_EQ(presenter.shown[0].body, "الله أكبر، حيّ على الصلاة");

    const NotificationDiagnosis d = prayers.diagnose();
    EXPECT_FALSE(d.battery || d.channelOk || d.exactAlarms || d.notifications);
    EXPECT_EQ(d.scheduled, 0);

    // The server's refusal, which comes after the request, reaches the caller.
    presenter.refusal = "org.freedesktop.DBus.Error.ServiceUnknown";
    const ShowResult refused = QCoro::waitFor(prayers.testAzanNow());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, presenter.refusal);

    service.setPresenter(nullptr);
    const ShowResult none = QCoro::waitFor(prayers.testAzanNow());
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.error.isEmpty());
}
