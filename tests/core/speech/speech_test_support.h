#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QThread>
#include <functional>

// Runs the event loop until the condition holds or the time is up.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

template <typename T> bool spinFor(const QFuture<T> &f, int timeoutMs = 30000) {
    return spinUntil([&] { return f.isFinished(); }, timeoutMs);
}
