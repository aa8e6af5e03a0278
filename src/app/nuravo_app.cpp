#include "app/nuravo_app.h"

#include "app/settings_reading_prefs.h"
#include "core/auth/auth_service.h"
#include "core/auth/login_gate.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/ui/screen_awake.h"
#include "features/account/sign_in_required_dialog.h"
#include "features/desktop/desktop_shell.h"
#include "features/onboarding/language_gate_screen.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/onboarding/splash_screen.h"
#include "features/shell/home_screen.h"
#include "widgets/app_scope.h"
#include "widgets/kit_style.h"
#include "widgets/live_text.h"
#include "widgets/root_navigator.h"
#include "widgets/wheel_guard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWindow>

namespace {
// The palette the platform gave before ours replaced it.
bool platformPaletteIsDark() {
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

// Sign-in where an action needs it: the account screens' question and form.
QCoro::Task<bool> signInThroughDialogs(AuthService *auth, QWidget *context, QString reason) {
    DialogLoginPrompter prompter(context);
    co_return co_await requireLogin(*auth, prompter, reason);
}
} // namespace

std::function<bool()> NuravoApp::platformIsDark = platformPaletteIsDark;
std::function<QLocale()> NuravoApp::systemLocale = [] { return QLocale::system(); };

NuravoApp::NuravoApp(AppSettings *settings, QObject *auth, SyncLifecycle *sync, QWidget *parent)
    : NuravoApp(parent) {
    attach(settings, auth, sync);
}

NuravoApp::NuravoApp(QWidget *parent) : QMainWindow(parent) {
    platformPaletteIsDark(); // remember the platform's own brightness first
    setObjectName(QStringLiteral("nuravoApp"));
    setWindowTitle(QStringLiteral("Nuravo App"));
    m_navigator = new RootNavigator(this);
    setCentralWidget(m_navigator);
    // The splash needs nothing of the services: it plays while they load.
    auto *splash = new SplashScreen([this] { return nextAfterSplash(); });
    splash->setHeld(true);
    m_navigator->push(splash);
}

void NuravoApp::attach(AppSettings *settings, QObject *auth, SyncLifecycle *sync) {
    if (m_settings)
        return;
    m_settings = settings;
    QApplication::setStyle(new Kit::KitStyle);
    WheelGuard::install();

    m_scope = new AppScope(settings, this);
    // The mushaf follows the reading settings (tajweed, scale, the paper) from its first paint on.
    ReadingPrefs::install(new SettingsReadingPrefs(*settings, m_scope, this));
    m_scope->setAuth(auth);
    if (auto *session = qobject_cast<AuthService *>(auth))
        m_scope->setLoginGate([session](QWidget *context, QString reason) {
            return signInThroughDialogs(session, context, std::move(reason));
        });
    m_scope->setSync(sync);
    m_scope->setHomeBuilder([this] { return new HomeScreen(m_scope); });
    // Quitting from the window is quitting from the tray: the icon goes too.
    m_scope->setQuitHandler([] { DesktopTray::instance().trigger(QStringLiteral("quit")); });
    m_scope->attachTo(this);
    auto *quit = new QAction(this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, [this] { m_scope->quit(); });
    addAction(quit);

    m_lifecycle = std::make_unique<AppLifecycle>(sync, [] { ScreenAwake::_apply(); });
    // The window may have been activated by the launch before this.
    m_wasActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        switch (state) {
        case Qt::ApplicationActive:
            // The first activation is the launch itself, which start-up already synced.
            if (m_wasActive)
                m_lifecycle->onStateChanged(LifecycleState::Resumed);
            m_wasActive = true;
            break;
        case Qt::ApplicationInactive:
            m_lifecycle->onStateChanged(LifecycleState::Inactive);
            break;
        case Qt::ApplicationHidden:
            m_lifecycle->onStateChanged(LifecycleState::Hidden);
            break;
        case Qt::ApplicationSuspended:
            m_lifecycle->onStateChanged(LifecycleState::Paused);
            break;
        }
    });

    // Quitting (the tray's quit entry) runs no sync step.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });

    applySettings();
    connect(settings, &AppSettings::changed, this, &NuravoApp::applySettings);
    if (auto *splash = qobject_cast<SplashScreen *>(m_navigator->top()))
        splash->setHeld(false);
    if (isVisible())
        schedulePrepareHome();
}

