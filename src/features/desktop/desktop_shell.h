#pragma once

#include "core/desktop/window_setup.h"
#include "core/notifications/local_notifications.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class PreferenceStore;
class QMenu;

// Sizes and places the window from the stored state, shows it and keeps
// saving its state. Answers the persister (owned by the window).
WindowStatePersister *setupDesktopWindow(QWidget *window, PreferenceStore *store = nullptr);

struct TrayMenuEntry {
    QString key; // empty: a separator
    QString labelAr;
    QString labelEn;
    // In the interface language.
    QString label() const;
};
QList<TrayMenuEntry> desktopTrayMenu();
// The window's title and the tray's tooltip in the interface language.
QString desktopTitle();

// The tray icon and its menu; while it exists, closing the window hides it.
class DesktopTray : public QObject {
    Q_OBJECT
  public:
    explicit DesktopTray(QObject *parent = nullptr);
    ~DesktopTray() override;

    static DesktopTray &instance();

    // Once; later calls do nothing. Without a usable tray, closing the window
    // is left alone and ends the application.
    void setup(QWidget *window = nullptr);
    // The window, when it is made after the tray.
    void attachWindow(QWidget *window);
    bool isSetUp() const { return m_setUp; }
    bool interceptsClose() const { return m_intercepting; }

    void onWindowClose();
    void trigger(const QString &key); // a menu entry chosen by its key
    QSystemTrayIcon *icon() const { return m_icon.get(); }
    QMenu *menu() const { return m_menu.get(); }

    // nullptr: the application's store.
    void setStore(PreferenceStore *store) { m_store = store; }

    // Tests replace these: whether the desktop has a tray, quitting, and a
    // tray message.
    std::function<bool()> trayAvailable;
    std::function<void()> quitApplication;
    std::function<void(const QString &title, const QString &body)> showMessage;

    // Without a tray, closing the window ends the application and with it
    // the azan and the reminders: the first close says so in the window and
    // asks; later closes end it at once.
    static QString noTrayNoticeTitle();
    static QString noTrayNoticeText();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // The menu's labels and the tooltip in the interface language.
    void nameEntries();
    void showWindow();
    void quit();
    void showCloseHintOnce();
    QCoro::Task<> askBeforeClosing();

    PreferenceStore *m_store = nullptr;
    bool m_setUp = false;
    bool m_intercepting = false;
    bool m_trayReady = false;
    bool m_asking = false;
    bool m_closingForGood = false;
    QPointer<QWidget> m_window;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};

// Notifications as tray balloons, where the desktop has no notification
// service of its own that we speak to (Windows).
class TrayNotificationPresenter : public NotificationPresenter {
    Q_OBJECT
  public:
    explicit TrayNotificationPresenter(QSystemTrayIcon *icon, QObject *parent = nullptr);
    void present(const Notification &n, Done done) override;

  private:
    QPointer<QSystemTrayIcon> m_icon;
    Notification m_last;
};
