// Search over all 6236 ayahs of the packaged mushaf text as the user types.
#include "fake_mushaf.h"
#include "quran_ctrl.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <benchmark/benchmark.h>

namespace {

// The packaged text, loaded once and kept by the benchmarks.
const QList<SurahModel> &packagedText() {
    static const QList<SurahModel> surahs = [] {
        auto source = QuranTextSource::makeDefault();
        QList<SurahModel> loaded = QCoro::waitFor(source->loadSurahs());
        if (loaded.size() != 114)
            qFatal("the packaged mushaf text did not load");
        return loaded;
    }();
    return surahs;
}

std::unique_ptr<QuranCtrl> newLoadedCtrl() {
    auto ctrl = std::make_unique<QuranCtrl>(std::make_shared<FakeTextSource>(packagedText()));
    QCoro::waitFor(ctrl->loadQuranDataV3());
    return ctrl;
}

QuranCtrl &loadedCtrl() {
    static std::unique_ptr<QuranCtrl> ctrl = newLoadedCtrl();
    return *ctrl;
}

// Filling the text, with the search's one-time folding of every ayah.
void BM_FillTextAndSearchIndex(benchmark::State &state) {
    const QList<SurahModel> &surahs = packagedText();
    for (auto _ : state) {
        auto ctrl = std::make_unique<QuranCtrl>(std::make_shared<FakeTextSource>(surahs));
        QCoro::waitFor(ctrl->loadQuranDataV3());
        state.PauseTiming();
        ctrl.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillTextAndSearchIndex)->Unit(benchmark::kMillisecond);

void BM_TypedQuery(benchmark::State &state) {
    // A word typed letter by letter, a phrase, a number and a surah name.
    static const QStringList queries{QStringLiteral("ا"),           QStringLiteral("ال"),
                                     QStringLiteral("الر"),         QStringLiteral("الرحمن"),
                                     QStringLiteral("الذين امنوا"), QStringLiteral("٢٥٥"),
                                     QStringLiteral("البقرة"),      QStringLiteral("Al-Baqara")};
    QuranCtrl &ctrl = loadedCtrl();
    const QString query = queries.at(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ctrl.search(query));
    state.SetLabel(query.toStdString());
}
BENCHMARK(BM_TypedQuery)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

void BM_SurahQuery(benchmark::State &state) {
    QuranCtrl &ctrl = loadedCtrl();
    for (auto _ : state)
        benchmark::DoNotOptimize(ctrl.searchSurah(QStringLiteral("البقرة")));
}
BENCHMARK(BM_SurahQuery)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    BoxFixture box;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
