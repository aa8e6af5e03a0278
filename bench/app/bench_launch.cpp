// Launch to first painted window: starts the real executable (fresh home
// folder, so it is a first run) and reads the time it reports at its first
// paint. Run under xvfb-run: `xvfb-run -a build/bench/app/bench_launch`.
#include "preference_store.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
// mushaf: a returning user (language chosen, onboarding done) until the first
// mushaf page is painted; otherwise a first run until the first paint.
void launch(benchmark::State &state, bool mushaf) {
    double reportedSum = 0;
    int runs = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("NURAVO_EXIT_AFTER_FIRST_PAINT"),
                   mushaf ? QStringLiteral("mushaf") : QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=false"));
        proc.setProcessEnvironment(env);
        {
            // Requests the application makes at start go to a closed loopback port.
            PreferenceStore prefs(home.path() + QStringLiteral("/data/Nuravo/Nuravo/preferences.sqlite"));
            prefs.setString(QStringLiteral("api_base_url"), QStringLiteral("https://127.0.0.1:9"));
            if (mushaf) {
                prefs.setBool(QStringLiteral("app_language_chosen"), true);
                prefs.setBool(QStringLiteral("onboarding_done"), true);
            }
        }
        QElapsedTimer wall;
        wall.start();
        proc.start(QStringLiteral(NURAVO_EXECUTABLE), {});
        if (!proc.waitForFinished(30000)) {
            state.SkipWithError("the application did not paint within 30 s");
            proc.kill();
            proc.waitForFinished();
            return;
        }
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        const QRegularExpression re(mushaf ? QStringLiteral("first-mushaf-paint-ms ([0-9.]+)")
                                           : QStringLiteral("first-paint-ms ([0-9.]+)"));
        const auto m = re.match(QString::fromUtf8(proc.readAllStandardOutput()));
        if (!m.hasMatch()) {
            state.SkipWithError("no first-paint report (is a display available?)");
            return;
        }
        reportedSum += m.captured(1).toDouble();
        ++runs;
    }
    if (runs)
        state.counters[mushaf ? "first_mushaf_page_ms" : "first_paint_ms"] = reportedSum / runs;
}

void BM_LaunchToFirstPaint(benchmark::State &state) {
    launch(state, false);
}

// The splash is the only wait: the page follows within a frame of its end.
void BM_LaunchToFirstMushafPage(benchmark::State &state) {
    launch(state, true);
    state.SetLabel("goal: the page within one frame after the splash");
}
BENCHMARK(BM_LaunchToFirstMushafPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaunchToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
