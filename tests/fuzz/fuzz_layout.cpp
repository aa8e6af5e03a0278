// The layout and word files, page building, and the mushaf text.
// Input: the lines JSON, a NUL byte, the words JSON (read both through a
// JSON tree and by the forward-only reader; the text model gets
// the whole input as its surah list).
#include "quran/core/qpc_v4_page_renderer.h"
#include "quran/core/quran_text_model.h"
#include "quran/data/qpc_v4_models.h"
#include "service/gzip_json_asset_service.h"
#include "service/surafolio_error.h"
#include "tests/fuzz/fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

namespace {
QJsonValue parsed(const QByteArray &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype cut = bytes.indexOf('\0');
    const QByteArray lines = cut < 0 ? bytes : bytes.left(cut);
    const QByteArray words = cut < 0 ? QByteArray("{}") : bytes.mid(cut + 1);
    try {
        const auto store = QpcV4AssetsStore::fromJson(parsed(lines), parsed(words));
        const QpcV4PageRenderer renderer(store, [](int surah, int ayah) { return surah * 300 + ayah; });
        for (auto it = store->linesByPage.cbegin(); it != store->linesByPage.cend(); ++it)
            (void)QpcV4PageRenderer::regroupForFlow(renderer.buildPage(it.key()));
    } catch (const SurafolioDataError &) {
    }
    try {
        // The word file as the application reads it: straight from its text.
        (void)QpcV4AssetsStore::fromData(parsed(lines), words);
    } catch (const SurafolioDataError &) {
    }
    try {
        const QJsonValue surahs = parsed(lines);
        if (surahs.isArray())
            (void)QuranTextModel::parseSurahs(surahs.toArray());
    } catch (const SurafolioDataError &) {
    }
    return 0;
}
