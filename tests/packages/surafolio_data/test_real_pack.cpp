// The engine over the data pack itself (skipped while the pack is absent).
#include "quran/core/cpal_palette.h"
#include "quran/core/qpc_v4_layout_controller.h"
#include "quran/core/quran_fonts_service.h"
#include "quran/core/quran_text_model.h"
#include "service/gzip_json_asset_service.h"
#include "tests/packages/surafolio_data/data_test_support.h"
#include "tests/packages/surafolio_data/page_drawing.h"

#include <QSet>

using namespace surafolio_test;

namespace {
struct RealPack : ::testing::Test {
    void SetUp() override {
        if (!hasRealPack())
            GTEST_SKIP() << "the data pack is not in the tree";
        AssetBundle::setRoots({realAssetRoot()});
        GzipJsonAssetService::Config c;
        c.documentsDirectory = dir.path() + "/documents";
        service = std::make_unique<GzipJsonAssetService>(c);
        text = std::make_unique<QuranTextModel>(QuranRepository(service.get()));
        ASSERT_TRUE(waitFor(text->fillQuranText()));
        ASSERT_TRUE(text->isLoaded());
    }
    void TearDown() override { AssetBundle::setRoots({}); }
    QpcV4StorePtr loadStore() {
        auto store = QpcV4AssetsLoader::load(service.get());
        EXPECT_TRUE(waitFor(store));
        return store.result();
    }
    QTemporaryDir dir;
    std::unique_ptr<GzipJsonAssetService> service;
    std::unique_ptr<QuranTextModel> text;
};
} // namespace

TEST_F(RealPack, TextHasTheWholeMushaf) {
    EXPECT_EQ(text->surahs().size(), 114);
    EXPECT_EQ(text->allAyahs().size(), 6236);
    EXPECT_EQ(text->resolveAyahUq(255, 2), 262);
    EXPECT_EQ(text->getAyahByUq(6236).surahNumber, 114);
    for (int i = 0; i < 604; ++i)
        EXPECT_FALSE(text->pages()[i].isEmpty()) << "page " << i + 1;
}

TEST_F(RealPack, EveryPageBuildsWithOneMarkAndNoNumberGlyph) {
    const QpcV4StorePtr store = loadStore();
    ASSERT_TRUE(store);
    QpcV4PageRenderer renderer(store, [this](int s, int a) { return text->resolveAyahUq(a, s); });
    QHash<int, int> numberGlyph; // ayah key -> the word number of its number glyph
    for (int id = 1; store->word(id); ++id) {
        const QpcV4Word *w = store->word(id);
        int &max = numberGlyph[ayahKey(w->surah, w->ayah)];
        max = std::max(max, w->word);
    }
    QSet<int> headers, basmalas, endedAyahs;
    for (int page = 1; page <= 604; ++page) {
        SCOPED_TRACE(page);
        const QpcV4Blocks blocks = renderer.buildPage(page);
        ASSERT_FALSE(blocks.isEmpty());
        int marks = 0;
        bool first = true;
        for (const auto &b : blocks) {
            if (b->kind() == QpcV4RenderBlock::Kind::surahHeader)
                headers.insert(static_cast<const QpcV4SurahHeaderBlock &>(*b).surahNumber);
            if (b->kind() == QpcV4RenderBlock::Kind::basmallah)
                basmalas.insert(static_cast<const QpcV4BasmallahBlock &>(*b).surahNumber);
            if (b->kind() != QpcV4RenderBlock::Kind::ayahLine)
                continue;
            for (const auto &seg : static_cast<const QpcV4AyahLineBlock &>(*b).segments) {
                const int mark = int(seg.text.count(QChar(0x202F)));
                marks += mark;
                EXPECT_EQ(mark, first ? 1 : 0) << "word " << seg.wordId;
                first = false;
                const int glyph = numberGlyph.value(ayahKey(seg.surahNumber, seg.ayahNumber));
                EXPECT_LT(seg.wordNumber, glyph) << "word " << seg.wordId;
                if (seg.isAyahEnd) {
                    EXPECT_EQ(seg.wordNumber, glyph - 1) << "word " << seg.wordId;
                    endedAyahs.insert(seg.ayahUq);
                }
            }
        }
        EXPECT_EQ(marks, 1);
    }
    EXPECT_EQ(headers.size(), 114);
    EXPECT_EQ(basmalas.size(), 112); // every surah but 1 (its basmala is its first ayah) and 9
    EXPECT_FALSE(basmalas.contains(9));
    EXPECT_EQ(endedAyahs.size(), 6236);
}

