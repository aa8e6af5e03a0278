// Opening the word-study sheet for a word whose data are on disk until its
// entry is shown: every opening starts from a fresh controller, so the surah
// file (286 ayahs of 20 entries of about 120 characters, the size of the longest surah) is read and
// decoded each time.
// Run: QT_QPA_PLATFORM=offscreen build/bench/surafolio_words/bench_word_sheet
#include "bench/common/bench_main.h"
#include "tests/packages/surafolio_ctrl/fake_mushaf.h"
#include "words/widgets/word_info_sheet.h"
#include "words/word_info_ctrl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {
QWidget *g_window = nullptr;

void writeSurah(const QString &folder, int surah, int ayahs, int words) {
    QJsonArray list;
    for (int a = 1; a <= ayahs; ++a) {
        QJsonArray ws;
        for (int w = 1; w <= words; ++w)
            ws.append(QJsonObject{{"word_number", w},
                                  {"word", QStringLiteral("w%1:%2").arg(a).arg(w)},
                                  {"content", QStringLiteral("entry %1 @name/ (gloss) {quote} ").arg(w).repeated(3)},
                                  {"has_khilaf", w % 3 == 0}});
        list.append(QJsonObject{{"aya_number", a}, {"words", ws}});
    }
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(QStringLiteral("sura_%1.json").arg(surah, 3, 10, QLatin1Char('0'))));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

void BM_OpenWordSheet(benchmark::State &state) {
    int ayah = 1;
    for (auto _ : state) {
        ControllerRegistry::instance().remove<WordInfoCtrl>();
        QElapsedTimer timer;
        timer.start();
        auto *sheet = surafolio::openWordInfoSheet(g_window, false, WordRef{2, ayah, 5});
        auto *page = sheet ? sheet->page(WordInfoKind::recitations) : nullptr;
        const bool shown = page && QTest::qWaitFor(
                                       [&] {
                                           QCoreApplication::processEvents();
                                           return !page->wordText().isEmpty();
                                       },
                                       5000);
        sheet->grab(); // painted
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown)
            state.SkipWithError("the entry was not shown within 5 s");
        sheet->close();
        QCoreApplication::processEvents();
        ayah = ayah % 286 + 1;
    }
    state.SetLabel("goal: under 30 ms");
}
BENCHMARK(BM_OpenWordSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    BoxFixture box;
    QTemporaryDir docs;
    WordStudyMirrors::current().documentsDirectory = [path = docs.path()] { return path; };
    writeSurah(QDir(docs.path()).filePath("word_qeraat"), 2, 286, 20);
    box.box().setValue(WordInfoRepository::kDownloadedKey, QStringList{"recitations"});
    QWidget window;
    window.resize(1200, 800);
    window.show();
    g_window = &window;
    return runBenchmarks(argc, argv);
}
