#include "core/app/app_lifecycle.h"

#include <gtest/gtest.h>

namespace {
struct FakeSync : SyncLifecycle {
    QStringList calls;
    bool failed = false;
    void startSync(bool pushFirst) override { calls << (pushFirst ? "sync" : "sync-pull"); }
    void startPush() override { calls << "push"; }
    bool lastRunFailed() const override { return failed; }
};

struct Fixture {
    FakeSync sync;
    int wakeLocks = 0;
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
    AppLifecycle lifecycle{&sync, [this] { ++wakeLocks; }, [this] { return now; }};
};

TEST(AppLifecycle, ResumeSyncsUnlessTheLastResumeSyncIsRecentAndClean) {
    struct {
        const char *name;
        qint64 secondsLater;
        bool lastFailed;
        bool syncs;
    } cases[] = {
        {"recent, clean", 299, false, false},  {"exactly 300 s counts as recent", 300, false, false},
        {"301 s is old", 301, false, true},    {"recent but failed", 10, true, true},
        {"at once but failed", 0, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.lifecycle.onStateChanged(LifecycleState::Resumed); // the first resume always syncs
        EXPECT_EQ(f.sync.calls, QStringList{"sync"});
        EXPECT_EQ(f.lifecycle.lastResumeSync(), f.now);
        const QDateTime first = f.now;
        f.sync.calls.clear();
        f.sync.failed = c.lastFailed;
        f.now = first.addSecs(c.secondsLater);
        f.lifecycle.onStateChanged(LifecycleState::Resumed);
        EXPECT_EQ(f.wakeLocks, 2); // re-applied on every resume
        EXPECT_EQ(f.sync.calls, c.syncs ? QStringList{"sync"} : QStringList{});
        EXPECT_EQ(f.lifecycle.lastResumeSync(), c.syncs ? f.now : first);
    }
}

TEST(AppLifecycle, SkippedResumesDoNotMoveTheWindow) {
    Fixture f;
    const QDateTime start = f.now;
    f.lifecycle.onStateChanged(LifecycleState::Resumed);
    f.now = start.addSecs(200);
    f.lifecycle.onStateChanged(LifecycleState::Resumed); // skipped
    f.now = start.addSecs(301);
    f.lifecycle.onStateChanged(LifecycleState::Resumed); // measured from the first, so it syncs
    EXPECT_EQ(f.sync.calls, (QStringList{"sync", "sync"}));
}

TEST(AppLifecycle, BackgroundPushesAndInactiveDoesNothing) {
    Fixture f;
    f.lifecycle.onStateChanged(LifecycleState::Hidden);
    f.lifecycle.onStateChanged(LifecycleState::Paused);
    f.lifecycle.onStateChanged(LifecycleState::Inactive);
    EXPECT_EQ(f.sync.calls, (QStringList{"push", "push"}));
    EXPECT_EQ(f.wakeLocks, 0);
    EXPECT_FALSE(f.lifecycle.lastResumeSync().has_value());
}

TEST(AppLifecycle, WithoutASyncServiceOnlyTheWakeLockIsReapplied) {
    int wakeLocks = 0;
    AppLifecycle lifecycle(nullptr, [&] { ++wakeLocks; });
    lifecycle.onStateChanged(LifecycleState::Resumed);
    lifecycle.onStateChanged(LifecycleState::Hidden);
    EXPECT_EQ(wakeLocks, 1);
}
} // namespace
