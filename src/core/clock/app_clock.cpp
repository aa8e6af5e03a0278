#include "core/clock/app_clock.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {
Clock &appClock() {
    static Clock clock;
    return clock;
}

int g_lastTimerId = 0;
QHash<int, QPointer<QTimer>> &timers() {
    static QHash<int, QPointer<QTimer>> all;
    return all;
}
} // namespace

int Clock::systemStartTimer(int ms, bool repeating, QObject *context, std::function<void()> fire) {
    const int id = ++g_lastTimerId;
    auto *timer = new QTimer(context);
    timer->setSingleShot(!repeating);
    timer->setInterval(ms);
    QObject::connect(timer, &QTimer::timeout, timer, [id, timer, repeating, fire = std::move(fire)] {
        if (!repeating) {
            timers().remove(id);
            timer->deleteLater();
        }
        fire();
    });
    timers().insert(id, timer);
    timer->start();
    return id;
}

void Clock::systemCancelTimer(int id) {
    if (QPointer<QTimer> timer = timers().take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

const Clock &Clock::app() {
    return appClock();
}

void Clock::setApp(const Clock &clock) {
    appClock() = clock;
}

void Clock::resetApp() {
    appClock() = Clock{};
}
