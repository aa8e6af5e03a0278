#include "freedesktop_presenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

Q_DECLARE_LOGGING_CATEGORY(lcNotif)

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;
} // namespace

FreedesktopNotificationPresenter::FreedesktopNotificationPresenter(const QDBusConnection &bus,
                                                                   QObject *parent)
    : NotificationPresenter(parent), m_bus(bus) {
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

void FreedesktopNotificationPresenter::logFailureOnce(const QString &why) {
    if (m_failureLogged)
        return;
    m_failureLogged = true;
    qCWarning(lcNotif).noquote() << "[notifications] no desktop notification service:" << why;
}

bool FreedesktopNotificationPresenter::present(const Notification &n, QString *error) {
    if (!m_bus.isConnected()) {
        logFailureOnce(QStringLiteral("no session bus"));
        if (error)
            *error = QStringLiteral("no session bus");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // "default" is the action a click on the notification's body invokes.
    const QStringList actions =
        n.payload.isEmpty() ? QStringList{} : QStringList{QStringLiteral("default"), QString()};
    call << QStringLiteral("Nuravo") << m_serverIds.value(n.id, 0u) << QStringLiteral("nuravo") << n.title
         << n.body << actions << QVariantMap{} << int(-1);
    // Asynchronous: a slow or missing service must not stall the UI.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, n](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            logFailureOnce(reply.error().message());
            return;
        }
        m_serverIds.insert(n.id, reply.value());
        m_shown.insert(reply.value(), n);
        emit presented(n.id);
    });
    return true;
}

void FreedesktopNotificationPresenter::withdraw(int id) {
    const auto it = m_serverIds.constFind(id);
    if (it == m_serverIds.constEnd() || !m_bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << it.value();
    m_bus.call(call, QDBus::NoBlock);
    m_shown.remove(it.value());
    m_serverIds.erase(it);
}

void FreedesktopNotificationPresenter::onActionInvoked(uint serverId, const QString &) {
    const auto it = m_shown.constFind(serverId);
    if (it != m_shown.constEnd())
        emit activated(it->id, it->payload);
}

void FreedesktopNotificationPresenter::onClosed(uint serverId, uint) {
    const auto it = m_shown.find(serverId);
    if (it == m_shown.end())
        return;
    // The service reports the action before the close.
    if (m_serverIds.value(it->id) == serverId)
        m_serverIds.remove(it->id);
    m_shown.erase(it);
}
