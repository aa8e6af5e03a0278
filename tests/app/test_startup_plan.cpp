#include "app/nuravo_app.h"
#include "app/nuravo_application.h"
#include "app/startup.h"
#include "core/app/crash_sink_registry.h"
#include "core/khatma/khatma_plan.h"
#include "core/notifications/local_notifications.h"
#include "core/notifications/notification_ids.h"
#include "core/prayer/hijri_date.h"
#include "core/settings/app_settings.h"
#include "preference_store.h"

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
struct FakeSync : SyncLifecycle {
    QStringList calls;
    void startSync(bool pushFirst) override { calls << (pushFirst ? "sync push-first" : "sync"); }
    void startPush() override { calls << "push"; }
    bool lastRunFailed() const override { return false; }
};

class StartupPlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store = std::make_unique<PreferenceStore>(dir.filePath("prefs.sqlite"));
        PreferenceStore::setInstance(store.get());
    }
    void TearDown() override { PreferenceStore::setInstance(nullptr); }

    // Every service is a fake that records its name.
    StartupServices fakes() {
        StartupServices s;
        auto step = [this](const QString &name) -> StartupStep {
            return [this, name]() -> QCoro::Task<> {
                ran << name;
                co_return;
            };
        };
        auto call = [this](const QString &name) { return [this, name] { ran << name; }; };
        s.crashReporterInit = step("crash reporter");
        s.setupDesktopWindow = step("desktop window");
        s.desktopTraySetup = step("desktop tray");
        s.dateFormatting = step("date formatting");
        s.surafolioInit = step("sura folio");
        s.singleScrollableAndWordAudio = call("display mode");
        s.setLoopModeResolver = [this](AppSettings &settings) {
            ran << "loop mode";
            loopModeSettings = &settings;
        };
        s.chainErrorHandlers = call("error handlers");
        s.deviceIdentity = step("device identity");
        s.authSession = step("auth session");
        s.buildSyncService = call("sync service");
        s.registerReloadHooks = [this](AppSettings &) { ran << "reload hooks"; };
        s.wireSessionCleared = call("session cleared");
        s.recordings = step("recordings");
        s.memorization = step("memorization");
        s.readingProgress = step("reading progress");
        s.hadithFavorites = step("hadith favorites");
        s.prayerPrefs = step("prayer prefs");
        s.hijriArabic = call("hijri");
        s.prayerNotifications = step("prayer notifications");
        s.rescheduleFromCache = step("prayer schedule");
        s.readingReminders = step("reading reminders");
        s.trackerReminders = step("tracker reminders");
        s.khatmaPlan = step("khatma plan");
        s.voiceAliases = step("voice aliases");
        s.shortAyahReminders = step("short-ayah reminders");
        s.rescheduleReadingReminders = step("reading re-arm");
        s.rescheduleTrackerReminders = step("tracker re-arm");
        s.rescheduleKhatma = step("khatma re-arm");
        s.refreshVoiceAliases = step("aliases refresh");
        s.uploadLearnedAliases = step("aliases upload");
        s.shortAyahLaunchCheck = step("short-ayah launch check");
        s.rescheduleShortAyah = step("short-ayah re-arm");
        s.janazahCheck = step("janazah check");
        s.contactCheck = step("contact check");
        s.khatmaCheck = step("khatma check");
        s.syncService = [this] { return &sync; };
        s.runRootView = [this](AppSettings &settings, SyncLifecycle *given) {
            ran << "root view";
            rootSettings = &settings;
            rootSync = given;
        };
        return s;
    }

    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store;
    QStringList ran;
    FakeSync sync;
    AppSettings *loopModeSettings = nullptr;
    AppSettings *rootSettings = nullptr;
    SyncLifecycle *rootSync = nullptr;
};

TEST_F(StartupPlanTest, RunsEveryServiceInTheFixedOrder) {
    store->setInt("theme_mode", 2);
    StartupResult result;
    QStringList lines;
    StartupRunner runner(12s, {}, [&](const QString &l) { lines << l; });
    QCoro::waitFor(runner.run(startupPlan(fakes(), result)));
    EXPECT_EQ(ran, (QStringList{"crash reporter",
                                "desktop window",
                                "desktop tray",
                                "date formatting",
                                "sura folio",
                                "display mode",
                                "loop mode",
                                "error handlers",
                                "device identity",
                                "auth session",
                                "sync service",
                                "reload hooks",
                                "session cleared",
                                "recordings",
                                "memorization",
                                "reading progress",
                                "hadith favorites",
                                "prayer prefs",
                                "hijri",
                                "prayer notifications",
                                "prayer schedule",
                                "reading reminders",
                                "tracker reminders",
                                "khatma plan",
                                "voice aliases",
                                "short-ayah reminders",
                                "reading re-arm",
                                "tracker re-arm",
                                "khatma re-arm",
                                "aliases refresh",
                                "aliases upload",
                                "short-ayah launch check",
                                "short-ayah re-arm",
                                "janazah check",
                                "contact check",
                                "khatma check",
                                "root view"}));
    EXPECT_TRUE(lines.isEmpty());
    // Settings were built and loaded by their own step and handed on.
    ASSERT_TRUE(result.settings);
    EXPECT_EQ(result.settings->themeMode(), ThemeMode::Dark);
    EXPECT_EQ(loopModeSettings, result.settings.get());
    EXPECT_EQ(rootSettings, result.settings.get());
    EXPECT_EQ(rootSync, &sync);
    EXPECT_EQ(sync.calls, QStringList{"sync push-first"});
}

