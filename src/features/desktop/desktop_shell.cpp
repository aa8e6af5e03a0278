#include "features/desktop/desktop_shell.h"

#include "core/app/startup_runner.h"
#include "core/l10n/l10n.h"
#include "preference_store.h"
#include "widgets/modal_overlay.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <optional>

Q_LOGGING_CATEGORY(lcDesktop, "nuravo.desktop")

namespace {
// Forwards the window's geometry changes to the persister.
class WindowWatcher : public QObject {
  public:
    WindowWatcher(QWidget *window, WindowStatePersister *persister)
        : QObject(window), m_persister(persister) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange:
            m_persister->windowChanged();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    WindowStatePersister *m_persister;
};

// Runs a step again whenever the window is told of a language change.
class LanguageWatcher : public QObject {
  public:
    LanguageWatcher(QWidget *window, std::function<void()> step) : QObject(window), m_step(std::move(step)) {
        window->installEventFilter(this);
        m_step();
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::LanguageChange)
            m_step();
        return false;
    }

  private:
    std::function<void()> m_step;
};

// Fits the window's frame, title bar included, into its screen once the
// window manager has framed it, then leaves: a window the user moves or
// resizes afterwards keeps what they chose. Until the frame is known only
// the inner bounds could be fitted, and a window fitted so has its title bar
// above the screen.
class FrameFit : public QObject {
  public:
    // `wanted`: the size of a window opened without a stored position, which
    // is centred; with one, the window moves in only as far as it must.
    FrameFit(QWidget *window, std::optional<QSize> wanted)
        : QObject(window), m_window(window), m_wanted(wanted) {
        window->installEventFilter(this);
        // The frame's margins come as a property of the window, with no
        // event for the widget when the window manager frames the window
        // where it already was: they are looked at until they come.
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &FrameFit::fit);
        poll->start(kPollMs);
        // A window manager frames a window within moments of mapping it, or
        // never; a move the user makes long after is theirs.
        QTimer::singleShot(kWaitMs, this, &QObject::deleteLater);
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            fit();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    static constexpr int kWaitMs = 10000;
    static constexpr int kPollMs = 50;

    void fit() {
        QWindow *handle = m_window->windowHandle();
        if (!handle || !m_window->isVisible())
            return;
        // A maximised window is the window manager's to place.
        if (m_window->isMaximized() || m_window->isFullScreen())
            return;
        const QMargins frame = handle->frameMargins();
        if (frame.isNull())
            return; // not framed yet, or no window manager to frame it
        QScreen *screen = m_window->screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        if (!available.contains(m_window->frameGeometry()))
            m_window->setGeometry(m_wanted ? firstWindowBounds(*m_wanted, available, frame)
                                           : fitFrameInside(m_window->geometry(), available, frame));
        m_window->removeEventFilter(this);
        for (QTimer *poll : findChildren<QTimer *>())
            poll->stop();
        deleteLater();
    }

    QWidget *m_window;
    std::optional<QSize> m_wanted;
};
} // namespace

QString TrayMenuEntry::label() const {
    return l10n::tr(labelAr, labelEn);
}

QString desktopTitle() {
    return l10n::tr(DesktopWindow::title(), QStringLiteral("Nuravo"));
}

