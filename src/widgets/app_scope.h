#pragma once

#include "core/theme/app_theme.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class AppSettings;
struct ReadingBg;
class SyncLifecycle;
class QWidget;

// What the root view provides to every screen: the objects start-up built,
// the current theme and text scale. Screens find it through their parents
// (AppScope::of) and refresh on appearanceChanged().
class AppScope : public QObject {
    Q_OBJECT
  public:
    explicit AppScope(AppSettings *settings, QObject *parent = nullptr);

    AppSettings *settings() const { return m_settings; }
    SyncLifecycle *sync() const { return m_sync; }
    void setSync(SyncLifecycle *sync) { m_sync = sync; }
    // Session and reading progress are plain QObjects until their areas land.
    QObject *auth() const { return m_auth; }
    // Its changed() signal is told on as sessionChanged().
    void setAuth(QObject *auth);
    QObject *readingProgress() const { return m_readingProgress; }
    void setReadingProgress(QObject *progress) { m_readingProgress = progress; }
    // Offers sign-in with a reason where an action needs a session; true once
    // signed in. None (no session to sign in to): the action is refused.
    using LoginGate = std::function<QCoro::Task<bool>(QWidget *context, QString reason)>;
    const LoginGate &loginGate() const { return m_loginGate; }
    void setLoginGate(LoginGate gate) { m_loginGate = std::move(gate); }

    // Builds the home screen; the first-run flow ends there.
    void setHomeBuilder(std::function<QWidget *()> builder) { m_homeBuilder = std::move(builder); }
    QWidget *buildHome() const;

    // Ends the application as its quit entries do (the window's and the
    // tray's); without a handler, quits the event loop.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    void quit() const;

    const ThemeData &theme() const { return m_theme; }
    // The paper every mushaf view lies on: the reading background the user
    // chose (in these settings, else the scope's), else the theme's own.
    const ReadingBg &readingBg(const AppSettings *settings = nullptr) const;
    double textScale() const { return m_textScale; }
    // notify false: stored now, appearanceChanged() left to the caller (the
    // root view installs the look in between, see Kit::applyAppearance).
    void setAppearance(const ThemeData &theme, double textScale, bool notify = true);
    void notifyAppearanceChanged() { emit appearanceChanged(); }

    // Makes this scope visible to widget and everything below it.
    void attachTo(QWidget *widget);
    // The scope of the nearest ancestor that has one, else the last one created.
    static AppScope *of(const QWidget *widget);

  signals:
    void appearanceChanged();
    // The session changed: signed in, out, or its user read again. The data
    // of an account that signed in is in place by then, so a screen that
    // shows an account's own list reads it again here.
    void sessionChanged();

  private:
    AppSettings *m_settings;
    SyncLifecycle *m_sync = nullptr;
    QPointer<QObject> m_auth;
    QObject *m_readingProgress = nullptr;
    LoginGate m_loginGate;
    std::function<QWidget *()> m_homeBuilder;
    std::function<void()> m_quit;
    ThemeData m_theme;
    double m_textScale = 1.0;
};

// A font in logical pixels, scaled by the text scale of the widget's scope.
// New code uses Kit::font (kit_style.h) or Kit::setTextStyle.
QFont scaledFont(const QWidget *widget, double px, int weight = 400);
// The same as style-sheet text, for widgets that also carry a style sheet
// (a style sheet's font wins over setFont once the widget is polished). It
// keeps the scale of the moment: kit text styles follow a later change.
QString fontCss(const QWidget *widget, double px, int weight = 400);
// A fixed line height of factor × px, scaled the same way.
QString lineHeightCss(const QWidget *widget, double px, double factor);
