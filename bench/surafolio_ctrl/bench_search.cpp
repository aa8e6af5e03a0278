// Search over all 6236 ayahs of the packaged mushaf text as the user types.
#include "bench/common/bench_main.h"
#include "core/utils/number_utils.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/controllers/quran_text_search.h"
#include "tests/packages/surafolio_ctrl/fake_mushaf.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QSet>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

// The packaged text and its plain spelling, loaded once and kept by the benchmarks.
struct PackagedText {
    // Both lists are filled once and then only read, since packagedText() hands them out as const.
    QList<SurahModel> surahs;
    QStringList imlaei;
};

// The first call loads the text and blocks until it is there; later calls return the same object.
// QCoro::waitFor runs an event loop, so the first call must come after main has made the
// application.
const PackagedText &packagedText() {
    static const PackagedText text = [] {
        auto source = QuranTextSource::makeDefault();
        PackagedText loaded{QCoro::waitFor(source->loadSurahs()), QCoro::waitFor(source->loadImlaei())};
        // A short or missing text would still give timings, only too good ones, so the run stops
        // here.
        if (loaded.surahs.size() != 114 || loaded.imlaei.size() != 6236)
            qFatal("the packaged mushaf text did not load");
        return loaded;
    }();
    return text;
}

// Gives each controller its own source, filled from the text already in memory, so that reading
// the packaged assets is not repeated for every controller.
std::shared_ptr<FakeTextSource> packagedSource() {
    auto source = std::make_shared<FakeTextSource>(packagedText().surahs);
    source->imlaei = packagedText().imlaei;
    return source;
}

// Waits for both spellings, so the controller returned can be searched at once.
std::unique_ptr<QuranCtrl> newLoadedCtrl() {
    auto ctrl = std::make_unique<QuranCtrl>(packagedSource());
    QCoro::waitFor(ctrl->loadQuranDataV3());
    QCoro::waitFor(ctrl->loadImlaeiText());
    return ctrl;
}

// One controller shared by the query benchmarks. What a benchmark leaves in it, such as a built
// index, is still there for the next one.
QuranCtrl &loadedCtrl() {
    static std::unique_ptr<QuranCtrl> ctrl = newLoadedCtrl();
    return *ctrl;
}

