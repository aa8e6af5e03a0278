#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <functional>

// Now and the local zone. Every rule that depends on the time reads the
// application clock (or a clock it was given), so tests move time instead of
// sleeping.
struct Clock {
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    QTimeZone zone = QTimeZone::systemTimeZone();

    QDateTime localNow() const { return now().toTimeZone(zone); }
    QDate today() const { return localNow().date(); }

    // The one clock of the application.
    static const Clock &app();
    // Tests, and nothing else; resetApp() returns to the system's clock.
    static void setApp(const Clock &clock);
    static void resetApp();
};
