#pragma once

#include "local_notifications.h"

#include <QDBusConnection>
#include <QHash>

// Notifications through the session bus's org.freedesktop.Notifications
// service. Where no service answers, the first failure is logged and later
// ones are dropped quietly.
class FreedesktopNotificationPresenter : public NotificationPresenter {
    Q_OBJECT
  public:
    explicit FreedesktopNotificationPresenter(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                              QObject *parent = nullptr);

    bool present(const Notification &n, QString *error) override;
    void withdraw(int id) override;

  signals:
    void presented(int id); // the service has shown it

  private slots:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onClosed(uint serverId, uint reason);

  private:
    void logFailureOnce(const QString &why);

    QDBusConnection m_bus;
    bool m_failureLogged = false;
    QHash<int, uint> m_serverIds;      // our id -> the service's id
    QHash<uint, Notification> m_shown; // the service's id -> what it shows
};
