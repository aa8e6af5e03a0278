// Launch to first painted window: starts the real executable (fresh home
// folder, so it is a first run) and reads the time it reports at its first
// paint. Run under xvfb-run: `xvfb-run -a build/bench/app/bench_launch`.
#include "preference_store.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {
struct Launch {
    double reportedMs = -1; // -1: no report
    double splashEndMs = -1;
    double wallMs = 0;
    bool finished = false;
};

// One start of the application in a fresh home folder. mushaf: a returning
// user (language chosen, onboarding done) until the first mushaf page is
// painted; otherwise a first run until the first paint. cacheDir: the cache
// folder to use (empty: a fresh one in the home folder).
Launch launchOnce(bool mushaf, const QString &cacheDir) {
    QTemporaryDir home;
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheDir.isEmpty() ? home.path() + QStringLiteral("/cache") : cacheDir);
    env.insert(QStringLiteral("NURAVO_EXIT_AFTER_FIRST_PAINT"), mushaf ? QStringLiteral("mushaf") : QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=false"));
    proc.setProcessEnvironment(env);
    // The application's own traces (NURAVO_LAUNCH_TRACE) pass through.
    if (env.contains(QStringLiteral("NURAVO_LAUNCH_TRACE")))
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    {
        // Requests the application makes at start go to a closed loopback port.
        PreferenceStore prefs(home.path() + QStringLiteral("/data/Nuravo/Nuravo/preferences.sqlite"));
        prefs.setString(QStringLiteral("api_base_url"), QStringLiteral("https://127.0.0.1:9"));
        if (mushaf) {
            prefs.setBool(QStringLiteral("app_language_chosen"), true);
            prefs.setBool(QStringLiteral("onboarding_done"), true);
        }
    }
    Launch result;
    QElapsedTimer wall;
    wall.start();
    proc.start(QStringLiteral(NURAVO_EXECUTABLE), {});
    if (!proc.waitForFinished(30000)) {
        proc.kill();
        proc.waitForFinished();
        return result;
    }
    result.finished = true;
    result.wallMs = wall.nsecsElapsed() / 1e6;
    const QString out = QString::fromUtf8(proc.readAllStandardOutput());
    const auto m = QRegularExpression(mushaf ? QStringLiteral("first-mushaf-paint-ms ([0-9.]+)")
                                             : QStringLiteral("first-paint-ms ([0-9.]+)"))
                       .match(out);
    if (m.hasMatch())
        result.reportedMs = m.captured(1).toDouble();
    const auto splash = QRegularExpression(QStringLiteral("splash-end-ms ([0-9.]+)")).match(out);
    if (splash.hasMatch())
        result.splashEndMs = splash.captured(1).toDouble();
    return result;
}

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
BENCHMARK(BM_LaunchToFirstMushafPage)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaunchToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
