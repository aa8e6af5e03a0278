#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>

// Time and timers of voice follow, replaceable so tests move time instead of
// waiting. Timers run on the UI event loop and die with their context object.
class VoiceClock {
  public:
    virtual ~VoiceClock() = default;
    virtual qint64 nowMs() const = 0;
    // Calls `fire` after `ms` (every `ms` when repeating) while `context`
    // lives; the answer is an id for cancelTimer, never 0.
    virtual int startTimer(int ms, bool repeating, QObject *context, std::function<void()> fire) = 0;
    // Unknown or finished ids are ignored.
    virtual void cancelTimer(int id) = 0;

    // Wall clock and QTimer.
    static VoiceClock &system();
};
