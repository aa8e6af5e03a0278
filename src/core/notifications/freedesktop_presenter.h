#pragma once

#include "core/notifications/local_notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <optional>

// Notifications through the session bus's org.freedesktop.Notifications
// service. A refusal (or no service) reaches the caller; the first one is
// also logged. Bodies are escaped unless the service says it shows them as
// plain text.
class FreedesktopNotificationPresenter : public NotificationPresenter {
    Q_OBJECT
  public:
    // desktopEntry: the menu entry's id, which also names the installed icon;
    // it lets the desktop group the notifications under the application.
    explicit FreedesktopNotificationPresenter(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                              const QString &desktopEntry = QString(),
                                              QObject *parent = nullptr);

    void present(const Notification &n, Done done) override;
    // The body as sent to a service that reads markup (or may).
    static QString escapeBody(const QString &body);
    void withdraw(int id) override;

  signals:
    void presented(int id); // the service has shown it

  private slots:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onClosed(uint serverId, uint reason);

  private:
    void logFailureOnce(const QString &why);
    void notify(const Notification &n, Done done);

    QDBusConnection m_bus;
    QString m_desktopEntry;
    bool m_failureLogged = false;
    std::optional<bool> m_bodyMarkup;  // asked once; unknown counts as markup
    QHash<int, uint> m_serverIds;      // our id -> the service's id
    QHash<uint, Notification> m_shown; // the service's id -> what it shows
};
