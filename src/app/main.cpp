#include "app/command_line.h"
#include "app/feature_tables.h"
#include "app/nuravo_app.h"
#include "app/nuravo_application.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "app_identity.h"
#include "audio/mpv_player.h"
#include "core/app/install_layout.h"
#include "core/app/private_files.h"
#include "core/desktop/startup_launch.h"
#include "core/notifications/desktop_azan.h"
#include "core/settings/app_settings.h"
#include "features/desktop/desktop_shell.h"
#include "features/onboarding/splash_screen.h"
#include "features/reader/mushaf_page.h"
#include "quran/presentation/widgets/quran_page.h"
#include "service/asset_bundle.h"
#include "service/idle_release.h"
#include "surafolio_facade.h"
#include "widgets/display_fence.h"
#include "widgets/root_navigator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QLibrary>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QSslSocket>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// Developer aid for the launch benchmark: prints the time from process
// start to the window's first paint and quits.
class FirstPaintProbe : public QObject {
  public:
    // "mushaf" waits for the first painted mushaf page instead of any paint.
    FirstPaintProbe(const QElapsedTimer &clock, bool mushaf) : m_clock(clock), m_mushaf(mushaf) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (m_trace)
            trace(watched, event);
        if (m_splash)
            watchSplash(watched, event);
        // The splash's end, so the wait after it can be told apart.
        if (m_exit && m_mushaf && event->type() == QEvent::Hide && !m_splashGone &&
            watched->inherits("SplashScreen")) {
            m_splashGone = true;
            QTextStream(stdout) << "splash-end-ms " << sinceLaunch() << Qt::endl;
        }
        if (m_exit && !m_splash && event->type() == QEvent::Paint && !m_done && !m_frameDue &&
            onScreen(watched) && (!m_mushaf || watched->inherits("surafolio::PageBuild"))) {
            // A page counts once it has drawn its text, not its progress
            // ring or bare paper; the frame counts once the display has it.
            QPointer<QObject> painted(watched);
            m_frameDue = true;
            QMetaObject::invokeMethod(
                this,
                [this, painted] {
                    m_frameDue = false;
                    const auto *page = qobject_cast<const surafolio::PageCanvasBase *>(painted.data());
                    if (!painted || m_done || (m_mushaf && (!page || page->contentPaints() == 0)))
                        return;
                    m_done = true;
                    whenOnScreen([this] {
                        QTextStream(stdout) << (m_mushaf ? "first-mushaf-paint-ms " : "first-paint-ms ")
                                            << sinceLaunch() << Qt::endl;
                        if (!m_stay)
                            endProbe();
                    });
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    // "splash": the splash's first frame, counted from the moment the
    // launcher started the process (NURAVO_LAUNCH_T0_NS, monotonic clock),
    // and the longest time the main thread handled no event while the
    // splash played (its animation asks for a frame every few ms); quits
    // when the splash goes.
    void watchSplash(QObject *watched, QEvent *event) {
        const qint64 now = m_clock.elapsed();
        const bool isSplash = watched->inherits("SplashScreen");
        if (m_splashShownAt >= 0)
            m_longestStall = std::max(m_longestStall, now - m_lastEvent);
        m_lastEvent = now;
        if (isSplash && event->type() == QEvent::Paint && m_splashShownAt < 0 && onScreen(watched)) {
            m_splashShownAt = now;
            // After the paint event the frame goes to the display server.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    whenOnScreen([this] {
                        QTextStream(stdout) << "splash-first-frame-ms " << sinceLaunch() << Qt::endl;
                    });
                },
                Qt::QueuedConnection);
        }
        if (isSplash && event->type() == QEvent::Hide && m_splashShownAt >= 0 && !m_splashGone) {
            m_splashGone = true;
            QTextStream(stdout) << "splash-longest-stall-ms " << m_longestStall << Qt::endl;
            endProbe();
        }
    }

    // Ends the run as the measurement is taken: quit() would ask the
    // windows first, and a window that hides to the tray or tells what a
    // close does refuses, so the process would never end.
    static void endProbe() {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }

    // Calls done once the display server has taken every frame sent so far
    // (at once where it cannot be asked): a frame painted is not yet a
    // frame on screen, and a full window takes the server a while to copy.
    // Polled every millisecond: the UI thread goes on handling events.
    void whenOnScreen(std::function<void()> done) {
        auto fence = std::make_shared<DisplayFence>();
        fence->arm();
        auto *poll = new QTimer(this);
        poll->setTimerType(Qt::PreciseTimer);
        const auto check = [poll, fence, done = std::move(done)] {
            if (fence->pending())
                return;
            poll->stop();
            poll->deleteLater();
            done();
        };
        connect(poll, &QTimer::timeout, this, check);
        poll->start(1);
        check();
    }

    // Milliseconds since the launcher started the process when it said when
    // (NURAVO_LAUNCH_T0_NS), else since main began.
    double sinceLaunch() const {
        const qint64 t0 = qEnvironmentVariable("NURAVO_LAUNCH_T0_NS").toLongLong();
        return t0 > 0 ? double(QDeadlineTimer::current().deadlineNSecs() - t0) / 1e6
                      : m_clock.nsecsElapsed() / 1e6;
    }

    // Screens prepared off screen are drawn too; those paints are not seen.
    static bool onScreen(QObject *watched) {
        return watched->isWidgetType() &&
               !static_cast<QWidget *>(watched)->window()->testAttribute(Qt::WA_DontShowOnScreen);
    }

    // NURAVO_LAUNCH_TRACE: when the screens of the launch are first shown
    // and painted, and how long event handling stalls, on stderr.
    void trace(QObject *watched, QEvent *event) {
        static const char *const kScreens[] = {"SplashScreen",        "HomeScreen",
                                               "DesktopShell",        "QuranReaderScreen",
                                               "MushafPage",          "surafolio::SurafolioScreen",
                                               "surafolio::PageBuild"};
        const QEvent::Type type = event->type();
        const qint64 now = m_clock.elapsed();
        if (m_lastEventMs >= 0 && now - m_lastEventMs > 50)
            QTextStream(stderr) << "launch " << now << " ms: " << now - m_lastEventMs
                                << " ms without events\n";
        m_lastEventMs = now;
        if (!watched->isWidgetType() || (type != QEvent::Show && type != QEvent::Paint))
            return;
        for (const char *name : kScreens) {
            if (!watched->inherits(name))
                continue;
            const QString key = QLatin1String(name) +
                                (type == QEvent::Show ? QLatin1String(" shown") : QLatin1String(" painted")) +
                                (onScreen(watched) ? QString() : QStringLiteral(" off screen"));
            if (!m_seen.contains(key)) {
                m_seen.insert(key);
                QTextStream(stderr) << "launch " << now << " ms: " << key << "\n";
            }
            break;
        }
    }

    const QElapsedTimer &m_clock;
    bool m_mushaf = false;
    bool m_done = false;
    bool m_splashGone = false;
    bool m_frameDue = false; // a paint is being looked at
    bool m_exit = qEnvironmentVariableIsSet("NURAVO_EXIT_AFTER_FIRST_PAINT");
    // "mushaf-stay": report the first mushaf page and go on running (the
    // reading benchmark turns pages from there).
    bool m_stay = qEnvironmentVariable("NURAVO_EXIT_AFTER_FIRST_PAINT") == QLatin1String("mushaf-stay");
    bool m_trace = qEnvironmentVariableIsSet("NURAVO_LAUNCH_TRACE");
    bool m_splash = qEnvironmentVariable("NURAVO_EXIT_AFTER_FIRST_PAINT") == QLatin1String("splash");
    qint64 m_splashShownAt = -1, m_lastEvent = 0, m_longestStall = 0;
    qint64 m_lastEventMs = -1;
    QSet<QString> m_seen;
};

