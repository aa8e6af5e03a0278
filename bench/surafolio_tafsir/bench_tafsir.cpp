// Parsing a full array-format file (one row per ayah) on a worker, and
// reading and decoding the keyed form of the same size.
#include "tafsir/tafsir_formats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
#include <benchmark/benchmark.h>

namespace {

// 6,236 made-up rows of about 400 characters each.
const QString &arrayText() {
    // Built on the first call and kept for the process, so later calls return the same string.
    static const QString text = [] {
        QJsonArray arr;
        const QString filler = QString(380, QLatin1Char('x'));
        // Rows are cut into suras of 55: row 55 is 1:55, row 56 is 2:1, and row 6236 is 114:21.
        for (int i = 1; i <= 6236; ++i)
            arr.append(QJsonObject{{"index", i}, {"sura", 1 + (i - 1) / 55}, {"aya", 1 + (i - 1) % 55},
                                   {"text", QStringLiteral("fixture text %1 ").arg(i) + filler}, {"PageNum", 1 + i % 604}});
        return QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
    }();
    return text;
}

const QString &keyedText() {
    static const QString text = [] {
        QJsonObject o;
        const QString filler = QString(380, QLatin1Char('x'));
        // Inserting an existing key would replace its value; each i gives a different sura and aya
        // pair, so all 6236 entries stay.
        for (int i = 1; i <= 6236; ++i)
            o.insert(QStringLiteral("%1:%2").arg(1 + (i - 1) / 55).arg(1 + (i - 1) % 55),
                     QJsonObject{{"t", QStringLiteral("fixture text %1 ").arg(i) + filler}});
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }();
    return text;
}

void BM_ParseArrayFormatOnWorker(benchmark::State &state) {
    // Fetched before the loop, so building the JSON is not timed.
    const QString text = arrayText();
    for (auto _ : state) {
        auto future = QtConcurrent::run([text] { return TafsirFormats::parseArrayFormat(text); });
        // result() blocks until the worker finishes, so each iteration covers the hand-off as well
        // as the parse.
        benchmark::DoNotOptimize(future.result().size());
    }
}
BENCHMARK(BM_ParseArrayFormatOnWorker)->Unit(benchmark::kMillisecond);

void BM_ParseKeyedFormat(benchmark::State &state) {
    const QString text = keyedText();
    // Parsed on the benchmark's own thread, so this time holds no hand-off cost.
    for (auto _ : state)
        benchmark::DoNotOptimize(TafsirFormats::parseKeyedFormat(text).size());
}
BENCHMARK(BM_ParseKeyedFormat)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