WindowStatePersister *setupDesktopWindow(QWidget *window, PreferenceStore *store) {
    const WindowPlacement p = storedWindowPlacement(store);

    window->setMinimumSize(DesktopWindow::kMinimumWidth, DesktopWindow::kMinimumHeight);
    QPointer<QWidget> titled(window);
    new LanguageWatcher(window, [titled] {
        if (titled)
            titled->setWindowTitle(desktopTitle());
    });
    if (p.position) {
        // The stored bounds are the inner area (geometry()); move() would
        // place the frame there and the window would creep down by its
        // title bar on every start.
        // A position from a screen that is gone comes back onto the nearest one.
        QList<QRect> screens;
        for (QScreen *screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        window->setGeometry(placeOnScreens(QRect(p.position->toPoint(), p.size.toSize()), screens));
        new FrameFit(window, std::nullopt);
    } else if (QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        // The first window fits the screen with its frame. The frame is known
        // once the window manager has framed the window: the window is fitted
        // again then.
        const QSize wanted = p.size.toSize();
        const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
        window->setGeometry(firstWindowBounds(wanted, screen->availableGeometry(), frame));
        new FrameFit(window, wanted);
    } else {
        window->resize(p.size.toSize());
    }
    if (p.maximized)
        window->showMaximized();
    else
        window->show();
    window->raise();
    window->activateWindow();

    QPointer<QWidget> guard(window);
    auto *persister = new WindowStatePersister(
        [guard]() -> std::optional<WindowStatePersister::Snapshot> {
            if (!guard)
                return std::nullopt;
            return WindowStatePersister::Snapshot{guard->geometry(), guard->isMaximized()};
        },
        store, window);
    new WindowWatcher(window, persister);
    return persister;
}

QList<TrayMenuEntry> desktopTrayMenu() {
    return {{QStringLiteral("show"), QStringLiteral("فتح نورافو"), QStringLiteral("Open Nuravo")},
            {QStringLiteral("hide"), QStringLiteral("إخفاء إلى الشريط"), QStringLiteral("Hide to the tray")},
            {{}, {}, {}},
            {QStringLiteral("quit"), QStringLiteral("خروج"), QStringLiteral("Quit")}};
}

DesktopTray::DesktopTray(QObject *parent) : QObject(parent) {
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    quitApplication = [] { QCoreApplication::quit(); };
    showMessage = [this](const QString &title, const QString &body) {
        if (m_icon)
            m_icon->showMessage(title, body, QApplication::windowIcon());
    };
}

DesktopTray::~DesktopTray() = default;

DesktopTray &DesktopTray::instance() {
    static DesktopTray *tray = new DesktopTray(qApp);
    return *tray;
}

void DesktopTray::setup(QWidget *window) {
    if (m_setUp)
        return;
    m_setUp = true;

    // The application's icon (the icon theme's or the built-in one); the
    // style's only when there is none.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    if (!trayAvailable()) {
        qCDebug(lcDesktop) << "[tray] no system tray; closing the window ends the application";
        attachWindow(window ? window : m_window.data());
        return;
    }
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_menu = std::make_unique<QMenu>();
    for (const TrayMenuEntry &e : desktopTrayMenu()) {
        if (e.key.isEmpty()) {
            m_menu->addSeparator();
            continue;
        }
        QAction *a = m_menu->addAction(e.label());
        a->setObjectName(e.key);
        connect(a, &QAction::triggered, this, [this, key = e.key] { trigger(key); });
    }
    m_icon->setContextMenu(m_menu.get());
    m_icon->setToolTip(desktopTitle());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // The context menu opens on its own for the right button.
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            showWindow();
    });
    m_icon->show();
    m_trayReady = true;
    attachWindow(window ? window : m_window.data());
}

void DesktopTray::nameEntries() {
    if (!m_menu)
        return;
    for (const TrayMenuEntry &e : desktopTrayMenu())
        if (QAction *a = e.key.isEmpty() ? nullptr : m_menu->findChild<QAction *>(e.key))
            a->setText(e.label());
    if (m_icon)
        m_icon->setToolTip(desktopTitle());
}

void DesktopTray::attachWindow(QWidget *window) {
    const bool again = m_window == window;
    if (m_window && !again)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    if (!again)
        new LanguageWatcher(window, [tray = QPointer<DesktopTray>(this)] {
            if (tray)
                tray->nameEntries();
        });
    // Without a tray the filter only asks before the first close.
    window->installEventFilter(this);
    if (!m_trayReady)
        return;
    m_intercepting = true;
    // Hidden to the tray, the last window must not end the application.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void DesktopTray::onWindowClose() {
    if (m_window)
        m_window->hide();
}

void DesktopTray::trigger(const QString &key) {
    if (key == QLatin1String("show"))
        showWindow();
    else if (key == QLatin1String("hide"))
        onWindowClose();
    else if (key == QLatin1String("quit"))
        quit();
}