// Filling the text, with the search's one-time folding of every ayah in
// both spellings (the first query folds the plain one).
void BM_FillTextAndSearchIndex(benchmark::State &state) {
    for (auto _ : state) {
        // The folding is done once per controller, so every round needs a new one.
        auto ctrl = std::make_unique<QuranCtrl>(packagedSource());
        QCoro::waitFor(ctrl->loadQuranDataV3());
        QCoro::waitFor(ctrl->loadImlaeiText());
        // This query is part of the measured work: it makes the controller fold the plain
        // spelling.
        benchmark::DoNotOptimize(ctrl->search(QStringLiteral("الذين امنوا")));
        state.PauseTiming();
        // Freed while the clock is stopped; left to the end of the scope, the destruction would be
        // timed as well.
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
    // The number of matches shows beside the time, so a fast query that found nothing can be told
    // apart.
    state.counters["found"] = double(found);
    state.SetLabel(query.toStdString() + " (goal 16 ms, one frame while typing)");
}
// DenseRange includes both ends, so 0 to 7 runs the eight queries by their index. The range has to
// change with the list.
BENCHMARK(BM_TypedQuery)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

// The search against a naive scan of the same folded texts (both
// spellings, with numbers and surah names) measured in the same run, for
// every query of a set: words typed as the screen searches them (two
// letters on), phrases, a number, a surah name and a miss.
void BM_PhraseSearch(benchmark::State &state) {
    using namespace QuranTextSearch;
    static const QStringList queries{QStringLiteral("ال"),
                                     QStringLiteral("الر"),
                                     QStringLiteral("الرحمن"),
                                     QStringLiteral("الذين امنوا"),
                                     QStringLiteral("يا ايها الذين امنوا"),
                                     QStringLiteral("قل هو الله احد"),
                                     QStringLiteral("٢٥٥"),
                                     QStringLiteral("البقرة"),
                                     QStringLiteral("زقزقز")};
    QuranCtrl &ctrl = loadedCtrl();
    // Built before the clock starts, so the comparison is between searches alone.
    QCoro::waitFor(ctrl.buildSearchIndex());
    const auto &ayahs = ctrl.state.allAyahs;
    QStringList mushaf, plain;
    // Entry i of mushaf, plain and ayahs must be the same ayah, since the scan below looks all
    // three up by one index.
    for (int i = 0; i < ayahs.size(); ++i) {
        mushaf << normalizeText(ayahs[i].ayaTextEmlaey.toLower());
        plain << normalizeText(removeDiacriticsQuran(ctrl.imlaeiTexts.at(i)).toLower());
    }
    QHash<int, QStringList> surahNames;
    for (const SurahModel &s : ctrl.surahs)
        surahNames.insert(s.surahNumber,
                          {normalizeText(s.arabicName.toLower()), normalizeText(s.englishName.toLower())});
    // The yardstick: folds the query as the texts were folded, then walks every ayah. It also
    // builds the list of models found, so its time includes making a result.
    const auto naive = [&](const QString &query) {
        const QString key = normalizeText(query.trimmed().toLower());
        bool isNumber = false;
        // Arabic digits are turned into English ones first: "٢٥٥" gives 255, which matches any
        // ayah numbered 255 and all ayahs of page 255.
        const int number =
            ConvertArabicToEnglishNumbersExtension::convertArabicNumbersToEnglish(key).toInt(&isNumber);
        QSet<int> named;
        // The value is a QStringList, whose contains() compares whole entries: a surah is named
        // only by its full Arabic or English name, not by a part of it.
        for (auto it = surahNames.cbegin(); it != surahNames.cend(); ++it)
            if (it->contains(key))
                named.insert(it.key());
        std::vector<int> matches;
        for (int i = 0; i < ayahs.size(); ++i) {
            const AyahModel &a = ayahs.at(i);
            if (mushaf.at(i).contains(key) || plain.at(i).contains(key) ||
                (isNumber && (a.page == number || a.ayahNumber == number)) || named.contains(a.surahNumber))
                matches.push_back(i);
        }
        QList<AyahModel> found;
        found.reserve(qsizetype(matches.size()));
        for (int i : matches)
            found.append(ayahs.at(i));
        return found;
    };
    const auto timeOf = [](const std::function<qsizetype()> &run) {
        // The median of several rounds: one preempted round says nothing.
        std::vector<double> ms;
        for (int r = 0; r < 15; ++r) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(run());
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        // Puts the eighth smallest of the 15 times at index 7, with seven on either side. The 7
        // has to follow the number of rounds.
        std::nth_element(ms.begin(), ms.begin() + 7, ms.end());
        return ms[7];
    };
    double worst = 0, indexed = 0, scanned = 0;
    bool same = true;
    for (auto _ : state) {
        worst = indexed = scanned = 0;
        for (const QString &q : queries) {
            // Compares the number of matches, not the ayahs themselves, and does so outside the
            // timed runs. After one mismatch same stays false and later queries are not compared.
            same = same && ctrl.search(q).size() == naive(q).size();
            const double ours = timeOf([&] { return ctrl.search(q).size(); });
            const double anchor = timeOf([&] { return naive(q).size(); });
            indexed += ours;
            scanned += anchor;
            // The worst query counts, not the average: 1 ms against 4 ms gives 0.25, and one query
            // at 0.8 would show even if all others were fast.
            worst = std::max(worst, ours / anchor);
        }
    }
    state.counters["worst_ratio"] = worst;
    // A sum of one median per query, so dividing by the number of queries gives the mean time of a
    // single search.
    state.counters["indexed_ms"] = indexed / queries.size();
    state.counters["naive_ms"] = scanned / queries.size();
    state.counters["same_results"] = same;
    state.SetLabel("goal: every query at most 0.5x the naive scan (worst_ratio <= 0.5)");
}
// One iteration is enough, as each query is already timed 15 times on both sides. The figures to
// read are the counters; the benchmark's own time covers all rounds together.
BENCHMARK(BM_PhraseSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SurahQuery(benchmark::State &state) {
    QuranCtrl &ctrl = loadedCtrl();
    for (auto _ : state)
        benchmark::DoNotOptimize(ctrl.searchSurah(QStringLiteral("البقرة")));
}
BENCHMARK(BM_SurahQuery)->Unit(benchmark::kMicrosecond);

} // namespace

// The application comes first because the loads wait on an event loop, and the fixture stays alive
// until all benchmarks have run.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    BoxFixture box;
    return runBenchmarks(argc, argv);
}