NuravoApp::~NuravoApp() {
    // Screens closing with the window still write settings (the reader its
    // last read ayah); the half-destroyed window must not restyle itself.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    delete m_preparedHome; // a splash that never ended
}

namespace {
// The home is prepared this long after the splash first shows (its first
// frames stay smooth) and drawn once this long before the splash ends.
constexpr int kPrepareAfterMs = 150;
constexpr int kFirstWarmAfterMs = 300;
constexpr int kWarmBeforeEndMs = 350;
} // namespace

QWidget *NuravoApp::nextAfterSplash() const {
    QPointer<QWidget> prepared = std::exchange(m_preparedHome, nullptr);
    if (!m_settings->appLanguageChosen() || !m_settings->onboardingDone()) {
        if (prepared)
            prepared->deleteLater();
        return m_settings->appLanguageChosen() ? static_cast<QWidget *>(new OnboardingScreen)
                                               : new LanguageGateScreen;
    }
    if (prepared) {
        // Back on screen: the navigator takes it in as its child.
        prepared->hide();
        prepared->setAttribute(Qt::WA_DontShowOnScreen, false);
        prepared->setUpdatesEnabled(true);
        return prepared;
    }
    return m_scope->buildHome();
}

void NuravoApp::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    if (m_settings)
        schedulePrepareHome();
}

void NuravoApp::schedulePrepareHome() {
    if (m_prepareScheduled)
        return;
    m_prepareScheduled = true;
    QTimer::singleShot(kPrepareAfterMs, this, &NuravoApp::prepareHome);
}

void NuravoApp::prepareHome() {
    // Only a returning user's home is worth it; the first-run screens are light.
    auto *splash = qobject_cast<SplashScreen *>(m_navigator->top());
    if (m_preparedHome || !splash || splash->navigated() || !m_settings->appLanguageChosen() ||
        !m_settings->onboardingDone())
        return;
    QWidget *home = m_scope->buildHome();
    home->setAttribute(Qt::WA_DontShowOnScreen);
    home->resize(m_navigator->size());
    // Never painted through its own window: the warm-up below draws it in
    // parts, one turn of the event loop each, so the splash keeps its frames.
    home->setUpdatesEnabled(false);
    home->show(); // polished and laid out at the window's size, never mapped
    m_preparedHome = home;
    // Once early (the page asks for its font and glyph images), once just
    // before the splash ends (the page is drawn from them into its cache).
    QTimer::singleShot(kFirstWarmAfterMs, this, &NuravoApp::warmPreparedHome);
    const int left = SplashScreen::kDurationMs - splash->controller()->currentTime();
    QTimer::singleShot(std::max(kFirstWarmAfterMs + 100, left - kWarmBeforeEndMs), this,
                       &NuravoApp::warmPreparedHome);
}

namespace {
// The parts of a screen drawn one at a time: a widget covering much of it is
// opened up into its children, so no single part is most of the screen.
void warmParts(QWidget *w, qreal minArea, QList<QPointer<QWidget>> &out) {
    const QList<QWidget *> children = w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    const qreal area = qreal(w->width()) * w->height();
    bool opened = false;
    if (area > minArea)
        for (QWidget *c : children)
            if (c->isVisible() && qreal(c->width()) * c->height() > area * 0.3) {
                opened = true;
                break;
            }
    if (!opened) {
        out << w;
        return;
    }
    for (QWidget *c : children)
        if (c->isVisible() && !c->size().isEmpty())
            warmParts(c, minArea, out);
}
} // namespace

void NuravoApp::warmPreparedHome() {
    if (!m_preparedHome)
        return;
    QList<QPointer<QWidget>> parts;
    warmParts(m_preparedHome, qreal(m_preparedHome->width()) * m_preparedHome->height() * 0.2, parts);
    warmNext(parts);
}

void NuravoApp::warmNext(QList<QPointer<QWidget>> parts) {
    // Drawing it fills the page caches, so the first frame after the splash
    // only copies the page.
    QPointer<QWidget> home = m_preparedHome;
    while (!parts.isEmpty() && !parts.first())
        parts.removeFirst();
    if (!home || parts.isEmpty() || !home->testAttribute(Qt::WA_DontShowOnScreen))
        return;
    QWidget *part = parts.takeFirst();
    const qreal dpr = devicePixelRatioF();
    QPixmap scratch(part->size() * dpr);
    scratch.setDevicePixelRatio(dpr);
    home->setUpdatesEnabled(true); // render() draws nothing of a widget with updates off
    part->render(&scratch);
    home->setUpdatesEnabled(false);
    if (!parts.isEmpty())
        QTimer::singleShot(0, this, [this, parts] { warmNext(parts); });
}