QCoro::Task<> runStartup(StartupRunner &runner, QList<StartupRow> rows) {
    co_await runner.run(std::move(rows));
}

// The mushaf's text, layout and first page load while the splash plays.
QCoro::Task<> initThenPreload(StartupStep init) {
    co_await init();
    MushafPage::preload();
}
// The installed icon theme's icon, else the one built into the program,
// for the window and the tray. The theme lookup reads the theme's index
// files on the UI thread, tens of milliseconds: it waits until the splash
// has handed over and the next screen has faded in; the built-in icon,
// set before the window opened, stands in until then.
void iconAfterSplash(RootNavigator *navigator, const QString &desktopId, const QString &builtInIcon) {
    const auto apply = [desktopId, builtInIcon] {
        const QIcon icon = QIcon::fromTheme(desktopId, QIcon(builtInIcon));
        NuravoApplication::setWindowIcon(icon);
        if (QSystemTrayIcon *tray = DesktopTray::instance().icon())
            tray->setIcon(icon);
    };
    if (!navigator || !qobject_cast<SplashScreen *>(navigator->top())) {
        apply();
        return;
    }
    QObject::connect(
        navigator, &RootNavigator::screenChanged, navigator,
        [navigator, apply] { QTimer::singleShot(SplashScreen::kFadeMs + 100, navigator, apply); },
        Qt::SingleShotConnection);
}
QCoro::Task<> openThenIcon(StartupStep open, const std::unique_ptr<NuravoApp> &window, QString desktopId,
                           QString builtInIcon) {
    co_await open();
    iconAfterSplash(window ? window->navigator() : nullptr, desktopId, builtInIcon);
}
} // namespace

