// Launch to first window on screen: starts the real executable (fresh home
// folder, so it is a first run) and reads the time it reports once the
// display server has its first frame; and memory while reading in it.
// Run under xvfb-run: `xvfb-run -a build/bench/app/bench_launch`.
#include "bench/common/bench_main.h"
#include "preference_store.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <optional>
#include <vector>

namespace {
struct Launch {
    double reportedMs = -1; // -1: no report
    double splashEndMs = -1;
    double wallMs = 0;
    bool finished = false;
};

// The environment of a start in a fresh home folder: requests go to a
// closed loopback port; returning: the language is chosen and the
// onboarding done. exitAfter: what the application waits for before it quits.
QProcessEnvironment launchEnvironment(const QTemporaryDir &home, const QString &cacheDir,
                                      const QString &exitAfter, bool returning) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"),
               cacheDir.isEmpty() ? home.path() + QStringLiteral("/cache") : cacheDir);
    env.insert(QStringLiteral("NURAVO_EXIT_AFTER_FIRST_PAINT"), exitAfter);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=false"));
    PreferenceStore prefs(home.path() + QStringLiteral("/data/Nuravo/Nuravo/preferences.sqlite"));
    prefs.setString(QStringLiteral("api_base_url"), QStringLiteral("https://127.0.0.1:9"));
    if (returning) {
        prefs.setBool(QStringLiteral("app_language_chosen"), true);
        prefs.setBool(QStringLiteral("onboarding_done"), true);
    }
    return env;
}

// One run of the application with the environment, told when its process
// was started (NURAVO_LAUNCH_T0_NS, monotonic clock) so it counts from there,
// not from its main; its standard output, or nothing when it did not end
// within 30 s. The application's own traces (NURAVO_LAUNCH_TRACE) pass through.
std::optional<QString> runApp(QProcessEnvironment env, double *wallMs = nullptr) {
    QProcess proc;
    if (env.contains(QStringLiteral("NURAVO_LAUNCH_TRACE")))
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer wall;
    wall.start();
    env.insert(QStringLiteral("NURAVO_LAUNCH_T0_NS"),
               QString::number(QDeadlineTimer::current().deadlineNSecs()));
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral(NURAVO_EXECUTABLE), {});
    if (!proc.waitForFinished(30000)) {
        proc.kill();
        proc.waitForFinished();
        return std::nullopt;
    }
    if (wallMs)
        *wallMs = wall.nsecsElapsed() / 1e6;
    return QString::fromUtf8(proc.readAllStandardOutput());
}