TEST_F(StartupPlanTest, HangingFailingAndMissingServicesDoNotStopTheWindow) {
    StartupServices s = fakes();
    QTimer never;
    s.desktopTraySetup = [&]() -> QCoro::Task<> {
        never.start(1h);
        co_await never; // hangs for the whole test
    };
    s.deviceIdentity = []() -> QCoro::Task<> { throw std::runtime_error("store locked"); };
    s.surafolioInit = {};
    s.syncService = {};
    StartupResult result;
    QStringList lines;
    qint64 waitedMs = 0;
    StartupRunner runner(
        12s,
        [&](std::chrono::milliseconds d) -> QCoro::Task<> {
            waitedMs += d.count();
            co_return;
        },
        [&](const QString &l) { lines << l; });
    QCoro::waitFor(runner.run(startupPlan(s, result)));
    EXPECT_EQ(lines, (QStringList{"[startup] \"desktop tray\" timed out — continuing without it",
                                  "[startup] \"sura folio\" skipped — not available in this build",
                                  "[startup] \"device identity\" failed: store locked — continuing"}));
    EXPECT_EQ(waitedMs, 12000);
    EXPECT_EQ(ran.last(), "root view");
    EXPECT_TRUE(ran.contains("auth session"));
    EXPECT_EQ(rootSync, nullptr);
}

// The real wiring's Hijri row names the calendar's months in Arabic, even
// after something set another language.
TEST_F(StartupPlanTest, HijriRowNamesTheMonthsInArabic) {
    StartupResult result;
    std::unique_ptr<NuravoApp> window;
    const StartupServices real = defaultStartupServices(nullptr, result, window);
    setHijriLanguage("en");
    ASSERT_EQ(hijriMonthName(9), "Ramadan");
    ASSERT_TRUE(real.hijriArabic);
    real.hijriArabic();
    EXPECT_EQ(hijriLanguage(), "ar");
    EXPECT_EQ(hijriMonthName(9), "رمضان");
}

struct RecordingSink : CrashSink {
    QStringList reports;
    void reportError(const QString &error, const QString &, const QString &kind,
                     const QString &context) override {
        reports << kind + "|" + context + "|" + error;
    }
};

TEST(FrameworkErrors, ReportedWithTheFrameworkKindAndPassedToTheKeptHandler) {
    const auto saved = NuravoApplication::frameworkErrorHandler();
    QStringList kept;
    NuravoApplication::setFrameworkErrorHandler(
        [&](const QString &e, const QString &c) { kept << c + ": " + e; });
    RecordingSink sink;
    setCrashSink(&sink);
    NuravoApplication::chainErrorHandlers();
    QTimer receiver;
    const bool delivered = NuravoApplication::deliverGuarded(
        &receiver, []() -> bool { throw std::runtime_error("paint failed"); });
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(NuravoApplication::deliverGuarded(&receiver, [] { return true; }));
    setCrashSink(nullptr);
    NuravoApplication::setFrameworkErrorHandler(saved);
    EXPECT_EQ(sink.reports, QStringList{"qt|QTimer|paint failed"});
    EXPECT_EQ(kept, QStringList{"QTimer: paint failed"});
}
} // namespace

// The khatma plan's reminders reach the local notification schedule with
// their ids, titles and times, and leave it when turned off.
TEST_F(StartupPlanTest, KhatmaRemindersGoToTheLocalNotificationSchedule) {
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    LocalNotifications notifications(store.get());
    notifications.setClock(Clock{[now] { return now; }, QTimeZone::utc()});
    LocalNotifications::setInstance(&notifications);
    KhatmaPlan plan(store.get(), [now] { return now; });
    plan.setScheduler(std::make_shared<LocalKhatmaScheduler>());
    plan.setDays(10);
    plan.restart();
    ASSERT_TRUE(plan.setNotify(true));

    QList<Notification> pending = notifications.pending();
    ASSERT_FALSE(pending.isEmpty());
    std::sort(pending.begin(), pending.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    for (const Notification &n : pending) {
        EXPECT_GE(n.id, NotificationIds::KhatmaPlanFirst);
        EXPECT_LT(n.id, NotificationIds::KhatmaPlanFirst + NotificationIds::kKhatmaPlanDays);
        EXPECT_FALSE(n.title.isEmpty());
        EXPECT_GT(n.when, now);
    }
    // One reminder a day, on consecutive days.
    EXPECT_EQ(pending.first().id, NotificationIds::KhatmaPlanFirst);
    EXPECT_EQ(pending.at(0).when.daysTo(pending.at(1).when), 1);

    plan.setNotify(false);
    EXPECT_TRUE(notifications.pending().isEmpty());
    LocalNotifications::setInstance(nullptr);
}