bool NuravoApp::isDarkNow() const {
    switch (m_settings->themeMode()) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::Light:
        return false;
    case ThemeMode::System:
        return platformIsDark && platformIsDark();
    }
    return false;
}

QLocale NuravoApp::effectiveLocale() const {
    if (const auto locale = m_settings->appLocale())
        return *locale;
    // Arabic first, then English: a system language outside the two falls
    // back to Arabic.
    const QLocale system = systemLocale ? systemLocale() : QLocale::system();
    return system.language() == QLocale::English ? QLocale(QStringLiteral("en"))
                                                 : QLocale(QStringLiteral("ar"));
}

void NuravoApp::applySettings() {
    const QLocale locale = effectiveLocale();
    const bool arabic = l10n::isArabic(locale);
    // Most settings changes (last read position, recitation speed...) leave
    // the look alone; restyling the whole application for them would be waste.
    const QString appearance = QStringLiteral("%1|%2|%3|%4|%5")
                                   .arg(locale.name())
                                   .arg(isDarkNow())
                                   .arg(m_settings->designPrimaryValue().value_or(0))
                                   .arg(m_settings->designAccentValue().value_or(0))
                                   .arg(m_settings->designFontScale());
    if (appearance == m_appliedAppearance)
        return;
    m_appliedAppearance = appearance;
    const bool languageChanged = !l10n::currentLocale() || l10n::currentLocale()->name() != locale.name();
    l10n::setCurrentLocale(locale);
    QLocale::setDefault(locale);
    QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);

    // The framework's own texts (standard dialogs, context menus) in the
    // interface language, when its translations are installed.
    const QString qtLang = arabic ? QStringLiteral("ar") : QStringLiteral("en");
    if (qtLang != m_qtTranslationLang) {
        m_qtTranslationLang = qtLang;
        QApplication::removeTranslator(&m_qtTranslator);
        if (m_qtTranslator.load(QStringLiteral("qtbase_") + qtLang,
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&m_qtTranslator);
    }

    const bool dark = isDarkNow();
    if (m_appliedDark && *m_appliedDark != dark && isVisible())
        crossFadeFromSnapshot(200);
    m_appliedDark = dark;
    const ThemeData theme = dark ? AppTheme::dark(m_settings->designAccent(), m_settings->designPrimary())
                                 : AppTheme::light(m_settings->designAccent(), m_settings->designPrimary());
    // The platform gives no text scale of its own on the desktop.
    const double textScale = 1.0 * m_settings->designFontScale();
    // Every open screen follows in place: the scope first (what widgets read
    // while they repaint), then the application's look, then the texts.
    m_scope->setAppearance(theme, textScale, false);
    Kit::applyAppearance(theme, textScale);
    if (languageChanged)
        Live::retranslateAll();
    m_scope->notifyAppearanceChanged();
}

void NuravoApp::crossFadeFromSnapshot(int ms) {
    // The old look fades out over the new one.
    auto *shot = new QLabel(this);
    shot->setPixmap(grab());
    shot->setGeometry(rect());
    shot->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *effect = new QGraphicsOpacityEffect(shot);
    shot->setGraphicsEffect(effect);
    shot->show();
    shot->raise();
    auto *anim = new QPropertyAnimation(effect, "opacity", shot);
    anim->setDuration(ms);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    connect(anim, &QPropertyAnimation::finished, shot, &QObject::deleteLater);
    anim->start();
}

void NuravoApp::changeEvent(QEvent *e) {
    if (e->type() == QEvent::WindowStateChange && isMinimized() && m_lifecycle)
        m_lifecycle->onStateChanged(LifecycleState::Hidden);
    QMainWindow::changeEvent(e);
}

void NuravoApp::hideEvent(QHideEvent *e) {
    // Hidden to the tray counts as the application going to the background.
    if (!e->spontaneous() && !m_quitting && m_lifecycle)
        m_lifecycle->onStateChanged(LifecycleState::Hidden);
    QMainWindow::hideEvent(e);
}
