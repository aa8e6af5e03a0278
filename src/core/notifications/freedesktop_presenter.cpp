#include "core/notifications/freedesktop_presenter.h"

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
                                                                   const QString &desktopEntry,
                                                                   QObject *parent)
    : NotificationPresenter(parent), m_bus(bus), m_desktopEntry(desktopEntry) {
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

QString FreedesktopNotificationPresenter::escapeBody(const QString &body) {
    // Notification servers that read body markup take a small XML subset.
    QString out;
    out.reserve(body.size());
    for (const QChar c : body) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

void FreedesktopNotificationPresenter::present(const Notification &n, Done done) {
    if (!m_bus.isConnected()) {
        logFailureOnce(QStringLiteral("no session bus"));
        if (done)
            done({false, QStringLiteral("no session bus")});
        return;
    }
    if (m_bodyMarkup) {
        notify(n, std::move(done));
        return;
    }
    // First ask whether the service reads markup in bodies.
    QDBusMessage caps =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(caps, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, n, done](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (!m_bodyMarkup)
            m_bodyMarkup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        notify(n, done);
    });
}

void FreedesktopNotificationPresenter::notify(const Notification &n, Done done) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // "default" is the action a click on the notification's body invokes.
    const QStringList actions =
        n.payload.isEmpty() ? QStringList{} : QStringList{QStringLiteral("default"), QString()};
    const QString body = m_bodyMarkup.value_or(true) ? escapeBody(n.body) : n.body;
    QVariantMap hints;
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    call << QStringLiteral("Nuravo") << m_serverIds.value(n.id, 0u) << m_desktopEntry << n.title << body
         << actions << hints << int(-1);
    // Asynchronous: a slow or missing service must not stall the UI.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, n, done](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            const QString why =
                reply.error().message().isEmpty() ? reply.error().name() : reply.error().message();
            logFailureOnce(why);
            if (done)
                done({false, why});
            return;
        }
        m_serverIds.insert(n.id, reply.value());
        m_shown.insert(reply.value(), n);
        emit presented(n.id);
        if (done)
            done({true, {}});
    });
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
