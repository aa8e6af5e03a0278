// Search over all 6236 ayahs of the packaged mushaf text as the user types.
#include "fake_mushaf.h"
#include "quran_ctrl.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <benchmark/benchmark.h>

namespace {

// The packaged text and its plain spelling, loaded once and kept by the benchmarks.
struct PackagedText {
    QList<SurahModel> surahs;
    QStringList imlaei;
};

const PackagedText &packagedText() {
    static const PackagedText text = [] {
        auto source = QuranTextSource::makeDefault();
        PackagedText loaded{QCoro::waitFor(source->loadSurahs()), QCoro::waitFor(source->loadImlaei())};
        if (loaded.surahs.size() != 114 || loaded.imlaei.size() != 6236)
            qFatal("the packaged mushaf text did not load");
        return loaded;
    }();
    return text;
}

std::shared_ptr<FakeTextSource> packagedSource() {
    auto source = std::make_shared<FakeTextSource>(packagedText().surahs);
    source->imlaei = packagedText().imlaei;
    return source;
}

std::unique_ptr<QuranCtrl> newLoadedCtrl() {
    auto ctrl = std::make_unique<QuranCtrl>(packagedSource());
    QCoro::waitFor(ctrl->loadQuranDataV3());
    QCoro::waitFor(ctrl->loadImlaeiText());
    return ctrl;
}

QuranCtrl &loadedCtrl() {
    static std::unique_ptr<QuranCtrl> ctrl = newLoadedCtrl();
    return *ctrl;
}

// Filling the text, with the search's one-time folding of every ayah in
// both spellings (the first query folds the plain one).
void BM_FillTextAndSearchIndex(benchmark::State &state) {
    for (auto _ : state) {
        auto ctrl = std::make_unique<QuranCtrl>(packagedSource());
        QCoro::waitFor(ctrl->loadQuranDataV3());
        QCoro::waitFor(ctrl->loadImlaeiText());
        benchmark::DoNotOptimize(ctrl->search(QStringLiteral("الذين امنوا")));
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
    qsizetype found = 0;
    for (auto _ : state)
        found = ctrl.search(query).size();
    state.counters["found"] = double(found);
    state.SetLabel(query.toStdString() + " (goal 16 ms, one frame while typing)");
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
