// Opening the reader at a surah until its page is drawn, with the mushaf
// data already loaded (warm): the reader is built, shown, jumps to the
// surah's first page and paints it.
// Run: QT_QPA_PLATFORM=offscreen build/bench/reader/bench_reader
#include "bench/common/bench_main.h"
#include "core/settings/app_settings.h"
#include "core/ui/screen_awake.h"
#include "features/reader/quran_reader_screen.h"
#include "preference_store.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {
QWidget *g_window = nullptr;

// At the application's own window sizes (width, height in the arguments).
void BM_OpenReaderAtSurah(benchmark::State &state) {
    g_window->resize(int(state.range(0)), int(state.range(1)));
    QCoreApplication::processEvents();
    int surah = 2;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ReaderTarget target;
        target.surah = surah;
        target.ayah = 1;
        auto *reader = new QuranReaderScreen(target, g_window);
        reader->resize(g_window->size());
        reader->show();
        const bool drawn = QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                return reader->isSettled();
            },
            20000);
        reader->grab(); // the page painted
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!drawn)
            state.SkipWithError("the page was not drawn within 20 s");
        delete reader;
        surah = surah % 114 + 1;
    }
    state.SetLabel("goal: under 300 ms warm");
}
BENCHMARK(BM_OpenReaderAtSurah)
    ->Args({1200, 800})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.sqlite"));
    PreferenceStore::setInstance(&prefs);
    AppSettings settings(&prefs);
    ScreenAwake::apply = [](bool) -> QCoro::Task<> { co_return; };
    QWidget window;
    window.resize(1200, 800);
    AppScope scope(&settings);
    scope.attachTo(&window);
    window.show();
    g_window = &window;
    QCoro::waitFor(Surafolio::init());
    {
        // Warm: the first reader loads the page data and fonts once.
        auto *first = new QuranReaderScreen(ReaderTarget{1, 1}, &window);
        first->show();
        QTest::qWaitFor([&] { return first->isSettled(); }, 60000);
        delete first;
    }
    runBenchmarks(argc, argv);
    PreferenceStore::setInstance(nullptr);
    return 0;
}
