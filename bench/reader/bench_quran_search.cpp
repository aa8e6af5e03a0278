// A search over all 6236 ayahs of the packaged mushaf text, from the typed
// query (once its pause has passed) to the results painted on the search
// screen. The search cache is emptied before each query.
// Run: QT_QPA_PLATFORM=offscreen build/bench/reader/bench_quran_search
#include "bench/common/bench_main.h"
#include "features/reader/navigation/quran_search_screen.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "surafolio_facade.h"
#include "tests/packages/surafolio_ctrl/fake_mushaf.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {
QuranSearchScreen *g_screen = nullptr;

// A word typed letter by letter, a vowelled phrase, a plain-spelling phrase,
// a number, a surah name and a query that finds nothing.
const QStringList kQueries{QStringLiteral("ال"),
                           QStringLiteral("الر"),
                           QStringLiteral("الرحمن"),
                           QStringLiteral("الرَّحْمَٰنِ الرَّحِيمِ"),
                           QStringLiteral("الذين امنوا"),
                           QStringLiteral("٢٥٥"),
                           QStringLiteral("البقرة"),
                           QStringLiteral("زقزقز")};

void BM_SearchUntilShown(benchmark::State &state) {
    const QString query = kQueries.at(state.range(0));
    qsizetype found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Surafolio::resetForTesting();
        g_screen->field()->blockSignals(true);
        g_screen->field()->setText(query);
        g_screen->field()->blockSignals(false);
        state.ResumeTiming();
        g_screen->_run(query);
        QCoreApplication::processEvents(); // the list's layout
        g_screen->repaint();
        found = g_screen->ayahResults().size();
    }
    state.counters["ayahs"] = double(found);
    state.SetLabel(query.toStdString() + " (goal: under 16 ms)");
}
BENCHMARK(BM_SearchUntilShown)->DenseRange(0, int(kQueries.size()) - 1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    BoxFixture box;
    auto source = QuranTextSource::makeDefault();
    auto text = std::make_shared<FakeTextSource>(QCoro::waitFor(source->loadSurahs()));
    text->imlaei = QCoro::waitFor(source->loadImlaei());
    QuranCtrl *ctrl = ControllerRegistry::instance().put(std::make_unique<QuranCtrl>(text));
    QCoro::waitFor(ctrl->ensureCoreDataLoaded());
    QCoro::waitFor(ctrl->loadImlaeiText());
    if (ctrl->state.allAyahs.size() != 6236)
        qFatal("the packaged mushaf text did not load");
    ctrl->search(QStringLiteral("الله")); // the one-time folding of the text

    QuranSearchScreen screen;
    g_screen = &screen;
    screen.resize(1200, 800);
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen))
        qWarning("the search screen was not exposed");

    return runBenchmarks(argc, argv);
}
