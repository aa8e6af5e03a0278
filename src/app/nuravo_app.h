#pragma once

#include "core/app/app_lifecycle.h"
#include "core/theme/app_theme.h"

#include <QMainWindow>
#include <QPointer>
#include <QTranslator>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class AppSettings;
class RootNavigator;
class SyncLifecycle;

// The root of the view tree: provides the settings, the session, the sync
// service and the reading progress to every screen, follows the settings
// live for theme, theme mode, language and text scale, owns the root
// navigator (splash first) and observes the application lifecycle.
class NuravoApp : public QMainWindow {
    Q_OBJECT
  public:
    NuravoApp(AppSettings *settings, QObject *auth, SyncLifecycle *sync, QWidget *parent = nullptr);
    // The window as start-up opens it, before any service: the splash plays
    // (held before its fade-out) until attach() hands the three objects over.
    explicit NuravoApp(QWidget *parent = nullptr);
    ~NuravoApp() override;

    void attach(AppSettings *settings, QObject *auth, SyncLifecycle *sync);
    bool isAttached() const { return m_settings; }

    AppScope *scope() const { return m_scope; }
    RootNavigator *navigator() const { return m_navigator; }
    AppLifecycle &lifecycle() { return *m_lifecycle; }

    // The screen that follows the splash: the home prepared while the splash
    // plays when the choice is still the home, else a new screen.
    QWidget *nextAfterSplash() const;

    // Whether the platform is in dark mode (the "follow the system" theme).
    static std::function<bool()> platformIsDark;
    // The system's locale, used while no interface language is stored.
    static std::function<QLocale()> systemLocale;

    bool isDarkNow() const;
    QLocale effectiveLocale() const;

  protected:
    void changeEvent(QEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void showEvent(QShowEvent *e) override;

  private:
    void applySettings();
    void crossFadeFromSnapshot(int ms);
    void prepareHome();
    void schedulePrepareHome();
    void warmPreparedHome();
    void warmNext(QList<QPointer<QWidget>> parts);

    AppSettings *m_settings = nullptr;
    AppScope *m_scope = nullptr;
    RootNavigator *m_navigator = nullptr;
    std::unique_ptr<AppLifecycle> m_lifecycle;
    bool m_quitting = false;
    bool m_wasActive = false;
    std::optional<bool> m_appliedDark;
    QTranslator m_qtTranslator;
    QString m_qtTranslationLang;
    QString m_appliedAppearance;
    // Built, laid out and drawn off screen while the splash plays.
    mutable QPointer<QWidget> m_preparedHome;
    bool m_prepareScheduled = false;
};
