#pragma once

#include "core/app/startup_runner.h"
#include "core/khatma/khatma_plan.h"

#include <QList>
#include <functional>
#include <memory>

class AppSettings;
class NuravoApp;
class SyncLifecycle;
class NuravoApplication;

// The services start-up reaches in other areas. An empty entry is a
// service not in this build yet: labelled steps log it as skipped,
// unlabelled ones do nothing. defaultStartupServices() is the one place
// that wires the real ones.
struct StartupServices {
    StartupStep crashReporterInit;  // "crash reporter"
    StartupStep setupDesktopWindow; // "desktop window"
    StartupStep desktopTraySetup;   // "desktop tray"
    StartupStep dateFormatting;     // "date formatting"
    StartupStep surafolioInit;      // "sura folio"
    std::function<void()> singleScrollableAndWordAudio;
    std::function<void(AppSettings &)> setLoopModeResolver;
    std::function<void()> chainErrorHandlers;
    StartupStep deviceIdentity; // "device identity"
    StartupStep authSession;    // "auth session"
    std::function<void()> buildSyncService;
    std::function<void(AppSettings &)> registerReloadHooks;
    std::function<void()> wireSessionCleared;
    StartupStep recordings, memorization, readingProgress, hadithFavorites, prayerPrefs;
    std::function<void()> hijriArabic;
    StartupStep prayerNotifications; // "prayer notifications"
    StartupStep rescheduleFromCache;
    StartupStep readingReminders, trackerReminders, khatmaPlan, voiceAliases, shortAyahReminders;
    StartupStep rescheduleReadingReminders, rescheduleTrackerReminders, rescheduleKhatma, refreshVoiceAliases,
        uploadLearnedAliases;
    StartupStep shortAyahLaunchCheck; // "short-ayah launch check"
    StartupStep rescheduleShortAyah, janazahCheck, contactCheck, khatmaCheck;
    // The first sync (push first) and the root view.
    std::function<SyncLifecycle *()> syncService;
    std::function<void(AppSettings &, SyncLifecycle *)> runRootView;
};

class AuthService;
class KhatmaNotifier;
class SyncService;
class TokenStore;

// What start-up builds and hands to the root view.
struct StartupResult {
    StartupResult();
    ~StartupResult();
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<KhatmaNotifier> khatmaNotifier;
};

// The khatma plan's daily reminders as local notifications.
class LocalKhatmaScheduler : public KhatmaReminderScheduler {
  public:
    void cancel(int id) override;
    bool schedule(int id, const QDateTime &when, const QString &title, const QString &body) override;
};

StartupServices defaultStartupServices(NuravoApplication *app, StartupResult &result,
                                       std::unique_ptr<NuravoApp> &window);

// The fixed start-up sequence over the given services; settings is built
// and loaded by its own row.
QList<StartupRow> startupPlan(const StartupServices &services, StartupResult &result);
