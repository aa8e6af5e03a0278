#include "app/startup.h"

#include "app/nuravo_app.h"
#include "app/nuravo_application.h"
#include "app_identity.h"
#include "audio/audio_ctrl.h"
#include "core/api/api_client.h"
#include "core/api/backend_address.h"
#include "core/app/crash_sink_registry.h"
#include "core/audio/audio_decode.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/community/contact_notifier.h"
#include "core/community/janazah_notifier.h"
#include "core/crash/crash_reporter.h"
#include "core/credits/credits.h"
#include "core/device/device_identity.h"
#include "core/hadith/hadith_favorites.h"
#include "core/khatma/khatma_plan.h"
#include "core/khatma/khatma_service.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "core/memorization/memorization_store.h"
#include "core/notifications/local_notifications.h"
#include "core/notifications/prayer_notifications.h"
#include "core/notifications/schedule_keeper.h"
#include "core/prayer/hijri_date.h"
#include "core/prayer/prayer_prefs.h"
#include "core/prayer/prayer_wiring.h"
#include "core/reading/reading_progress.h"
#include "core/recording/recording_store.h"
#include "core/reminders/reminders.h"
#include "core/settings/app_settings.h"
#include "core/sync/sync_service.h"
#include "core/voice/voice_aliases.h"
#include "features/desktop/desktop_shell.h"
#include "features/onboarding/splash_screen.h"
#include "features/shell/home_screen.h"
#include "preference_store.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "surafolio_facade.h"
#include "tafsir/tafsir_ctrl.h"
#include "widgets/display_fence.h"
#include "widgets/root_navigator.h"
#include "widgets/store_notice.h"

#include <QDate>
#include <QLocale>
#include <QLoggingCategory>
#include <mutex>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#ifndef Q_OS_WIN
#include "core/notifications/freedesktop_presenter.h"
#include <QDBusConnection>
#endif

Q_LOGGING_CATEGORY(lcStartupWiring, "nuravo.startup.wiring")

namespace {
QCoro::Task<> loadSettings(StartupResult *result) {
    result->settings = std::make_unique<AppSettings>();
    result->settings->load();
    co_return;
}

// Whether a backend is set (build setting or api_base_url); said once in the
// log when none is, since every backend step is then skipped.
bool backendConfigured() {
    const bool configured = BackendAddress::isConfigured(PreferenceStore::instance());
    static std::once_flag told;
    if (!configured)
        std::call_once(told,
                       [] {
                           qCInfo(lcStartupWiring)
                               << "[startup] no backend configured: the backend steps and sync are skipped";
                       });
    return configured;
}

StartupStep needsBackend(StartupStep step) {
    if (!step)
        return step;
    return [step = std::move(step)]() -> QCoro::Task<> {
        if (backendConfigured())
            co_await step();
    };
}

// Wraps a synchronous call as a step.
StartupStep syncStep(std::function<void()> fn) {
    return [fn = std::move(fn)]() -> QCoro::Task<> {
        fn();
        co_return;
    };
}
} // namespace

bool LocalKhatmaScheduler::schedule(int id, const QDateTime &when, const QString &title,
                                    const QString &body) {
    return LocalNotifications::instance().schedule(Notification{id, title, body, {}, when});
}

void LocalKhatmaScheduler::cancel(int id) {
    LocalNotifications::instance().cancel(id);
}

