#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

// One asynchronous start-up step. An empty step stands for a service that
// is not part of this build yet: it is logged as skipped.
using StartupStep = std::function<QCoro::Task<>()>;

// One row of the start-up sequence.
struct StartupRow {
    enum class Mode {
        Awaited,    // one labelled step through the guard; the next row waits for it
        Parallel,   // labelled steps started in order, then awaited together
        AtOnce,     // an unlabelled synchronous call
        NotAwaited, // started and left to finish on its own
    };
    Mode mode;
    QString name; // label of a guarded step, or a name for the trace
    QList<std::pair<QString, StartupStep>> steps;
    std::function<void()> call;

    static StartupRow awaited(const QString &label, StartupStep step);
    static StartupRow parallel(QList<std::pair<QString, StartupStep>> steps);
    static StartupRow atOnce(const QString &name, std::function<void()> call);
    static StartupRow notAwaited(const QString &name, StartupStep step);
};

// Runs start-up rows. Every labelled step runs through boot(): it waits
// for the step at most the guard time, logs a time-out or failure under
// "[startup]" and always completes normally; a timed-out step keeps running.
class StartupRunner : public QObject {
    Q_OBJECT
public:
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    using LogSink = std::function<void(const QString &line)>;

    static constexpr std::chrono::milliseconds kGuard{12000};

    // The sleeper waits out the guard (a timer by default; tests pass a fake
    // clock), the log sink receives the "[startup]" lines.
    explicit StartupRunner(std::chrono::milliseconds guard = kGuard, Sleeper sleeper = {}, LogSink log = {},
                           QObject *parent = nullptr);

    QCoro::Task<> boot(const QString &label, StartupStep step);
    QCoro::Task<> run(QList<StartupRow> rows);

    // Starts a task without waiting; whatever it throws goes to the crash
    // sink with kind "async" (the guarded zone).
    static void detach(QCoro::Task<> task);
    static void runGuarded(const std::function<void()> &fn);

    // Names of the rows and labels in the order they were started.
    QStringList trace() const { return m_trace; }

private:
    void log(const QString &line);

    std::chrono::milliseconds m_guard;
    Sleeper m_sleeper;
    LogSink m_log;
    QStringList m_trace;
};