void DesktopTray::showWindow() {
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void DesktopTray::quit() {
    m_closingForGood = true;
    if (m_window)
        m_window->removeEventFilter(this);
    m_intercepting = false;
    m_trayReady = false;
    if (m_icon)
        m_icon->hide();
    m_icon.reset();
    if (m_window)
        m_window->close();
    quitApplication();
}

bool DesktopTray::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    if (m_intercepting) {
        event->ignore();
        onWindowClose();
        showCloseHintOnce();
        return true;
    }
    // No tray: the first close tells what closing ends, and asks.
    if (!m_trayReady && !m_closingForGood && (m_asking || !DesktopWindow::noTrayNoticeShown(m_store))) {
        event->ignore();
        if (!m_asking)
            StartupRunner::detach(askBeforeClosing());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString DesktopTray::noTrayNoticeTitle() {
    return l10n::tr(QStringLiteral("إغلاق نورافو"), QStringLiteral("Closing Nuravo"));
}

QString DesktopTray::noTrayNoticeText() {
    return l10n::tr(
        QStringLiteral("لا يوجد شريط نظام في سطح المكتب هذا، فإغلاق النافذة يُنهي نورافو، ولن يُرفع الأذان ولا "
                       "تصل التذكيرات حتى تفتحه من جديد.\n\n"
                       "لتبقى تعمل: فعّل «التشغيل عند بدء النظام» في الإعدادات، أو استخدم سطح مكتب فيه شريط "
                       "نظام."),
        QStringLiteral("This desktop has no system tray, so closing the window quits Nuravo. The azan and "
                       "reminders stay silent until you open it again.\n\n"
                       "To keep them, turn on “Launch at startup” in Settings, or use a desktop with a "
                       "system tray."));
}

QCoro::Task<> DesktopTray::askBeforeClosing() {
    QPointer<QWidget> window = m_window;
    QPointer<DesktopTray> self(this);
    m_asking = true;
    ModalOverlay *alert = makeConfirm(window, noTrayNoticeTitle(), noTrayNoticeText(),
                                      l10n::tr(QStringLiteral("خروج"), QStringLiteral("Quit")));
    alert->setObjectName(QStringLiteral("noTrayCloseNotice"));
    // Told once, whatever the answer.
    DesktopWindow::setNoTrayNoticeShown(m_store);
    const bool quitting = co_await alert->exec();
    if (!self)
        co_return;
    m_asking = false;
    if (quitting && window) {
        m_closingForGood = true;
        window->close();
    }
}

void DesktopTray::showCloseHintOnce() {
    if (DesktopWindow::closeHintShown(m_store))
        return;
    const QString title =
        l10n::tr(QStringLiteral("نورافو ما زال يعمل"), QStringLiteral("Nuravo is still running"));
    const QString body =
        l10n::tr(QStringLiteral("أُغلقت النافذة وبقي التطبيق في شريط النظام ليُذكّرك بالصلاة. "
                                "للخروج اختر «خروج» من قائمة أيقونته."),
                 QStringLiteral("The window is closed; the app stays in the system tray for prayer "
                                "reminders. To quit, choose Quit in its icon's menu."));
    if (showMessage)
        showMessage(title, body);
    DesktopWindow::setCloseHintShown(m_store);
}

TrayNotificationPresenter::TrayNotificationPresenter(QSystemTrayIcon *icon, QObject *parent)
    : NotificationPresenter(parent), m_icon(icon) {
    if (m_icon)
        connect(m_icon, &QSystemTrayIcon::messageClicked, this,
                [this] { emit activated(m_last.id, m_last.payload); });
}

void TrayNotificationPresenter::present(const Notification &n, Done done) {
    if (!m_icon || !m_icon->isVisible()) {
        if (done)
            done({false, QStringLiteral("no tray icon")});
        return;
    }
    // A balloon tells only that the last one was clicked; it shows plain text.
    m_last = n;
    m_icon->showMessage(n.title, n.body, QSystemTrayIcon::NoIcon);
    if (done)
        done({true, {}});
}
