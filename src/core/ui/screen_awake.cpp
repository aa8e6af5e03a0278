#include "core/ui/screen_awake.h"

#include <QLoggingCategory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <qcoro/qcorodbus.h>
#endif

Q_LOGGING_CATEGORY(lcAwake, "nuravo.awake")

QSet<QString> ScreenAwake::_owners;
QList<bool> ScreenAwake::_chain;
bool ScreenAwake::_running = false;
std::function<QCoro::Task<>(bool)> ScreenAwake::apply = &ScreenAwake::platformToggle;

void ScreenAwake::acquire(const QString &owner) {
    _owners.insert(owner);
    _apply();
}

void ScreenAwake::release(const QString &owner) {
    _owners.remove(owner);
    _apply();
}

void ScreenAwake::_apply() {
    _chain.append(!_owners.isEmpty());
    if (!_running)
        drain(); // runs on its own; the coroutine frame outlives the task object
}

QCoro::Task<> ScreenAwake::drain() {
    _running = true;
    while (!_chain.isEmpty()) {
        const bool on = _chain.takeFirst();
        try {
            if (apply)
                co_await apply(on);
        } catch (const std::exception &e) {
            qCWarning(lcAwake) << "[wakelock] switch failed:" << e.what();
        } catch (...) {
            qCWarning(lcAwake) << "[wakelock] switch failed";
        }
    }
    _running = false;
}

#ifdef Q_OS_WIN
QCoro::Task<> ScreenAwake::platformToggle(bool on) {
    SetThreadExecutionState(on ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
    co_return;
}
#else
QCoro::Task<> ScreenAwake::platformToggle(bool on) {
    static bool held = false;
    static uint cookie = 0;
    static bool warned = false;
    auto warnOnce = [](const QString &why) {
        if (!warned)
            qCInfo(lcAwake) << "[wakelock] screen-saver inhibit unavailable, going on without it:" << why;
        warned = true;
    };
    if (on == held)
        co_return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        warnOnce(QStringLiteral("no session bus"));
        co_return;
    }
    QDBusMessage msg = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"),
        on ? QStringLiteral("Inhibit") : QStringLiteral("UnInhibit"));
    if (on)
        msg << QStringLiteral("Nuravo") << QStringLiteral("Reading the Quran");
    else
        msg << cookie;
    const QDBusMessage reply = co_await bus.asyncCall(msg, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        warnOnce(reply.errorMessage());
        co_return;
    }
    held = on;
    if (on)
        cookie = reply.arguments().value(0).toUInt();
}
#endif