namespace {
// Help and version are answered before any window system is touched, so they
// work without a display.
int answerCommandLine(const CommandLine &cmd) {
#ifdef Q_OS_WIN
    // A windowed program has no console of its own; use the caller's.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
    const QByteArray text = cmd.output.toLocal8Bit();
    std::fputs(text.constData(), cmd.action == CommandLine::Action::Error ? stderr : stdout);
    return cmd.exitCode;
}
} // namespace

int main(int argc, char **argv) {
    QElapsedTimer clock;
    clock.start();
    useCompactHeap();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString version = QString::fromLatin1(AppIdentity::kVersion);
    const CommandLine cmd = parseCommandLine(arguments, version);
    if (cmd.action != CommandLine::Action::Run)
        return answerCommandLine(cmd);

    // Debug lines are for developers: QT_LOGGING_RULES turns them on.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    NuravoApplication app(argc, argv);
    NuravoApplication::setOrganizationName(QStringLiteral("Nuravo"));
    NuravoApplication::setApplicationName(QStringLiteral("Nuravo"));
    NuravoApplication::setApplicationVersion(version);
    // Settings, the session, recordings and journals are the user's alone.
    PrivateFiles::restrictToOwner(PrivateFiles::applicationFolders());
    // Ties the windows to the menu entry (the Wayland app id; X11 matches the
    // entry's StartupWMClass to the application name).
    const QString desktopId = QString::fromLatin1(AppIdentity::kDesktopId);
    NuravoApplication::setDesktopFileName(desktopId);
    const QString builtInIcon = QStringLiteral(":/icons/nuravo.svg");
    // Given to the window as it is made (changed once the window shows, it
    // would send the server a second large property while the splash plays)
    // and to the tray, set up next.
    NuravoApplication::setWindowIcon(QIcon(builtInIcon));
    // The TLS backend and its libraries load on a worker while the splash
    // plays, not in the first request of a start-up step. Not on the global
    // pool: the splash's frames split their fills over it and wait for them.
    (void)QtConcurrent::run(Surafolio::workPool(), [] { QSslSocket::supportsSsl(); });
    // So are the network reachability plugins, which the mushaf's start asks
    // for: opened there they held the splash for tens of milliseconds.
    (void)QtConcurrent::run(Surafolio::workPool(), [] {
        const QDir dir(QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath))
                           .filePath(QStringLiteral("networkinformation")));
        for (const QFileInfo &plugin : dir.entryInfoList(QDir::Files))
            if (QLibrary::isLibrary(plugin.filePath()))
                QLibrary(plugin.filePath()).load(); // stays loaded for the application's own load
    });
    if (InstallLayout::isInstalled())
        StartupLaunch::instance().setIconName(desktopId);
    else
        StartupLaunch::instance().setIconSource(builtInIcon);
    // Data files from the installation, or from the sources in a build tree.
    if (const QString data = InstallLayout::dataDir(); !data.isEmpty()) {
        AssetBundle::setRoots({data});
        AzanNative::setAssetsRoot(QDir(data).filePath(QStringLiteral("assets")));
    }

    // A second start hands over to the running copy, which shows its window.
    SingleInstance instance;
    if (!instance.claim())
        return 0;
    QObject::connect(&instance, &SingleInstance::activationRequested, &app,
                     [] { DesktopTray::instance().trigger(QStringLiteral("show")); });
    FeatureTables::installAll();
    // A reader who stops for a while gets the memory of pages read back.
    surafolio::IdleRelease::watch();

    FirstPaintProbe probe(
        clock, qEnvironmentVariable("NURAVO_EXIT_AFTER_FIRST_PAINT").startsWith(QLatin1String("mushaf")));
    if (qEnvironmentVariableIsSet("NURAVO_EXIT_AFTER_FIRST_PAINT") ||
        qEnvironmentVariableIsSet("NURAVO_LAUNCH_TRACE"))
        app.installEventFilter(&probe);

    StartupResult result;
    std::unique_ptr<NuravoApp> window;
    StartupRunner runner;
    StartupServices services = defaultStartupServices(&app, result, window);
    services.surafolioInit = [init = services.surafolioInit] { return initThenPreload(init); };
    services.setupDesktopWindow = [open = services.setupDesktopWindow, &window, desktopId, builtInIcon] {
        return openThenIcon(open, window, desktopId, builtInIcon);
    };
    // The guarded zone: whatever escapes the sequence goes to the crash sink.
    StartupRunner::detach(runStartup(runner, startupPlan(services, result)));
    const int code = app.exec();
    // libmpv is opened in the background when the user heads for audio; a
    // quit while that runs must not end the program under the loader.
    MpvPlayer::finishPreload();
    window.reset();
    // Work still running on the pool (a picture drawn with the application's
    // fonts) must end while the application is whole.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