// A figure the application printed as "<name> <milliseconds>", or -1.
double reported(const QString &out, const QString &name) {
    const auto m =
        QRegularExpression(QRegularExpression::escape(name) + QStringLiteral(" ([0-9.]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// One start of the application in a fresh home folder. mushaf: a returning
// user (language chosen, onboarding done) until the first mushaf page is
// painted; otherwise a first run until the first paint. cacheDir: the cache
// folder to use (empty: a fresh one in the home folder).
Launch launchOnce(bool mushaf, const QString &cacheDir) {
    QTemporaryDir home;
    Launch result;
    const auto out = runApp(
        launchEnvironment(home, cacheDir, mushaf ? QStringLiteral("mushaf") : QStringLiteral("1"), mushaf),
        &result.wallMs);
    if (!out)
        return result;
    result.finished = true;
    result.reportedMs =
        reported(*out, mushaf ? QStringLiteral("first-mushaf-paint-ms") : QStringLiteral("first-paint-ms"));
    result.splashEndMs = reported(*out, QStringLiteral("splash-end-ms"));
    return result;
}

// From the launcher starting the process to the splash's first frame on
// screen (the display server has taken it), and
// the longest the main thread went without handling an event while the
// splash played (a returning user, caches of an earlier start kept).
void BM_LaunchSplash(benchmark::State &state) {
    QTemporaryDir caches;
    std::vector<double> first, stall;
    for (auto _ : state) {
        QTemporaryDir home;
        const auto out = runApp(launchEnvironment(home, caches.path(), QStringLiteral("splash"), true));
        if (!out) {
            state.SkipWithError("the splash did not end within 30 s");
            return;
        }
        const double f = reported(*out, QStringLiteral("splash-first-frame-ms"));
        const double s = reported(*out, QStringLiteral("splash-longest-stall-ms"));
        if (f < 0 || s < 0) {
            state.SkipWithError("no splash report (is a display available?)");
            return;
        }
        first.push_back(f);
        stall.push_back(s);
        state.SetIterationTime(f / 1e3);
    }
    // The first start unpacks the caches; the figures are of the starts
    // after it, each a cold process: the worst counts.
    if (first.size() > 1) {
        first.erase(first.begin());
        stall.erase(stall.begin());
    }
    state.counters["splash_first_frame_ms"] = *std::max_element(first.begin(), first.end());
    state.counters["splash_longest_stall_ms"] = *std::max_element(stall.begin(), stall.end());
    state.SetLabel("goal: first frame on screen within 300 ms, no stall over 50 ms (worst start)");
}
BENCHMARK(BM_LaunchSplash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// keptCaches: the caches of an earlier start stay (data and fonts already
// unpacked), as on every start after the first.
void launch(benchmark::State &state, bool mushaf, bool keptCaches = false) {
    double reportedSum = 0, afterSplashSum = 0, afterSplashMax = 0;
    int runs = 0, splashRuns = 0;
    QTemporaryDir caches;
    if (keptCaches)
        launchOnce(mushaf, caches.path()); // unpacks what later starts find
    for (auto _ : state) {
        const Launch run = launchOnce(mushaf, keptCaches ? caches.path() : QString());
        if (!run.finished) {
            state.SkipWithError("the application did not paint within 30 s");
            return;
        }
        state.SetIterationTime(run.wallMs / 1e3);
        if (run.reportedMs < 0) {
            state.SkipWithError("no first-paint report (is a display available?)");
            return;
        }
        reportedSum += run.reportedMs;
        ++runs;
        if (run.splashEndMs >= 0) {
            const double after = run.reportedMs - run.splashEndMs;
            afterSplashSum += after;
            afterSplashMax = std::max(afterSplashMax, after);
            ++splashRuns;
        }
    }
    if (runs)
        state.counters[mushaf ? "first_mushaf_page_ms" : "first_paint_ms"] = reportedSum / runs;
    // From the splash's end to the page: the wait the splash does not cover.
    if (splashRuns) {
        state.counters["after_splash_ms"] = afterSplashSum / splashRuns;
        state.counters["after_splash_max_ms"] = afterSplashMax;
    }
}

void BM_LaunchToFirstPaint(benchmark::State &state) {
    launch(state, false);
}

// The splash is the only wait: the page follows within a frame of its end.
// Argument 1: the caches of an earlier start are kept.
void BM_LaunchToFirstMushafPage(benchmark::State &state) {
    launch(state, true, state.range(0) == 1);
    state.SetLabel("goal: the page within one frame (after_splash_ms <= 17)");
}
BENCHMARK(BM_LaunchToFirstMushafPage)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The resident memory of a process, in MB (VmRSS, or VmHWM: the highest it
// has been), or -1.
double processMemoryMb(qint64 pid, const char *field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Runs the event loop until done or the time is up; whether done.
bool loopUntil(const std::function<bool()> &done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// xdotool, as the user's keyboard; its output, or nothing when it failed.
std::optional<QByteArray> xdotoolOutput(const QStringList &args) {
    QProcess x;
    x.start(QStringLiteral("xdotool"), args);
    if (!x.waitForFinished(10000) || x.exitStatus() != QProcess::NormalExit || x.exitCode() != 0)
        return std::nullopt;
    return x.readAllStandardOutput();
}

bool xdotool(const QStringList &args) {
    return xdotoolOutput(args).has_value();
}

// Gives the keyboard to the process's shown window. Asked by its own id:
// a search for a process's windows takes the word after it as the name to
// look for, and a bare display has no window manager to ask for focus.
bool focusWindowOf(qint64 pid) {
    const auto found = xdotoolOutput({"search", "--onlyvisible", "--pid", QString::number(pid)});
    if (!found)
        return false;
    const QList<QByteArray> ids = found->trimmed().split('\n');
    return !ids.value(0).isEmpty() && xdotool({"windowfocus", "--sync", QString::fromLatin1(ids[0])});
}

// The real application reading: a returning user's mushaf in the display
// mode it opens in (the scrolled pages), the next page every second from
// the keyboard for NURAVO_READING_MINUTES (10) minutes, then 30 s without
// input. Its memory is read ten times a second, and its highest is the
// kernel's own mark, which catches what falls between two reads.
void BM_ReadingMemory(benchmark::State &state) {
    const int minutes = qEnvironmentVariableIsSet("NURAVO_READING_MINUTES")
                            ? qEnvironmentVariableIntValue("NURAVO_READING_MINUTES")
                            : 10;
    QTemporaryDir caches;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess app;
        QProcessEnvironment env = launchEnvironment(home, caches.path(), QStringLiteral("mushaf-stay"), true);
        env.insert(QStringLiteral("NURAVO_LAUNCH_T0_NS"),
                   QString::number(QDeadlineTimer::current().deadlineNSecs()));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(NURAVO_EXECUTABLE), {});
        QByteArray out;
        QObject::connect(&app, &QProcess::readyReadStandardOutput,
                         [&] { out += app.readAllStandardOutput(); });
        if (!loopUntil([&] { return out.contains("first-mushaf-paint-ms"); }, 60000)) {
            app.kill();
            app.waitForFinished();
            state.SkipWithError("the mushaf was not shown within 60 s");
            return;
        }
        const qint64 pid = app.processId();
        // The keyboard goes to the application's window.
        if (!loopUntil([pid] { return focusWindowOf(pid); }, 10000)) {
            app.kill();
            app.waitForFinished();
            state.SkipWithError("could not focus the window (is xdotool installed?)");
            return;
        }
        const double firstPage = processMemoryMb(pid, "VmRSS:");
        double highest = firstPage;
        QElapsedTimer clock;
        clock.start();
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout,
                         [&] { highest = std::max(highest, processMemoryMb(pid, "VmRSS:")); });
        sample.start(100);
        const int pages = minutes * 60;
        for (int i = 0; i < pages && app.state() == QProcess::Running; ++i) {
            xdotool({"key", "Left"}); // the next page of a right-to-left book
            loopUntil([] { return false; }, int(std::max<qint64>(0, (i + 1) * 1000 - clock.elapsed())));
        }
        const double peak = std::max(highest, processMemoryMb(pid, "VmHWM:"));
        const double atLastPage = processMemoryMb(pid, "VmRSS:");
        loopUntil([&] { return app.state() != QProcess::Running; }, 30000);
        const double idle = processMemoryMb(pid, "VmRSS:");
        sample.stop();
        const bool ran = app.state() == QProcess::Running;
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished();
        }
        if (!ran) {
            state.SkipWithError("the application ended while reading");
            return;
        }
        state.counters["rss_first_page_mb"] = firstPage;
        state.counters["rss_peak_mb"] = peak;
        state.counters["rss_last_page_mb"] = atLastPage;
        state.counters["rss_idle_mb"] = idle;
        state.counters["pages_turned"] = pages;
    }
    state.SetLabel("goal: at most 200 MB at every moment, and less again after 30 s idle");
}
BENCHMARK(BM_ReadingMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LaunchToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char **argv) {
    return benchMain<QCoreApplication>(argc, argv);
}
