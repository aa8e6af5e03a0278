#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <functional>

class QObject;

// Now, the local zone and timers. Every rule that depends on the time reads
// the application clock (or a clock it was given), so tests move time instead
// of sleeping.
struct Clock {
    using StartTimer =
        std::function<int(int ms, bool repeating, QObject *context, std::function<void()> fire)>;

    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    QTimeZone zone = QTimeZone::systemTimeZone();
    // Calls `fire` after `ms` (every `ms` when repeating) while `context`
    // lives, on the UI event loop; the answer is an id for cancelTimer, never 0.
    StartTimer startTimer = systemStartTimer;
    // Unknown or finished ids are ignored.
    std::function<void(int id)> cancelTimer = systemCancelTimer;

    QDateTime localNow() const { return now().toTimeZone(zone); }
    QDate today() const { return localNow().date(); }
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // QTimer underneath.
    static int systemStartTimer(int ms, bool repeating, QObject *context, std::function<void()> fire);
    static void systemCancelTimer(int id);

    // The one clock of the application.
    static const Clock &app();
    // Tests, and nothing else; resetApp() returns to the system's clock.
    static void setApp(const Clock &clock);
    static void resetApp();
};
