#include "core/notifications/schedule_keeper.h"

#ifndef Q_OS_WIN
#include <QDBusConnection>
#endif

ScheduleKeeper::ScheduleKeeper(std::function<void()> rearm, QObject *parent)
    : QObject(parent), m_rearm(std::move(rearm)) {
    m_elapsed.start();
    m_monotonic = [this] { return m_elapsed.elapsed(); };
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
}

void ScheduleKeeper::start() {
    mark();
    m_timer.start();
}

void ScheduleKeeper::mark() {
    m_lastWall = clock().now();
    m_lastDate = m_lastWall.toTimeZone(clock().zone).date();
    m_lastMono = m_monotonic();
}

bool ScheduleKeeper::check() {
    if (!m_lastWall.isValid()) {
        mark();
        return false;
    }
    const QDateTime now = clock().now();
    const qint64 wallStep = m_lastWall.msecsTo(now);
    const qint64 monoStep = m_monotonic() - m_lastMono;
    const bool newDay = now.toTimeZone(clock().zone).date() != m_lastDate;
    const bool jumped = std::abs(wallStep - monoStep) > kJumpToleranceMs;
    if (!newDay && !jumped) {
        m_lastWall = now;
        m_lastMono = m_monotonic();
        return false;
    }
    rearmNow();
    return true;
}

void ScheduleKeeper::rearmNow() {
    mark();
    if (m_rearm)
        m_rearm();
    emit rearmed();
}

bool ScheduleKeeper::watchSleepSignal() {
#ifndef Q_OS_WIN
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    return bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(onPrepareForSleep(bool)));
#else
    return false;
#endif
}

void ScheduleKeeper::onPrepareForSleep(bool sleeping) {
    if (!sleeping)
        rearmNow();
}
