#include "core/khatma/khatma_plan.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
class FakeScheduler : public KhatmaReminderScheduler {
  public:
    QList<int> cancelled;
    QList<std::pair<int, QDateTime>> scheduled;
    QString lastBody;
    int failuresLeft = 0;
    void cancel(int id) override { cancelled << id; }
    bool schedule(int id, const QDateTime &when, const QString &, const QString &body) override {
        if (failuresLeft > 0) {
            --failuresLeft;
            throw std::runtime_error("busy");
        }
        scheduled.append({id, when});
        lastBody = body;
        return true;
    }
};

class KhatmaPlanTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    QTimeZone berlin{"Europe/Berlin"};
    QDateTime now{QDate(2026, 3, 20), QTime(5, 0), berlin};
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
    KhatmaPlan plan{&prefs, [this] { return now; }};
    void SetUp() override { plan.setScheduler(scheduler); }
};

TEST_F(KhatmaPlanTest, DefaultsAndClampedLoad) {
    plan.load();
    EXPECT_EQ(plan.goalDays(), 30);
    EXPECT_FALSE(plan.start());
    EXPECT_FALSE(plan.notifyEnabled());
    EXPECT_EQ(plan.targetStart(), 1);
    EXPECT_EQ(plan.targetEnd(), 21);
    EXPECT_FALSE(plan.done());
    for (auto [stored, loaded] :
         {std::pair{0, 1}, std::pair{400, 365}, std::pair{-5, 1}, std::pair{20, 20}}) {
        prefs.setInt("khatma_goal_days", stored);
        plan.load();
        EXPECT_EQ(plan.goalDays(), loaded) << stored;
    }
}

TEST_F(KhatmaPlanTest, PortionsPerDay) {
    struct Case {
        int days;
        int perDay;
        int day; // 1-based
        int from;
        int to;
    };
    const Case cases[] = {{7, 87, 1, 1, 87},       {7, 87, 3, 175, 260},    {7, 87, 7, 519, 604},
                          {10, 61, 2, 62, 122},    {10, 61, 10, 545, 604},  {15, 41, 3, 83, 123},
                          {30, 21, 30, 585, 604},  {60, 11, 2, 12, 22},     {1, 604, 1, 1, 604},
                          {365, 2, 239, 477, 478}, {365, 2, 240, 479, 479}, {365, 2, 365, 604, 604}};
    for (const Case &c : cases) {
        prefs.setInt("khatma_goal_days", c.days);
        prefs.setInt("khatma_start_ms", now.addDays(-(c.day - 1)).toMSecsSinceEpoch());
        plan.load();
        EXPECT_EQ(plan.pagesPerDay(), c.perDay) << c.days;
        EXPECT_EQ(plan.dayIndex(), c.day - 1) << c.days << " day " << c.day;
        EXPECT_EQ(plan.targetStart(), c.from) << c.days << " day " << c.day;
        EXPECT_EQ(plan.targetEnd(), c.to) << c.days << " day " << c.day;
        EXPECT_FALSE(plan.done());
    }
}

TEST_F(KhatmaPlanTest, DaysCountLocalCalendarDays) {
    plan.restart(); // 2026-03-20 05:00
    struct Case {
        QDateTime at;
        int dayIndex;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 19), QTime(12, 0), berlin), 0}, // clock moved back
        {QDateTime(QDate(2026, 3, 20), QTime(23, 59), berlin), 0},
        {QDateTime(QDate(2026, 3, 21), QTime(0, 0), berlin), 1},
        {QDateTime(QDate(2026, 3, 30), QTime(0, 10), berlin), 10}, // after the spring clock change
    };
    for (const Case &c : cases) {
        now = c.at;
        EXPECT_EQ(plan.dayIndex(), c.dayIndex) << c.at.toString(Qt::ISODate).toStdString();
    }
    now = QDateTime(QDate(2026, 4, 19), QTime(0, 1), berlin);
    EXPECT_TRUE(plan.done());
    EXPECT_EQ(plan.dayIndex(), 29);
}