// Page 3 drawn through the engine with the pack's font: tajweed on and off, light and dark.
TEST_F(RealPack, PageThreeColoursFollowTajweedAndMode) {
    QpcV4LayoutController layout([] { return true; },
                                 [this](int s, int a) { return text->resolveAyahUq(a, s); });
    layout.setAssetService(service.get());
    ASSERT_TRUE(waitFor(layout.prewarmQpcV4Pages(2)));
    const QpcV4Blocks blocks = layout.getQpcV4BlocksForPageSync(3);
    ASSERT_FALSE(blocks.isEmpty());
    QuranFontsService::Config fc;
    fc.cacheDirectory = dir.path() + "/cache";
    fc.documentsDirectory = dir.path() + "/documents";
    QuranFontsService fonts(fc);
    ASSERT_TRUE(waitFor(fonts.ensurePagesLoaded(3, 0)));
    ASSERT_TRUE(fonts.isPageReady(3));

    const QByteArray bytes = gunzipBytes(AssetBundle::read(QuranFontsService::assetPathForPage(3)));
    const QList<QRgb> palette = CpalPalette::readFirstPalette(bytes);
    const QList<QRgb> darkPalette = CpalPalette::applyBaseColourRule(palette);
    ASSERT_FALSE(palette.isEmpty());
    const QRgb textColour = palette.first(); // the page's own ink
    // The palette is shared by every page; only the entries this page's
    // layers name must show on it.
    QSet<quint16> used;
    const ColrLayers layers = ColrTable::read(bytes);
    for (const auto &glyphLayers : layers)
        for (const ColrLayer &l : glyphLayers)
            if (l.paletteIndex != 0xFFFF)
                used.insert(l.paletteIndex);
    auto usedOf = [&](const QList<QRgb> &p) {
        QList<QRgb> out;
        for (quint16 i : used)
            if (i < p.size())
                out << p[i];
        return out;
    };
    ASSERT_GE(used.size(), 3) << "page 3 should carry several tajweed colours";

    auto near = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 &&
               qAbs(qBlue(a) - qBlue(b)) <= 2;
    };
    struct Case {
        bool tajweed, dark;
        QList<QRgb> present; // inks that must show
        QList<QRgb> absent;  // inks of the other modes that must not
    } cases[] = {
        {true, false, usedOf(palette), {0xFFFFFFFF}},
        {true, true, usedOf(darkPalette), {textColour}},
        {false, false, {0xFF000000}, {0xFFFFFFFF}},
        {false, true, {0xFFFFFFFF}, {textColour, 0xFF000000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("tajweed %1 dark %2").arg(c.tajweed).arg(c.dark).toStdString());
        QImage image(1080, 1300, QImage::Format_ARGB32_Premultiplied);
        image.fill(c.dark ? QColor(0xFF1E1E1E) : QColor(0xFFFAF7F3));
        const QString family = FontsExtension::getFontPath(2, c.dark, c.tajweed);
        drawPageLines(image, blocks, family, 60, c.dark ? Qt::white : Qt::black, fonts, 80);
        if (qEnvironmentVariableIsSet("NURAVO_SHOTS"))
            image.save(qEnvironmentVariable("NURAVO_SHOTS") + "/real_" + family + ".png");
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); y += 1)
            for (int x = 0; x < image.width(); x += 1)
                seen.insert(image.pixel(x, y));
        for (QRgb ink : c.present)
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](QRgb p) { return near(p, ink); }))
                << QColor(ink).name().toStdString();
        for (QRgb ink : c.absent)
            if (!c.present.contains(ink))
                EXPECT_FALSE(std::any_of(seen.begin(), seen.end(), [&](QRgb p) { return near(p, ink); }))
                    << QColor(ink).name().toStdString();
    }
}
