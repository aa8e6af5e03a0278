#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

// Keeps the screen awake while any owner wants it. Each caller uses a tag
// of its own (unique per screen instance). Switches reach the platform one
// at a time, in the order they were asked for, each with the decision taken
// when it was asked; a failing switch never blocks the next one.
class ScreenAwake {
public:
    static void acquire(const QString &owner);
    static void release(const QString &owner); // an unknown tag is ignored
    // Re-applies the wake lock from the current owners (on resume, on a tab change).
    static void _apply();

    static bool isHeld() { return !_owners.isEmpty(); }
    // True while switches are still on their way to the platform.
    static bool busy() { return _running; }

    // Switches the platform's wake lock; replaceable (tests, other platforms).
    static std::function<QCoro::Task<>(bool on)> apply;
    // The platform toggle: the desktop's screen-saver inhibit service.
    static QCoro::Task<> platformToggle(bool on);

private:
    static QCoro::Task<> drain();

    static QSet<QString> _owners;
    static QList<bool> _chain; // decisions not yet handed to the platform
    static bool _running;
};