TEST_F(KhatmaPlanTest, SetDaysRestartsOnlyARunningPlanOnChange) {
    plan.setDays(7);
    EXPECT_FALSE(plan.start()); // not started by a length change
    plan.restart();
    const QDateTime started = *plan.start();
    now = now.addDays(3);
    plan.setDays(7);
    EXPECT_EQ(plan.start(), started);
    plan.setDays(400);
    EXPECT_EQ(plan.goalDays(), 365);
    EXPECT_EQ(plan.start(), now);
    EXPECT_EQ(prefs.getInt("khatma_start_ms"), now.toMSecsSinceEpoch());
    EXPECT_EQ(prefs.getInt("khatma_goal_days"), 365);
}

TEST_F(KhatmaPlanTest, RemindersAt0600OnEachLocalDay) {
    plan.setDays(60);
    plan.restart(); // before 06:00
    scheduler->scheduled.clear();
    EXPECT_TRUE(plan.setNotify(true));
    EXPECT_EQ(prefs.getBool("khatma_notify_enabled"), true);
    ASSERT_EQ(scheduler->scheduled.size(), 30);
    EXPECT_EQ(scheduler->scheduled[0],
              std::make_pair(5301, QDateTime(QDate(2026, 3, 20), QTime(6, 0), berlin)));
    // Across the clock change of 2026-03-29 it stays 06:00 local time.
    for (const auto &[id, when] : scheduler->scheduled)
        EXPECT_EQ(when.time(), QTime(6, 0)) << id;
    EXPECT_EQ(scheduler->scheduled[29].first, 5330);
    EXPECT_EQ(scheduler->scheduled[29].second.date(), QDate(2026, 4, 18));
    EXPECT_EQ(scheduler->lastBody, QString("اقرأ وردك اليومي (11 صفحة) لتُتمّ ختمتك 🌿"));

    now = now.addSecs(2 * 3600); // 07:00: the first from tomorrow
    scheduler->scheduled.clear();
    scheduler->cancelled.clear();
    plan._reschedule();
    EXPECT_EQ(scheduler->cancelled.size(), 30);
    ASSERT_EQ(scheduler->scheduled.size(), 30);
    EXPECT_EQ(scheduler->scheduled[0].second.date(), QDate(2026, 3, 21));
}

TEST_F(KhatmaPlanTest, LastDayAndRetries) {
    plan.setDays(7);
    plan.restart();
    plan.setNotify(true);
    struct Case {
        QTime at;
        int count;
    };
    for (const Case &c : {Case{QTime(5, 59), 1}, Case{QTime(6, 0), 0}}) {
        now = QDateTime(QDate(2026, 3, 26), c.at, berlin); // day 7 of 7
        scheduler->scheduled.clear();
        plan._reschedule();
        EXPECT_EQ(scheduler->scheduled.size(), c.count) << c.at.toString().toStdString();
    }
    // One failure is retried; two in a row skip that reminder only.
    now = QDateTime(QDate(2026, 3, 24), QTime(5, 0), berlin); // 3 left
    for (auto [failures, scheduled] : {std::pair{1, 3}, std::pair{2, 2}}) {
        scheduler->scheduled.clear();
        scheduler->failuresLeft = failures;
        plan._reschedule();
        EXPECT_EQ(scheduler->scheduled.size(), scheduled) << failures;
    }
    // Switched off: only cancels.
    scheduler->scheduled.clear();
    plan.setNotify(false);
    EXPECT_TRUE(scheduler->scheduled.isEmpty());
}

TEST_F(KhatmaPlanTest, ReloadFromSyncNotifiesAndRearms) {
    prefs.setInt("khatma_goal_days", 10);
    prefs.setInt("khatma_start_ms", now.toMSecsSinceEpoch());
    prefs.setBool("khatma_notify_enabled", true);
    int notified = 0;
    QObject::connect(&plan, &KhatmaPlan::changed, [&] { ++notified; });
    plan.reloadFromSync();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(plan.goalDays(), 10);
    EXPECT_EQ(scheduler->scheduled.size(), 10);
}
} // namespace
