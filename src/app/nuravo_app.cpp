#include "nuravo_app.h"

#include "app_scope.h"
#include "app_settings.h"
#include "home_screen.h"
#include "l10n.h"
#include "language_gate_screen.h"
#include "onboarding_screen.h"
#include "root_navigator.h"
#include "screen_awake.h"
#include "splash_screen.h"

#include <QApplication>
#include <QEvent>
#include <QHideEvent>
#include <QGuiApplication>
#include <QStyleFactory>
#include <QWindow>

namespace {
// The palette the platform gave before ours replaced it.
bool platformPaletteIsDark() {
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}
} // namespace

std::function<bool()> NuravoApp::platformIsDark = platformPaletteIsDark;
std::function<QLocale()> NuravoApp::systemLocale = [] { return QLocale::system(); };

NuravoApp::NuravoApp(AppSettings *settings, QObject *auth, SyncLifecycle *sync, QWidget *parent)
    : QMainWindow(parent), m_settings(settings) {
    platformPaletteIsDark(); // remember the platform's own brightness first
    setObjectName(QStringLiteral("nuravoApp"));
    setWindowTitle(QStringLiteral("Nuravo App"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    m_scope = new AppScope(settings, this);
    m_scope->setAuth(auth);
    m_scope->setSync(sync);
    m_scope->setHomeBuilder([] { return new HomeScreen; });
    m_scope->attachTo(this);

    m_navigator = new RootNavigator(this);
    setCentralWidget(m_navigator);

    m_lifecycle = std::make_unique<AppLifecycle>(sync, [] { ScreenAwake::_apply(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        switch (state) {
        case Qt::ApplicationActive: m_lifecycle->onStateChanged(LifecycleState::Resumed); break;
        case Qt::ApplicationInactive: m_lifecycle->onStateChanged(LifecycleState::Inactive); break;
        case Qt::ApplicationHidden: m_lifecycle->onStateChanged(LifecycleState::Hidden); break;
        case Qt::ApplicationSuspended: m_lifecycle->onStateChanged(LifecycleState::Paused); break;
        }
    });

    // Quitting (the tray's quit entry) runs no sync step.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });

    applySettings();
    connect(settings, &AppSettings::changed, this, &NuravoApp::applySettings);
    m_navigator->push(new SplashScreen([this] { return nextAfterSplash(); }));
}

NuravoApp::~NuravoApp() = default;

QWidget *NuravoApp::nextAfterSplash() const {
    if (!m_settings->appLanguageChosen())
        return new LanguageGateScreen;
    if (m_settings->onboardingDone())
        return m_scope->buildHome();
    return new OnboardingScreen;
}

bool NuravoApp::isDarkNow() const {
    switch (m_settings->themeMode()) {
    case ThemeMode::Dark: return true;
    case ThemeMode::Light: return false;
    case ThemeMode::System: return platformIsDark && platformIsDark();
    }
    return false;
}

QLocale NuravoApp::effectiveLocale() const {
    if (const auto locale = m_settings->appLocale())
        return *locale;
    // Arabic first, then English: a system language outside the two falls
    // back to Arabic.
    const QLocale system = systemLocale ? systemLocale() : QLocale::system();
    return system.language() == QLocale::English ? QLocale(QStringLiteral("en")) : QLocale(QStringLiteral("ar"));
}

void NuravoApp::applySettings() {
    const QLocale locale = effectiveLocale();
    const bool arabic = l10n::isArabic(locale);
    l10n::setCurrentLocale(locale);
    QLocale::setDefault(locale);
    QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);

    const bool dark = isDarkNow();
    const ThemeData theme = dark ? AppTheme::dark(m_settings->designAccent(), m_settings->designPrimary())
                                 : AppTheme::light(m_settings->designAccent(), m_settings->designPrimary());
    // The platform gives no text scale of its own on the desktop.
    const double textScale = 1.0 * m_settings->designFontScale();
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(qRound(14 * textScale));
    QApplication::setFont(font);
    QApplication::setPalette(theme.palette());
    qApp->setStyleSheet(theme.styleSheet());
    m_scope->setAppearance(theme, textScale);
}

void NuravoApp::changeEvent(QEvent *e) {
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        m_lifecycle->onStateChanged(LifecycleState::Hidden);
    QMainWindow::changeEvent(e);
}

void NuravoApp::hideEvent(QHideEvent *e) {
    // Hidden to the tray counts as the application going to the background.
    if (!e->spontaneous() && !m_quitting)
        m_lifecycle->onStateChanged(LifecycleState::Hidden);
    QMainWindow::hideEvent(e);
}
