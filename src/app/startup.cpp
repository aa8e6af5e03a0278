#include "startup.h"

#include "app_settings.h"
#include "crash_reporter.h"
#include "crash_sink_registry.h"
#include "device_identity.h"
#include "gulf_places.h"
#include "nuravo_app.h"
#include "nuravo_application.h"

#include <QDate>
#include <QLocale>

namespace {
QCoro::Task<> loadSettings(StartupResult *result) {
    result->settings = std::make_unique<AppSettings>();
    result->settings->load();
    co_return;
}

// Wraps a synchronous call as a step.
StartupStep syncStep(std::function<void()> fn) {
    return [fn = std::move(fn)]() -> QCoro::Task<> {
        fn();
        co_return;
    };
}
} // namespace

QList<StartupRow> startupPlan(const StartupServices &s, StartupResult &result) {
    using R = StartupRow;
    auto withSettings = [&result](const std::function<void(AppSettings &)> &fn) {
        return [&result, fn] {
            if (fn && result.settings)
                fn(*result.settings);
        };
    };
    QList<R> rows;
    rows << R::awaited("crash reporter", s.crashReporterInit);
    rows << R::awaited("desktop window", s.setupDesktopWindow);
    rows << R::awaited("desktop tray", s.desktopTraySetup);
    rows << R::awaited("date formatting", s.dateFormatting);
    rows << R::awaited("sura folio", s.surafolioInit);
    rows << R::atOnce("display mode and word audio", s.singleScrollableAndWordAudio);
    rows << R::awaited("settings", [&result] { return loadSettings(&result); });
    rows << R::atOnce("loop mode hook", withSettings(s.setLoopModeResolver));
    rows << R::atOnce("error handlers", s.chainErrorHandlers);
    rows << R::awaited("device identity", s.deviceIdentity);
    rows << R::awaited("auth session", s.authSession);
    rows << R::atOnce("sync service", s.buildSyncService);
    rows << R::atOnce("reload hooks", withSettings(s.registerReloadHooks));
    rows << R::atOnce("session cleared", s.wireSessionCleared);
    rows << R::parallel({{"recordings", s.recordings},
                         {"memorization", s.memorization},
                         {"reading progress", s.readingProgress},
                         {"hadith favorites", s.hadithFavorites},
                         {"prayer prefs", s.prayerPrefs}});
    rows << R::atOnce("hijri language", s.hijriArabic);
    rows << R::awaited("prayer notifications", s.prayerNotifications);
    rows << R::notAwaited("prayer schedule", s.rescheduleFromCache);
    rows << R::parallel({{"reading reminders", s.readingReminders},
                         {"tracker reminders", s.trackerReminders},
                         {"khatma plan", s.khatmaPlan},
                         {"voice aliases", s.voiceAliases},
                         {"short-ayah reminders", s.shortAyahReminders}});
    rows << R::notAwaited("reading reminders re-arm", s.rescheduleReadingReminders);
    rows << R::notAwaited("tracker reminders re-arm", s.rescheduleTrackerReminders);
    rows << R::notAwaited("khatma re-arm", s.rescheduleKhatma);
    rows << R::notAwaited("voice aliases refresh", s.refreshVoiceAliases);
    rows << R::notAwaited("voice aliases upload", s.uploadLearnedAliases);
    rows << R::awaited("short-ayah launch check", s.shortAyahLaunchCheck);
    rows << R::notAwaited("short-ayah re-arm", s.rescheduleShortAyah);
    rows << R::notAwaited("janazah check", s.janazahCheck);
    rows << R::notAwaited("contact check", s.contactCheck);
    rows << R::notAwaited("khatma check", s.khatmaCheck);
    rows << R::atOnce("first sync", [s] {
        if (SyncLifecycle *sync = s.syncService ? s.syncService() : nullptr)
            sync->startSync(true);
    });
    rows << R::atOnce("root view", [s, &result] {
        if (s.runRootView && result.settings)
            s.runRootView(*result.settings, s.syncService ? s.syncService() : nullptr);
    });
    return rows;
}

StartupServices defaultStartupServices(NuravoApplication *app, StartupResult &result,
                                       std::unique_ptr<NuravoApp> &window) {
    Q_UNUSED(result);
    StartupServices s;
    s.crashReporterInit = [] {
        setCrashSink(&CrashReporter::instance());
        return CrashReporter::instance().init();
    };
    // Qt carries the formatting data of every locale; touching it once
    // loads what the first screens need.
    s.dateFormatting = syncStep([] { QLocale(QLocale::Arabic).toString(QDate::currentDate(), QLocale::LongFormat); });
    s.chainErrorHandlers = [app] {
        app->chainErrorHandlers();
        CrashReporter::instance().installTerminateHandler();
    };
    s.deviceIdentity = syncStep([] { DeviceIdentity::instance().load(); });
    AppSettings::canonicalCountry = [](const std::optional<QString> &c) { return canonicalCountry(c); };
    s.runRootView = [&window](AppSettings &settings, SyncLifecycle *sync) {
        window = std::make_unique<NuravoApp>(&settings, nullptr, sync);
        window->resize(1200, 800);
        window->show();
    };
    return s;
}
