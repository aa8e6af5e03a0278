#include "core/app/crash_sink_registry.h"
#include "core/app/startup_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <set>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
// A step that waits until the test opens the gate.
class Gate : public QObject {
    Q_OBJECT
  public:
    void open() { emit opened(); }
  signals:
    void opened();
};

QCoro::Task<> yieldOnce() {
    QTimer t;
    t.setSingleShot(true);
    t.start(0);
    co_await t;
}

// Runs the event loop until the condition holds (or a generous limit ends
// the wait). Which pass of the loop resumes a coroutine differs between
// event dispatchers and with load, so a single pass is never counted on.
template <typename Pred> void processUntil(Pred done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Virtual time for the guard: waits are queued and only fire when the
// event loop has nothing else to do, moving the clock instead of sleeping.
class FakeTime : public QObject {
    Q_OBJECT
  public:
    qint64 now = 0;
    QCoro::Task<> sleep(std::chrono::milliseconds d) {
        const qint64 due = now + d.count();
        const int id = ++lastId;
        pending.insert({due, id});
        while (true) {
            const int fired = co_await qCoro(this, &FakeTime::fire);
            if (fired == id)
                break;
        }
    }
    // Runs the event loop until the task is done, firing virtual timers
    // only when nothing else is runnable.
    void runUntilDone(QCoro::Task<> task) {
        bool done = false;
        auto finish = [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
            co_await std::move(t);
            flag = true;
        };
        finish(std::move(task), done);
        while (!done) {
            for (int i = 0; i < 20 && !done; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (done || pending.empty())
                continue;
            const auto next = *pending.begin();
            pending.erase(pending.begin());
            now = next.first;
            emit fire(next.second);
        }
    }
  signals:
    void fire(int id);

  private:
    std::set<std::pair<qint64, int>> pending;
    int lastId = 0;
};

class StartupRunnerTest : public ::testing::Test {
  protected:
    FakeTime time;
    QStringList lines;
    QStringList events;
    StartupRunner runner{12s, [this](std::chrono::milliseconds d) { return time.sleep(d); },
                         [this](const QString &l) { lines << l; }};

    StartupStep record(const QString &name) {
        return [this, name]() -> QCoro::Task<> {
            events << name;
            co_return;
        };
    }
};

TEST_F(StartupRunnerTest, RowsRunInOrderWithTheirWaitingRules) {
    QList<StartupRow> rows;
    rows << StartupRow::awaited("first", record("first"));
    rows << StartupRow::atOnce("at once", [this] { events << "at once"; });
    rows << StartupRow::parallel({
        {"p1",
         [this]() -> QCoro::Task<> {
             events << "p1 start";
             co_await yieldOnce();
             events << "p1 end";
         }},
        {"p2",
         [this]() -> QCoro::Task<> {
             events << "p2 start";
             co_await yieldOnce();
             co_await yieldOnce();
             events << "p2 end";
         }},
    });
    // Longer than the runner's own turn of the loop between rows.
    rows << StartupRow::notAwaited("background", [this]() -> QCoro::Task<> {
        events << "bg start";
        for (int i = 0; i < 5; ++i)
            co_await yieldOnce();
        events << "bg end";
    });
    rows << StartupRow::awaited("last", record("last"));
    time.runUntilDone(runner.run(rows));
    processUntil([this] { return events.contains("bg end"); });
    // The background step is not waited for: the next row ran before it ended
    // (whether it ended before run() returned depends on the event loop).
    EXPECT_EQ(events, (QStringList{"first", "at once", "p1 start", "p2 start", "p1 end", "p2 end", "bg start",
                                   "last", "bg end"}));
    EXPECT_EQ(runner.trace(), (QStringList{"first", "at once", "p1", "p2", "background", "last"}));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(time.now, 0);
}

TEST_F(StartupRunnerTest, AHangingStepCostsTheGuardTimeAndKeepsRunning) {
    Gate gate;
    bool finishedLater = false;
    QList<StartupRow> rows;
    rows << StartupRow::awaited("desktop tray", [&]() -> QCoro::Task<> {
        co_await qCoro(&gate, &Gate::opened);
        finishedLater = true;
    });
    rows << StartupRow::awaited("settings", record("settings"));
    time.runUntilDone(runner.run(rows));
    EXPECT_EQ(time.now, 12000);
    EXPECT_EQ(lines, QStringList{"[startup] \"desktop tray\" timed out — continuing without it"});
    EXPECT_EQ(events, QStringList{"settings"});
    EXPECT_FALSE(finishedLater);
    gate.open();
    processUntil([&] { return finishedLater; });
    EXPECT_TRUE(finishedLater);
    EXPECT_EQ(lines.size(), 1); // nothing more is logged when it ends late
}

TEST_F(StartupRunnerTest, FailingStepsAreLoggedAndTheNextStepRuns) {
    QList<StartupRow> rows;
    rows << StartupRow::awaited("crash reporter", []() -> QCoro::Task<> {
        co_await yieldOnce();
        throw std::runtime_error("disk full");
    });
    // Throws before it even returns a task.
    rows << StartupRow::awaited("date formatting",
                                []() -> QCoro::Task<> { throw std::runtime_error("no data"); });
    rows << StartupRow::parallel({{"recordings", {}}, {"memorization", record("memorization")}});
    rows << StartupRow::awaited("settings", record("settings"));
    time.runUntilDone(runner.run(rows));
    EXPECT_EQ(lines, (QStringList{"[startup] \"crash reporter\" failed: disk full — continuing",
                                  "[startup] \"date formatting\" failed: no data — continuing",
                                  "[startup] \"recordings\" skipped — not available in this build"}));
    EXPECT_EQ(events, (QStringList{"memorization", "settings"}));
    EXPECT_EQ(time.now, 0);
}

struct RecordingSink : CrashSink {
    QStringList reports;
    void reportError(const QString &error, const QString &, const QString &kind, const QString &) override {
        reports << kind + ": " + error;
    }
};

TEST_F(StartupRunnerTest, ErrorsOutsideTheGuardGoToTheCrashSinkAsAsync) {
    RecordingSink sink;
    setCrashSink(&sink);
    QList<StartupRow> rows;
    rows << StartupRow::atOnce("hook set-up", [] { throw std::logic_error("bad hook"); });
    rows << StartupRow::notAwaited("reschedule", []() -> QCoro::Task<> {
        co_await yieldOnce();
        throw std::runtime_error("late failure");
    });
    rows << StartupRow::awaited("settings", record("settings"));
    time.runUntilDone(runner.run(rows));
    processUntil([&] { return sink.reports.size() >= 2; });
    setCrashSink(nullptr);
    EXPECT_EQ(sink.reports, (QStringList{"async: bad hook", "async: late failure"}));
    EXPECT_EQ(events, QStringList{"settings"});
}

TEST(StartupRunnerTimer, TheDefaultGuardWaitsOnARealTimer) {
    QStringList lines;
    StartupRunner runner(40ms, {}, [&](const QString &l) { lines << l; });
    Gate gate;
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(runner.boot("hangs", [&]() -> QCoro::Task<> { co_await qCoro(&gate, &Gate::opened); }));
    EXPECT_GE(clock.elapsed(), 40);
    EXPECT_EQ(lines, QStringList{"[startup] \"hangs\" timed out — continuing without it"});
}
} // namespace

#include "test_startup_runner.moc"