StartupResult::StartupResult() = default;
StartupResult::~StartupResult() = default;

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
    StartupServices s;
    s.crashReporterInit = [] {
        setCrashSink(&CrashReporter::instance());
        return CrashReporter::instance().init();
    };
    // Qt carries the formatting data of every locale; touching it once
    // loads what the first screens need.
    // The window itself is made by the root view; the tray comes first so
    // that closing the window hides it there.
    // The window opens here with the splash, before every other service:
    // the splash plays while they load behind it, and the root view takes
    // the window over at the end. The step ends once the splash is on screen.
    s.setupDesktopWindow = [&window]() -> QCoro::Task<> {
        window = std::make_unique<NuravoApp>();
        setupDesktopWindow(window.get());
        if (auto *splash = qobject_cast<SplashScreen *>(window->navigator()->top()))
            co_await qCoro(splash, &SplashScreen::firstFramePainted, std::chrono::milliseconds(500));
        // And once the display server has taken that frame: the tray, set up
        // next, asks the server for its tray selection, a round trip that
        // would otherwise wait on the UI thread behind the whole first frame.
        DisplayFence fence;
        fence.arm();
        for (int polls = 0; polls < 100 && fence.pending(); ++polls) {
            auto later = QCoro::sleepFor(std::chrono::milliseconds(5));
            co_await later;
        }
    };
    s.desktopTraySetup = syncStep([] { DesktopTray::instance().setup(); });
    s.dateFormatting =
        syncStep([] { QLocale(QLocale::Arabic).toString(QDate::currentDate(), QLocale::LongFormat); });
    s.chainErrorHandlers = [] {
        NuravoApplication::chainErrorHandlers();
        CrashReporter::instance().installTerminateHandler();
    };
    s.surafolioInit = [] { return Surafolio::init([] { return TafsirCtrl::instance().initTafsir(); }); };
    // The About page names each downloaded tafsir or translation edition
    // with its publisher, source and version, as the source's terms ask.
    credits::setDownloadedProvider([] {
        QList<credits::Entry> out;
        TafsirCtrl &ctrl = TafsirCtrl::instance();
        const auto &items = ctrl.tafsirAndTranslationItems();
        for (int i = 0; i < items.size(); ++i) {
            const auto edition = ctrl.editionInfo(i);
            if (!edition)
                continue;
            credits::Entry e;
            e.id = QStringLiteral("edition-") + edition->key;
            e.whatAr = items[i].name;
            e.whatEn = items[i].name;
            e.source = edition->title.isEmpty() ? edition->host
                                                : edition->title + QStringLiteral(" — ") + edition->host;
            e.version = edition->versionText(); // also when the source publishes none
            e.licence = QStringLiteral("QuranEnc.com's terms: no modification, addition or deletion; the "
                                       "publisher and the source named; the version given; updated to the "
                                       "latest version");
            e.copyright = edition->title.isEmpty() ? edition->host : edition->title;
            out << e;
        }
        return out;
    });
    // The mushaf opens in the display mode it was left in; the first start in
    // the single scrollable mode.
    s.singleScrollableAndWordAudio = [] {
        Surafolio::quranCtrl().restoreDisplayMode(QuranDisplayMode::singleScrollable);
        Surafolio::initWordAudio();
    };
    // The repeat-ayah setting, read each time an ayah playlist starts.
    AudioCtrl::loopModeResolver = [&result]() -> std::optional<MpvPlayer::LoopMode> {
        if (!result.settings)
            return std::nullopt;
        return result.settings->repeatAyah() ? MpvPlayer::LoopMode::one : MpvPlayer::LoopMode::off;
    };
    AppSettings::wordHighlightColorSink = [](quint32 argb) {
        Surafolio::wordHighlightColor = QColor::fromRgba(argb);
    };
    s.deviceIdentity = syncStep([] { DeviceIdentity::instance().load(); });
    s.authSession = [&result]() -> QCoro::Task<> {
        result.tokens = std::make_unique<KeychainTokenStore>();
        result.auth = std::make_unique<AuthService>(ApiClient::instance(), *result.tokens);
        result.auth->setDeviceSource([] {
            const DeviceIdentity &id = DeviceIdentity::instance();
            return AuthService::Device{id.deviceId().value_or(QString()), id.deviceLabel()};
        });
        co_await result.auth->load();
    };
    s.buildSyncService = [&result] {
        if (result.auth)
            result.sync = std::make_unique<SyncService>(*result.auth);
    };
    // The stores' reload hooks, in their fixed order; each store adds its line.
    s.registerReloadHooks = [](AppSettings &settings) {
        auto &hooks = SyncService::reloadHooks();
        hooks.append([&settings]() -> QCoro::Task<> {
            settings.load();
            co_return;
        });
        hooks.append(syncStep([] { MemorizationStore::instance().reloadFromSync(); }));
        hooks.append(syncStep([] { DifficultAyahsStore::instance().reloadFromSync(); }));
        hooks.append(syncStep([] { ReadingProgress::instance().load(); }));
        hooks.append(syncStep([] { HadithFavorites::instance().reloadFromSync(); }));
        hooks.append(syncStep([] { PrayerPrefs::instance().reloadFromSync(); }));
        hooks.append(syncStep([] { KhatmaPlan::instance().reloadFromSync(); }));
        hooks.append(syncStep([] { RecordingStore::instance().reloadFromSync(); }));
        hooks.append(syncStep([] { TrackerReminders::instance().load(); }));
        hooks.append(syncStep([] { ShortAyahReminders::instance().load(); }));
        hooks.append(syncStep([] { ReadingReminders::instance().load(); }));
    };
    s.wireSessionCleared = [&result] {
        if (result.auth && result.sync)
            result.auth->onSessionCleared = [sync = result.sync.get()] { sync->forgetSyncState(); };
    };
    s.recordings = syncStep([&result] {
        // A deleted recording's decoded copy goes with it.
        RecordingStore::evictDecoded = [](const QString &path) {
            AudioDecodeNative::instance().evictFor(path);
        };
        // Decodings an earlier build kept among the documents are known by the listed files.
        AudioDecodeNative::instance().setListedSources([] {
            QStringList paths;
            for (const Recording &r : RecordingStore::instance().items())
                paths << r.filePath;
            return paths;
        });
        RecordingStore::instance().load();
        // Another account signing in sees its own takes only, at once.
        if (result.auth)
            QObject::connect(result.auth.get(), &AuthService::changed, &RecordingStore::instance(),
                             [] { RecordingStore::instance().followAccount(); });
    });
    s.memorization = syncStep([] { MemorizationStore::instance().load(); });
    s.readingProgress = syncStep([] { ReadingProgress::instance().load(); });
    s.hadithFavorites = syncStep([] { HadithFavorites::instance().load(); });
    s.prayerPrefs = syncStep([] { PrayerPrefs::instance().load(); });
    // The calendar names its months in Arabic unless a caller asks for another language.
    s.hijriArabic = [] { setHijriLanguage(QStringLiteral("ar")); };
    s.prayerNotifications = syncStep([app] {
#ifdef Q_OS_WIN
        LocalNotifications::instance().setPresenter(
            new TrayNotificationPresenter(DesktopTray::instance().icon(), app));
#else
        LocalNotifications::instance().setPresenter(new FreedesktopNotificationPresenter(
            QDBusConnection::sessionBus(), QString::fromLatin1(AppIdentity::kDesktopId), app));
#endif
        DesktopAzanService::instance().setChoiceSource(
            [] { return azanChoiceFrom(PrayerPrefs::instance()); });
        PrayerScheduler::setInstance(new PrayerScheduler(prayerSchedulerHooks(PrayerPrefs::instance())));
        PrayerNotifications::instance().init();
        // One-shot schedules run out in a tray-resident process: re-arm them
        // at local midnight and after a resume.
        auto *keeper = new ScheduleKeeper(
            [] {
                if (PrayerScheduler *scheduler = PrayerScheduler::instance())
                    StartupRunner::detach(scheduler->rearm());
                ReadingReminders::instance().rescheduleAll();
                TrackerReminders::instance().rescheduleAll();
                ShortAyahReminders::instance().rescheduleAll();
                KhatmaPlan::instance()._reschedule();
            },
            app);
        keeper->watchSleepSignal();
        keeper->start();
    });
    s.rescheduleFromCache = [] { return PrayerScheduler::instance()->rescheduleFromCache(); };
    s.readingReminders = syncStep([] { ReadingReminders::instance().load(); });
    s.trackerReminders = syncStep([] { TrackerReminders::instance().load(); });
    s.shortAyahReminders = syncStep([] { ShortAyahReminders::instance().load(); });
    s.khatmaPlan = syncStep([] {
        KhatmaPlan::instance().setScheduler(std::make_shared<LocalKhatmaScheduler>());
        KhatmaPlan::instance().load();
    });
    s.rescheduleReadingReminders = syncStep([] { ReadingReminders::instance().rescheduleAll(); });
    s.rescheduleTrackerReminders = syncStep([] { TrackerReminders::instance().rescheduleAll(); });
    s.rescheduleKhatma = syncStep([] { KhatmaPlan::instance()._reschedule(); });
    s.shortAyahLaunchCheck = syncStep([] { ShortAyahReminders::instance().checkLaunch(); });
    s.rescheduleShortAyah = syncStep([] { ShortAyahReminders::instance().rescheduleAll(); });
    s.khatmaCheck = [&result] {
        result.khatmaNotifier = std::make_unique<KhatmaNotifier>(
            [](int id, const QString &title, const QString &body) -> QCoro::Task<QString> {
                const ShowResult r =
                    co_await LocalNotifications::instance().showAndWait({id, title, body, {}, {}});
                co_return r.ok ? QString() : r.error;
            });
        return result.khatmaNotifier->checkOnOpen();
    };
    s.voiceAliases = syncStep([] {
        VoiceAliases::instance().setDeviceId(
            [] { return DeviceIdentity::instance().deviceId().value_or(QString()); });
        VoiceAliases::instance().load();
    });
    s.refreshVoiceAliases = [] { return VoiceAliases::instance().refreshFromServer(); };
    s.uploadLearnedAliases = [] { return VoiceAliases::instance().uploadLearned(); };
    // The support-reply check runs only for a signed-in user.
    s.contactCheck = [&result]() -> QCoro::Task<> {
        if (!result.auth)
            co_return;
        ContactNotifier::instance().bindApi(&result.auth->api());
        if (!result.auth->isLoggedIn())
            co_return;
        auto check = ContactNotifier::instance().checkOnOpen();
        co_await std::move(check);
    };
    // Funeral notices are announced to everyone, signed in or not.
    s.janazahCheck = [&result]() -> QCoro::Task<> {
        if (result.auth)
            JanazahNotifier::instance().bindApi(&result.auth->api());
        auto check = JanazahNotifier::instance().checkOnOpen();
        co_await std::move(check);
    };
    s.syncService = [&result]() -> SyncLifecycle * {
        return backendConfigured() ? result.sync.get() : nullptr;
    };
    for (StartupStep *step :
         {&s.refreshVoiceAliases, &s.uploadLearnedAliases, &s.janazahCheck, &s.contactCheck, &s.khatmaCheck})
        *step = needsBackend(std::move(*step));
    s.runRootView = [&window, &result](AppSettings &settings, SyncLifecycle *sync) {
        if (!window) { // the desktop window step did not run
            window = std::make_unique<NuravoApp>();
            setupDesktopWindow(window.get());
        }
        window->attach(&settings, result.auth.get(), sync);
        // Stores that cannot save, or were moved aside as damaged, are told once.
        StoreNotice::watch(window.get(), {&PreferenceStore::instance(), &PreferenceStore::boxInstance()});
        // Closing it hides it to the tray.
        DesktopTray::instance().attachWindow(window.get());
        // A short-ayah target opens the reader once a home screen exists;
        // until then it stays waiting (the home hands it over after its first frame).
        ShortAyahReminders::instance().setNavigator([](int surah, int ayah) {
            if (!HomeScreen::openAyahFromReminder(surah, ayah))
                return false;
            DesktopTray::instance().trigger(QStringLiteral("show"));
            return true;
        });
    };
    return s;
}
