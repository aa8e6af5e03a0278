#include "core/app/startup_runner.h"

#include "core/app/crash_sink_registry.h"

#include <QLoggingCategory>
#include <QTimer>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

Q_LOGGING_CATEGORY(lcStartup, "nuravo.startup")

namespace {
// Who finished first: the step or the guard.
class Race : public QObject {
    Q_OBJECT
  public:
    bool settled = false;
    bool timedOut = false;
    std::optional<QString> error;
    void settle() {
        if (settled)
            return;
        settled = true;
        emit done();
    }
  signals:
    void done();
};

QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (const QString &s) {
        return s;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<> runStep(std::shared_ptr<Race> race, StartupStep step) {
    try {
        co_await step();
    } catch (...) {
        if (!race->settled)
            race->error = errorText(std::current_exception());
    }
    race->settle();
}

QCoro::Task<> runGuard(std::shared_ptr<Race> race, StartupRunner::Sleeper sleeper,
                       std::chrono::milliseconds guard) {
    co_await sleeper(guard);
    if (!race->settled) {
        race->timedOut = true;
        race->settle();
    }
}

QCoro::Task<> timerSleep(std::chrono::milliseconds d) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    timer.start(d);
    co_await timer;
}

QCoro::Task<> invoke(StartupStep step) {
    co_await step();
}

QCoro::Task<> guarded(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportCrash(errorText(std::current_exception()), {}, QStringLiteral("async"));
    }
}
} // namespace

StartupRow StartupRow::awaited(const QString &label, StartupStep step) {
    return {Mode::Awaited, label, {{label, std::move(step)}}, {}};
}
StartupRow StartupRow::parallel(QList<std::pair<QString, StartupStep>> steps) {
    return {Mode::Parallel, {}, std::move(steps), {}};
}
StartupRow StartupRow::atOnce(const QString &name, std::function<void()> call) {
    return {Mode::AtOnce, name, {}, std::move(call)};
}
StartupRow StartupRow::notAwaited(const QString &name, StartupStep step) {
    return {Mode::NotAwaited, name, {{name, std::move(step)}}, {}};
}

StartupRunner::StartupRunner(std::chrono::milliseconds guard, Sleeper sleeper, LogSink log, QObject *parent)
    : QObject(parent), m_guard(guard), m_sleeper(sleeper ? std::move(sleeper) : Sleeper(timerSleep)),
      m_log(std::move(log)) {}

void StartupRunner::log(const QString &line) {
    if (m_log)
        m_log(line);
    else
        qCWarning(lcStartup).noquote() << line;
}

QCoro::Task<> StartupRunner::boot(const QString &label, StartupStep step) {
    m_trace << label;
    const QString quoted = QLatin1Char('"') + label + QLatin1Char('"');
    if (!step) {
        log(QStringLiteral("[startup] %1 skipped — not available in this build").arg(quoted));
        co_return;
    }
    auto race = std::make_shared<Race>();
    runStep(race, std::move(step)); // keeps running on its own after a time-out
    if (!race->settled) {
        runGuard(race, m_sleeper, m_guard);
        if (!race->settled)
            co_await qCoro(race.get(), &Race::done);
    }
    if (race->timedOut)
        log(QStringLiteral("[startup] %1 timed out — continuing without it").arg(quoted));
    else if (race->error)
        log(QStringLiteral("[startup] %1 failed: %2 — continuing").arg(quoted, *race->error));
}

QCoro::Task<> StartupRunner::run(QList<StartupRow> rows) {
    for (auto &row : rows) {
        // Back to the event loop between rows: the splash plays on while
        // start-up runs, and no two steps fall in one of its frames.
        if (&row != &rows.first())
            co_await timerSleep(std::chrono::milliseconds(0));
        switch (row.mode) {
        case StartupRow::Mode::Awaited:
            co_await boot(row.name, row.steps.first().second);
            break;
        case StartupRow::Mode::Parallel: {
            std::vector<QCoro::Task<>> running;
            for (auto &[label, step] : row.steps)
                running.push_back(boot(label, step));
            for (auto &t : running)
                co_await t;
            break;
        }
        case StartupRow::Mode::AtOnce:
            m_trace << row.name;
            if (row.call)
                runGuarded(row.call);
            break;
        case StartupRow::Mode::NotAwaited:
            m_trace << row.name;
            if (row.steps.first().second)
                detach(invoke(row.steps.first().second));
            break;
        }
    }
}

void StartupRunner::detach(QCoro::Task<> task) {
    guarded(std::move(task));
}

void StartupRunner::runGuarded(const std::function<void()> &fn) {
    try {
        fn();
    } catch (...) {
        reportCrash(errorText(std::current_exception()), {}, QStringLiteral("async"));
    }
}

#include "startup_runner.moc"
