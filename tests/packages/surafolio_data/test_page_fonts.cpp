#include "quran/core/cpal_palette.h"
#include "quran/core/glyph_raster.h"
#include "quran/core/qpc_v4_layout_controller.h"
#include "quran/core/quran_fonts_service.h"
#include "quran/core/quran_text_model.h"
#include "service/asset_bundle.h"
#include "service/gzip_json_asset_service.h"
#include "service/idle_release.h"
#include "service/pool_result.h"
#include "service/thread_priority.h"
#include "service/work_pool.h"
#include "tests/packages/surafolio_data/data_test_support.h"
#include "tests/packages/surafolio_data/page_drawing.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <stdexcept>

using namespace surafolio_test;

namespace {
void put16(QByteArray &b, int at, quint16 v) {
    qToBigEndian<quint16>(v, b.data() + at);
}

// The fixture's colour page font, inflated.
QByteArray fixtureFont() {
    QFile f(fixtureRoot() + "/" + QuranFontsService::assetPathForPage(3));
    return f.open(QIODevice::ReadOnly) ? gunzipBytes(f.readAll()) : QByteArray();
}

// Every base glyph of the COLR table pointed at the whole layer list: what a
// damaged copy does to make each glyph cost every layer.
QByteArray withEveryGlyphNamingAllLayers(QByteArray font) {
    const int tables = qFromBigEndian<quint16>(font.constData() + 4);
    for (int i = 0; i < tables; ++i) {
        const int rec = 12 + i * 16;
        if (font.mid(rec, 4) != "COLR")
            continue;
        const int at = int(qFromBigEndian<quint32>(font.constData() + rec + 8));
        const int bases = qFromBigEndian<quint16>(font.constData() + at + 2);
        const int baseAt = at + int(qFromBigEndian<quint32>(font.constData() + at + 4));
        const quint16 layers = qFromBigEndian<quint16>(font.constData() + at + 12);
        for (int b = 0; b < bases; ++b) {
            put16(font, baseAt + b * 6 + 2, 0);
            put16(font, baseAt + b * 6 + 4, layers);
        }
    }
    return font;
}

struct FontSandbox : AssetSandbox {
    // The fixture page font copied under the names of the given pages.
    void providePages(std::initializer_list<int> pages) {
        const QString source = asset(QuranFontsService::assetPathForPage(3));
        for (int p : pages)
            if (p != 3)
                QFile::copy(source, asset(QuranFontsService::assetPathForPage(p)));
    }
    void provideRange(int first, int last) {
        for (int p = first; p <= last; ++p)
            providePages({p});
    }
    std::unique_ptr<QuranFontsService> service(int maxFonts = 24, QThreadPool *pool = nullptr,
                                               int arrivalGapMs = 0) {
        QuranFontsService::Config c;
        c.cacheDirectory = cache();
        c.documentsDirectory = documents();
        c.maxFontsInMemory = maxFonts;
        c.pool = pool;
        c.arrivalGapMs = arrivalGapMs;
        return std::make_unique<QuranFontsService>(c);
    }
    QString cacheFile(int page) const {
        return cache() + QStringLiteral("/quran_fonts_cache/%1/page%2.ttf").arg(kPackDataVersion).arg(page);
    }
    BoxSandbox box;
};
} // namespace

TEST(CpalPalette, VariantColoursFollowTheBaseColourRule) {
    const QList<QRgb> palette{qRgba(30, 30, 30, 200), qRgba(0, 0, 31, 255), qRgba(0, 0, 0, 199),
                              qRgba(220, 0, 0, 255)};
    EXPECT_EQ(CpalPalette::applyBaseColourRule(palette),
              (QList<QRgb>{qRgba(255, 255, 255, 255), qRgba(0, 0, 31, 255), qRgba(0, 0, 0, 199),
                           qRgba(220, 0, 0, 255)}));
    EXPECT_EQ(CpalPalette::setAllColours(palette, 0xFFFF0000), QList<QRgb>(4, 0xFFFF0000));
}

TEST(ColrTable, LayersAndPaletteComeFromTheFontAndRepeatedRangesGiveNone) {
    const QByteArray font = fixtureFont();
    ASSERT_FALSE(font.isEmpty());
    const ColrLayers layers = ColrTable::read(font);
    ASSERT_FALSE(layers.isEmpty());
    qsizetype total = 0;
    for (const auto &list : layers)
        total += list.size();
    EXPECT_FALSE(CpalPalette::readFirstPalette(font).isEmpty());

    // Every glyph naming the whole list: more layers than the table can hold.
    const QByteArray hostile = withEveryGlyphNamingAllLayers(font);
    ASSERT_NE(hostile, font);
    EXPECT_TRUE(ColrTable::read(hostile).isEmpty());
    // Bytes that are no font give nothing at all.
    for (const QByteArray &bytes : {QByteArray("short"), QByteArray(64, '\0')}) {
        EXPECT_TRUE(ColrTable::read(bytes).isEmpty());
        EXPECT_TRUE(CpalPalette::readFirstPalette(bytes).isEmpty());
    }
    EXPECT_GT(total, 0);
}

// Advances read from the metrics table are the font engine's, to the bit:
// a page laid out with either puts every glyph on the same pixel.
TEST(FontAdvances, MetricsTableAdvancesAreTheFontEnginesAtEverySize) {
    const QByteArray font = fixtureFont();
    QList<quint32> glyphs;
    for (const auto &[c, glyph] : FontCmap::mapping(font))
        glyphs << glyph;
    ASSERT_GT(glyphs.size(), 10);
    for (qreal px : {100.0, 37.5, 23.1}) {
        SCOPED_TRACE(px);
        const QList<QPointF> engine = QRawFont(font, px).advancesForGlyphIndexes(glyphs);
        const QList<qreal> read = FontAdvances::read(font, glyphs, px);
        ASSERT_EQ(read.size(), engine.size());
        for (qsizetype i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i], engine[i].x()) << "glyph " << glyphs[i];
    }
}

// The face that checks a page font on its worker gives the ascent and
// descent the font engine gives, at the size it was opened at and at sizes
// it is set to later: lines laid out with either sit on the same baselines.
// Real page fonts: the fixture's header metrics happen to be FreeType's own.
TEST(GlyphRaster, AscentAndDescentAreTheFontEnginesAtEverySize) {
    for (int page : {1, 3, 50, 604}) {
        QFile f(realAssetRoot() + "/" + QuranFontsService::assetPathForPage(page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page;
        const QByteArray font = gunzipBytes(f.readAll());
        GlyphRaster face(font, 100);
        ASSERT_TRUE(face.isValid()) << page;
        for (qreal px : {100.0, 37.5, 24.0, 23.57}) {
            SCOPED_TRACE(testing::Message() << "page " << page << " at " << px);
            ASSERT_TRUE(face.setPixelSize(px));
            const QRawFont engine(font, px);
            EXPECT_EQ(face.ascent(), engine.ascent());
            EXPECT_EQ(face.descent(), engine.descent());
            const GlyphRaster opened(font, px);
            EXPECT_EQ(opened.ascent(), engine.ascent());
        }
    }
}

TEST(FontBytes, OnlyWholeFontsReachTheFontEngine) {
    const QByteArray font = fixtureFont();
    ASSERT_FALSE(font.isEmpty());
    EXPECT_TRUE(FontBytes::usable(font, QuranPageFont::kBaseSize));
    ASSERT_TRUE(QuranPageFont::create(PageFontData{.page = 3, .bytes = font}));

    qint64 tablesEnd = 0;
    for (int i = 0; i < qFromBigEndian<quint16>(font.constData() + 4); ++i) {
        const char *record = font.constData() + 12 + i * 16;
        tablesEnd = qMax<qint64>(tablesEnd, qint64(qFromBigEndian<quint32>(record + 8)) +
                                                qFromBigEndian<quint32>(record + 12));
    }
    QByteArray moreTables = font;
    put16(moreTables, 4, quint16(qFromBigEndian<quint16>(font.constData() + 4) + 40));
    QByteArray pastTheEnd = font;
    qToBigEndian<quint32>(quint32(font.size()), pastTheEnd.data() + 12 + 8); // first table's offset
    const struct {
        const char *what;
        QByteArray bytes;
    } broken[] = {
        {"cut one byte into its last table", font.left(tablesEnd - 1)},
        {"cut in half", font.left(font.size() / 2)},
        {"a directory longer than the file", moreTables},
        {"a table starting at the end", pastTheEnd},
        {"a collection header", QByteArray("ttcf") + font.mid(4)},
        {"too short for a header", font.left(11)},
    };
    for (const auto &c : broken) {
        EXPECT_FALSE(FontBytes::usable(c.bytes, QuranPageFont::kBaseSize)) << c.what;
        EXPECT_FALSE(QuranPageFont::create(PageFontData{.page = 3, .bytes = c.bytes})) << c.what;
    }
}

TEST(QuranFontsService, FamiliesAssetNamesAndFontPaths) {
    EXPECT_TRUE(QuranFontsService::assetPathForPage(7).endsWith("/QCF4007_COLOR-Regular.ttf.gz"));
    EXPECT_TRUE(QuranFontsService::assetPathForPage(604).endsWith("/QCF4604_COLOR-Regular.ttf.gz"));
    EXPECT_EQ(QuranFontsService::assetPathForPage(1),
              "packages/surafolio/assets/fonts/quran_fonts_qfc4/QCF4001_COLOR-Regular.ttf.gz");
    struct Case {
        bool dark, tajweed;
        const char *family;
    } cases[] = {
        {false, true, "page3"}, {true, true, "page3d"}, {false, false, "page3n"}, {true, false, "page3nd"}};
    for (const Case &c : cases) {
        EXPECT_EQ(FontsExtension::getFontPath(2, c.dark, c.tajweed), QString::fromLatin1(c.family));
        EXPECT_EQ(PageFontFamily::parse(c.family)->page, 3);
    }
    EXPECT_EQ(FontsExtension::getRedFontPath(603), "page604nr");
    EXPECT_EQ(PageFontFamily::parse("page604nr")->variant, PageFontVariant::red);
    EXPECT_FALSE(PageFontFamily::parse("page605").has_value());
    EXPECT_FALSE(PageFontFamily::parse("page3x").has_value());
}

TEST(QuranFontsService, LoadsTheRadiusClampedToTheMushaf) {
    FontSandbox box;
    box.provideRange(1, 6);
    box.provideRange(599, 604);
    struct Case {
        int page, radius;
        QList<int> loaded;
    } cases[] = {{1, 5, {1, 2, 3, 4, 5, 6}}, {604, 5, {599, 600, 601, 602, 603, 604}}, {3, 0, {3}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        auto fonts = box.service();
        ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(c.page, c.radius)));
        EXPECT_EQ(fonts->loadedPages(), c.loaded);
        for (int p : c.loaded)
            EXPECT_TRUE(fonts->isPageReady(p));
    }
}

TEST(QuranFontsService, ConcurrentRequestsShareOneLoadAndTheDiskCacheServesLaterRuns) {
    FontSandbox box;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    (void)QtConcurrent::run(&pool, [&gate] { gate.acquire(); });
    auto fonts = box.service(24, &pool);
    const int before = fonts->inflateCount();
    QFuture<void> a = fonts->ensurePagesLoaded(3, 0);
    QFuture<void> b = fonts->ensurePagesLoaded(3, 0);
    EXPECT_FALSE(fonts->isPageReady(3));
    gate.release();
    ASSERT_TRUE(waitFor(a));
    ASSERT_TRUE(waitFor(b));
    EXPECT_TRUE(fonts->isPageReady(3));
    EXPECT_EQ(fonts->inflateCount() - before, 1);
    // The inflated bytes are kept as they are (written once the font is in,
    // its digests last).
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(box.cacheFile(3) + ".sha256"); }));
    QFile cached(box.cacheFile(3));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    QFile packaged(box.asset(QuranFontsService::assetPathForPage(3)));
    ASSERT_TRUE(packaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), gunzipBytes(packaged.readAll()));

    auto nextRun = box.service();
    ASSERT_TRUE(waitFor(nextRun->ensurePagesLoaded(3, 0)));
    EXPECT_TRUE(nextRun->isPageReady(3));
    EXPECT_EQ(fonts->inflateCount() - before, 1);
}

// A page font is loaded by a worker below the UI thread: on a busy core the
// frame being drawn goes first. The pool's one thread loads the font, then
// says where it stands.
TEST(QuranFontsService, FontsLoadBelowTheInterfaceThread) {
    FontSandbox box;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1); // the thread that loaded the font is the one asked
    auto fonts = box.service(24, &pool);
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(3, 0)));
    ASSERT_TRUE(fonts->isPageReady(3));
    // Asked by a job of its own: a future waited for may run on the waiting thread.
    std::atomic<int> loader{INT_MIN};
    pool.start([&loader] { loader = surafolio::threadNiceness(); });
    ASSERT_TRUE(waitUntil([&] { return loader != INT_MIN; }));
    EXPECT_GT(loader.load(), surafolio::threadNiceness());
}

// Fonts are taken in one per frame, the page asked about first and then its
// neighbours by distance (the next page before the previous one), so no
// frame pays for several arrivals. The page asked about is taken in as soon
// as it is made, whatever waits.
TEST(QuranFontsService, FontsFinishedTogetherAreTakenInOneAtATimeNearestFirst) {
    FontSandbox box;
    box.provideRange(2, 6);
    box.providePages({40});
    struct Case {
        const char *name;
        int gapMs;
        QList<int> readyAfterTheWorkers; // once every font is made and the loop has turned
    } cases[] = {{"a long frame", 3600 * 1000, {4}}, {"no gap", 0, {4, 5, 3, 6, 2}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        QSemaphore gate;
        (void)QtConcurrent::run(&pool, [&gate] { gate.acquire(); });
        auto fonts = box.service(24, &pool, c.gapMs);
        QList<int> order;
        QObject::connect(fonts.get(), &QuranFontsService::pageReady, fonts.get(), [&](int p) { order << p; });
        const QFuture<void> all = fonts->ensurePagesLoaded(4, 2);
        gate.release();
        pool.waitForDone();
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        if (c.gapMs > 0) {
            EXPECT_EQ(order, c.readyAfterTheWorkers);
            EXPECT_EQ(fonts->loadedPages(), c.readyAfterTheWorkers);
            EXPECT_FALSE(all.isFinished());
            // A jump while the neighbours wait their turn.
            const QFuture<void> far = fonts->ensurePagesLoaded(40, 0);
            EXPECT_TRUE(waitUntil([&] { return far.isFinished(); }));
            EXPECT_EQ(order, c.readyAfterTheWorkers + QList<int>{40});
            continue;
        }
        ASSERT_TRUE(waitFor(all));
        EXPECT_EQ(order, c.readyAfterTheWorkers);
    }
}

// A jump far away: the page asked for starts loading first, alone, and its
// neighbours only once it is in, nearest first, leaving a worker free for
// the next jump. A jump made while earlier loads still wait goes ahead of them.
TEST(QuranFontsService, ThePageAskedForLoadsBeforeItsNeighbours) {
    FontSandbox box;
    box.provideRange(8, 12);
    box.provideRange(298, 302);
    struct Case {
        const char *name;
        int workers;                         // one of them held until the requests are made
        QList<std::pair<int, int>> requests; // page, radius
        QList<int> startedAtOnce;            // with a worker free, yet alone
        QList<int> startedWhenIn;            // once the page asked for last is in
        QList<int> started;
    } cases[] = {
        {"a far page", 2, {{300, 2}}, {300}, {300, 301}, {300, 301, 299, 302, 298}},
        // The earlier page's neighbours follow, nearest the page asked for last.
        {"a jump while neighbours wait",
         1,
         {{10, 2}, {300, 0}},
         {10},
         {10, 300, 12},
         {10, 300, 12, 11, 9, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QThreadPool pool;
        pool.setMaxThreadCount(c.workers);
        QSemaphore gate;
        (void)QtConcurrent::run(&pool, [&gate] { gate.acquire(); });
        auto fonts = box.service(24, &pool);
        // A load asks for its glyph images as it starts.
        QList<int> started;
        fonts->glyphRequest = [&](int p) -> std::optional<GlyphRequest> {
            started << p;
            return std::nullopt;
        };
        // What starts once the page is in, seen while the workers are held
        // so that no later load can end and start others.
        QList<int> startedWhenIn;
        QSemaphore hold;
        QObject::connect(fonts.get(), &QuranFontsService::pageReady, fonts.get(), [&](int p) {
            if (p != c.requests.last().first)
                return;
            for (int i = 0; i < c.workers; ++i)
                (void)QtConcurrent::run(&pool, [&hold] { hold.acquire(); });
            QMetaObject::invokeMethod(
                fonts.get(),
                [&] {
                    startedWhenIn = started;
                    hold.release(c.workers);
                },
                Qt::QueuedConnection);
        });
        QList<QFuture<void>> all;
        for (const auto &[page, radius] : c.requests)
            all << fonts->ensurePagesLoaded(page, radius);
        EXPECT_EQ(started, c.startedAtOnce);
        gate.release();
        for (const QFuture<void> &f : all)
            ASSERT_TRUE(waitFor(f));
        EXPECT_EQ(startedWhenIn, c.startedWhenIn);
        EXPECT_EQ(started, c.started);
    }
}

// The page asked for does not wait behind work queued on the pool before
// it (disk writes of earlier fonts, canvases being cleared).
TEST(QuranFontsService, ThePageAskedForGoesAheadOfWorkQueuedBeforeIt) {
    FontSandbox box;
    box.providePages({300});
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    (void)QtConcurrent::run(&pool, [&gate] { gate.acquire(); });
    auto fonts = box.service(24, &pool);
    const int before = fonts->inflateCount();
    std::atomic_int inflatedWhenEarlierRan{-1};
    QFuture<void> earlier =
        QtConcurrent::run(&pool, [&] { inflatedWhenEarlierRan = fonts->inflateCount() - before; });
    QFuture<void> page = fonts->ensurePagesLoaded(300, 0);
    gate.release();
    ASSERT_TRUE(waitFor(page));
    ASSERT_TRUE(waitFor(earlier));
    EXPECT_EQ(inflatedWhenEarlierRan.load(), 1);
}

// With every worker busy with work that can wait (a neighbour's glyph
// images), the page asked for starts at that work's next step instead of
// after it, and loads once though the pool starts it again later.
TEST(QuranFontsService, ThePageAskedForStartsInsideWorkThatCanWait) {
    FontSandbox box;
    box.providePages({300});
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::atomic_bool release{false}, running{false};
    QFuture<void> busy = QtConcurrent::run(&pool, [&] {
        running = true;
        QDeadlineTimer bound(60000); // a bound for a broken build, not a timing
        while (!release && !bound.hasExpired()) {
            surafolio::yieldToAwaited();
            QThread::yieldCurrentThread();
        }
    });
    while (!running)
        QThread::yieldCurrentThread();
    auto fonts = box.service(24, &pool);
    const int before = fonts->inflateCount();
    int ready = 0;
    QObject::connect(fonts.get(), &QuranFontsService::pageReady, fonts.get(),
                     [&](int p) { ready += p == 300; });
    QFuture<void> page = fonts->ensurePagesLoaded(300, 0);
    EXPECT_TRUE(waitFor(page));
    EXPECT_FALSE(busy.isFinished()); // in while the only worker was still busy
    release = true;
    ASSERT_TRUE(waitFor(busy));
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(fonts->inflateCount() - before, 1);
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(fonts->isPageReady(300));
}

TEST(QuranFontsService, DamagedCacheIsRebuiltOnceAndFailuresAreRetriedOnRequest) {
    FontSandbox box;
    auto fonts = box.service();
    QDir().mkpath(QFileInfo(box.cacheFile(3)).absolutePath());
    QFile bad(box.cacheFile(3));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a font");
    bad.close();
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(3, 0)));
    EXPECT_TRUE(fonts->isPageReady(3));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(box.cacheFile(3)).size() > 100; }));

    // A packaged font that is no font: reported, not ready, the error kept for the view.
    QFile broken(box.asset(QuranFontsService::assetPathForPage(8)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(gzip("garbage"));
    broken.close();
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(8, 0)));
    EXPECT_FALSE(fonts->isPageReady(8));
    EXPECT_FALSE(fonts->pageLoadError(8).isEmpty());

    // A missing page fails, and loads on the next request once it is there.
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(9, 0)));
    EXPECT_TRUE(fonts->pageLoadError(9).contains("QCF4009"));
    box.providePages({9});
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(9, 0)));
    EXPECT_TRUE(fonts->isPageReady(9));
    EXPECT_TRUE(fonts->pageLoadError(9).isEmpty()) << fonts->pageLoadError(9).toStdString();
}

TEST(QuranFontsService, HoldsAtMostTheBoundAndReloadsDroppedPagesFromDisk) {
    FontSandbox box;
    box.provideRange(1, 5);
    auto fonts = box.service(3);
    for (int p = 1; p <= 5; ++p)
        ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(p, 0)));
    EXPECT_EQ(fonts->loadedPages(), (QList<int>{3, 4, 5}));
    EXPECT_EQ(fonts->pageFont(1), nullptr);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(box.cacheFile(1) + ".sha256"); }));
    const int inflated = fonts->inflateCount();
    ASSERT_NE(fonts->pageFont(3), nullptr); // page 3 becomes the most recent
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(1, 0)));
    EXPECT_EQ(fonts->loadedPages(), (QList<int>{1, 3, 5}));
    EXPECT_EQ(fonts->inflateCount(), inflated);
}

// The memory of fonts let go of goes back to the system once the caches
// are quiet, though the fonts held never came near their byte bound.
TEST(QuranFontsService, FontsLetGoOfHandTheirMemoryBackOnceQuiet) {
    FontSandbox box;
    box.provideRange(1, 3);
    auto fonts = box.service(2);
    for (int p = 1; p <= 2; ++p)
        ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(p, 0)));
    ASSERT_LT(fonts->heldBytes(), surafolio::CacheBudgets::kPageFontBytes);
    const int before = freedHeapReleases();
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(3, 0))); // page 1 goes
    EXPECT_EQ(fonts->loadedPages(), (QList<int>{2, 3}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return freedHeapReleases() > before; }, 20000));
}

// Glyph images are let go of on the workers that draw them: their ask
// reaches the quiet-time release too.
TEST(QuranFontsService, MemoryLetGoOfOnAWorkerIsHandedBackOnceQuiet) {
    const int before = freedHeapReleases();
    QtConcurrent::run([] { releaseFreedHeapWhenIdle(); }).waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return freedHeapReleases() > before; }, 20000));
}

TEST(QuranFontsService, OverTheByteBoundOldFontsGiveUpOutlinesBeforeAnyPageGoes) {
    FontSandbox box;
    box.provideRange(1, 4);
    const auto service = [&box](qsizetype maxBytes) {
        QuranFontsService::Config c;
        c.cacheDirectory = box.cache();
        c.documentsDirectory = box.documents();
        c.maxBytesInMemory = maxBytes;
        return std::make_unique<QuranFontsService>(c);
    };
    // A scaling painter fills outlines, which the font then keeps.
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    const auto drawOn = [&image](QuranFontsService &fonts, int page) {
        QPainter p(&image);
        p.scale(1.5, 1.5);
        fonts.pageFont(page)->paintGlyphs(p, {10, 100}, {1, 2, 3, 4, 5, 6, 7, 8}, 40,
                                          PageFontVariant::tajweed, Qt::black);
    };
    const auto recount = [](QuranFontsService &fonts) {
        qsizetype sum = 0;
        for (int p : fonts.loadedPages())
            sum += fonts.pageFont(p)->memoryCost();
        return sum;
    };

    // The cost of a font as loaded and of the outlines drawing adds.
    auto probe = service(qsizetype(1) << 40);
    ASSERT_TRUE(waitFor(probe->ensurePagesLoaded(1, 0)));
    const qsizetype bare = probe->heldBytes();
    drawOn(*probe, 1);
    const qsizetype outlines = probe->heldBytes() - bare;
    ASSERT_GT(outlines, 0);
    EXPECT_EQ(probe->heldBytes(), recount(*probe));

    // Three drawn pages and a fourth just over the bound: the least recent
    // font gives up its outlines, every page stays loaded.
    auto fonts = service(4 * bare + 3 * outlines - 1);
    for (int p = 1; p <= 3; ++p) {
        ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(p, 0)));
        drawOn(*fonts, p);
    }
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(4, 0)));
    EXPECT_EQ(fonts->loadedPages(), (QList<int>{1, 2, 3, 4}));
    EXPECT_FALSE(fonts->pageFont(1)->hasOutlines());
    EXPECT_TRUE(fonts->pageFont(2)->hasOutlines());
    EXPECT_TRUE(fonts->pageFont(3)->hasOutlines());
    EXPECT_EQ(fonts->heldBytes(), 4 * bare + 2 * outlines);
    EXPECT_EQ(fonts->heldBytes(), recount(*fonts));

    // Drawing alone goes over too: the next use of a font trims the others.
    drawOn(*fonts, 4);
    ASSERT_NE(fonts->pageFont(4), nullptr);
    EXPECT_FALSE(fonts->pageFont(2)->hasOutlines());
    EXPECT_TRUE(fonts->pageFont(3)->hasOutlines());
    EXPECT_TRUE(fonts->pageFont(4)->hasOutlines());
    EXPECT_EQ(fonts->heldBytes(), 4 * bare + 2 * outlines);
}

TEST(QuranFontsService, RedVariantFollowsTheTenReadingsMode) {
    FontSandbox box;
    box.provideRange(1, 4);
    auto fonts = box.service();
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(2, 1)));
    for (int p = 1; p <= 3; ++p)
        EXPECT_FALSE(fonts->hasRedVariant(p));
    QFuture<void> first = fonts->ensureRedVariantsLoaded();
    QFuture<void> joined = fonts->ensureRedVariantsLoaded();
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(joined));
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(fonts->hasRedVariant(p));
    box.box.store().setInt("isTenRecitations", 1);
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(4, 0)));
    EXPECT_TRUE(fonts->hasRedVariant(4));
}

TEST(QuranFontsService, LegacyDocumentsCacheIsRemoved) {
    FontSandbox box;
    QDir().mkpath(box.documents() + "/quran_fonts_cache");
    QFile old(box.documents() + "/quran_fonts_cache/page1.ttf");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    auto fonts = box.service();
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(3, 0)));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(box.documents() + "/quran_fonts_cache"); }));
}

// Among the user's documents only the cache's own files go; a file of the
// user's in that folder stays, and so does the folder with it.
TEST(QuranFontsService, LegacyDocumentsCacheKeepsTheUsersFiles) {
    FontSandbox box;
    const QString legacy = box.documents() + "/quran_fonts_cache";
    const QStringList ours{"page1.ttf", "page604.ttf", "page604.ttf.sha256"};
    const QStringList theirs{"notes.txt", "page605.ttf", "page1.ttf.bak", "mine/page2.ttf"};
    for (const QString &name : ours + theirs) {
        QDir().mkpath(QFileInfo(legacy + "/" + name).path());
        QFile f(legacy + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    auto fonts = box.service();
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(3, 0)));
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(ours.begin(), ours.end(),
                            [&](const QString &n) { return QFileInfo::exists(legacy + "/" + n); });
    }));
    for (const QString &name : theirs)
        EXPECT_TRUE(QFileInfo::exists(legacy + "/" + name)) << name.toStdString();
}

TEST(QuranFontsService, FontsCachedFromAnotherPackVersionAreDropped) {
    FontSandbox box;
    const QString root = box.cache() + "/quran_fonts_cache";
    for (const QString &stale : {root + "/page3.ttf", root + "/v0.0.1/page3.ttf"}) {
        QDir().mkpath(QFileInfo(stale).path());
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older pack's font");
    }
    auto fonts = box.service();
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(3, 0)));
    EXPECT_TRUE(fonts->isPageReady(3));
    EXPECT_TRUE(waitUntil(
        [&] { return !QFileInfo::exists(root + "/page3.ttf") && !QFileInfo::exists(root + "/v0.0.1"); }));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(box.cacheFile(3)); }));
}

TEST(PageFontSizeHelper, LineSizeTableAndFlowingSize) {
    const QSizeF portrait(400, 800), narrow(350, 700), landscape(1200, 800), tablet(700, 1000);
    struct Case {
        int page;
        QSizeF screen;
        double size;
    } cases[] = {{1, landscape, 35},    {300, landscape, 35},  {5, tablet, 15},       {1, narrow, 20},
                 {1, portrait, 25},     {3, portrait, 23.1},   {145, portrait, 22.7}, {533, portrait, 22.5},
                 {156, portrait, 23.4}, {593, portrait, 23},   {70, portrait, 23.5},  {501, portrait, 23.7},
                 {575, portrait, 23},   {447, portrait, 22.8}, {604, portrait, 23.1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_DOUBLE_EQ(PageFontSizeHelper::getFontSize(c.page - 1, c.screen), c.size);
    }
    EXPECT_DOUBLE_EQ(PageFontSizeHelper::getFontSize(2, portrait, [](double s) { return s * 2; }), 46.2);

    EXPECT_DOUBLE_EQ(PageFontSizeHelper::hafsFontSize(QSizeF(392.72727272727275, 800)), 22);
    EXPECT_DOUBLE_EQ(PageFontSizeHelper::hafsFontSize(QSizeF(500, 800), 100), 16);
    EXPECT_NEAR(PageFontSizeHelper::hafsFontSize(QSizeF(2000, 1000), 2000), 31.68, 1e-9);
    EXPECT_DOUBLE_EQ(PageFontSizeHelper::hafsFontSize(QSizeF(392.72727272727275, 800), 0),
                     22); // 0: screen width
}

namespace {
QColor pixel(const QImage &img, QPointF p) {
    return img.pixelColor(p.toPoint());
}
bool near(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}
} // namespace

// Page 3 drawn through the engine with tajweed on and off, in light and dark.
TEST(PageDrawing, PageThreeColoursFollowTajweedAndMode) {
    FontSandbox box;
    GzipJsonAssetService::Config config;
    config.documentsDirectory = box.documents();
    GzipJsonAssetService assets(config);
    QuranTextModel text{QuranRepository(&assets)};
    ASSERT_TRUE(waitFor(text.fillQuranText()));
    QpcV4LayoutController layout([] { return true; }, [&](int s, int a) { return text.resolveAyahUq(a, s); });
    layout.setAssetService(&assets);
    ASSERT_TRUE(waitFor(layout.prewarmQpcV4Pages(2)));
    const QpcV4Blocks blocks = layout.getQpcV4BlocksForPageSync(3);
    auto fonts = box.service();
    ASSERT_TRUE(waitFor(fonts->ensurePagesLoaded(3, 0)));

    const QColor light(0xFFFAF7F3), dark(0xFF1E1E1E);
    const QColor body(20, 20, 20), red(220, 0, 0), green(0, 160, 0);
    struct Case {
        bool tajweed, isDark;
        QColor body, redMark, greenMark;
    } cases[] = {
        {true, false, body, red, green},
        {true, true, Qt::white, red, green},
        {false, false, Qt::black, Qt::black, Qt::black},
        {false, true, Qt::white, Qt::white, Qt::white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("tajweed %1 dark %2").arg(c.tajweed).arg(c.isDark).toStdString());
        QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
        const QColor surface = c.isDark ? dark : light;
        image.fill(surface);
        const QString family = FontsExtension::getFontPath(2, c.isDark, c.tajweed);
        const auto origins =
            drawPageLines(image, blocks, family, 100, c.isDark ? Qt::white : Qt::black, *fonts);
        ASSERT_EQ(origins.size(), 9); // 5 words of 2:4 and 4 of 2:5
        if (qEnvironmentVariableIsSet("NURAVO_SHOTS"))
            image.save(qEnvironmentVariable("NURAVO_SHOTS") +
                       QStringLiteral("/page3_t%1_d%2.png").arg(c.tajweed).arg(c.isDark));
        for (auto it = origins.cbegin(); it != origins.cend(); ++it) {
            // Body at x 5..45, mark at x 50..70 of each 80-pixel word.
            const QPointF o = it.value();
            EXPECT_TRUE(near(pixel(image, o + QPointF(25, -25)), c.body)) << it.key();
            const int design = it.key() % 3; // 0 red mark, 1 none, 2 green mark
            const QColor mark = design == 0 ? c.redMark : design == 2 ? c.greenMark : surface;
            EXPECT_TRUE(near(pixel(image, o + QPointF(60, -25)), mark))
                << it.key() << " " << pixel(image, o + QPointF(60, -25)).name().toStdString();
            EXPECT_TRUE(near(pixel(image, o + QPointF(75, -25)), surface)) << it.key();
        }
    }
    // Glyph images drawn ahead on workers give the same page as drawing on demand.
    QStringList texts;
    for (const auto &b : blocks)
        if (b->kind() == QpcV4RenderBlock::Kind::ayahLine)
            for (const auto &seg : static_cast<const QpcV4AyahLineBlock &>(*b).segments)
                texts << seg.text;
    QuranPageFont::clearGlyphImageCache();
    QImage onDemand(600, 300, QImage::Format_ARGB32_Premultiplied);
    onDemand.fill(light);
    drawPageLines(onDemand, blocks, "page3", 100, Qt::black, *fonts);
    QuranPageFont::clearGlyphImageCache();
    ASSERT_TRUE(waitFor(fonts->prepareGlyphImages("page3", texts, 100, Qt::black)));
    QImage prepared(600, 300, QImage::Format_ARGB32_Premultiplied);
    prepared.fill(light);
    drawPageLines(prepared, blocks, "page3", 100, Qt::black, *fonts);
    EXPECT_EQ(prepared, onDemand);
    // A scaled painter draws the outlines themselves: the colours still hold.
    QImage scaled(600, 300, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(light);
    {
        QPainter painter(&scaled);
        painter.scale(2, 2);
        const auto font = fonts->pageFont(3);
        font->paintText(painter, QPointF(0, 60), QString(QChar(0xE000 + 42)), 50, PageFontVariant::tajweed,
                        Qt::black);
    }
    EXPECT_TRUE(near(scaled.pixelColor(25, 95), QColor(20, 20, 20)));
    EXPECT_TRUE(near(scaled.pixelColor(60, 95), QColor(220, 0, 0)));

    // A page that is not loaded draws nothing and says so.
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    EXPECT_LT(paintPageFontText(p, "page9", QPointF(0, 5), "x", 10, Qt::black, fonts.get()), 0);
}

namespace {
// Page 3's lines and fonts, for drawing its glyphs as the fitted page does.
struct PageThree {
    FontSandbox box;
    GzipJsonAssetService::Config config = [this] {
        GzipJsonAssetService::Config c;
        c.documentsDirectory = box.documents();
        return c;
    }();
    GzipJsonAssetService assets{config};
    QuranTextModel text{QuranRepository(&assets)};
    std::unique_ptr<QuranFontsService> fonts = box.service();
    QpcV4Blocks blocks;
    QStringList texts;

    bool load() {
        if (!waitFor(text.fillQuranText()))
            return false;
        QpcV4LayoutController layout([] { return true; },
                                     [&](int s, int a) { return text.resolveAyahUq(a, s); });
        layout.setAssetService(&assets);
        if (!waitFor(layout.prewarmQpcV4Pages(2)) || !waitFor(fonts->ensurePagesLoaded(3, 0)))
            return false;
        blocks = layout.getQpcV4BlocksForPageSync(3);
        for (const auto &b : blocks)
            if (b->kind() == QpcV4RenderBlock::Kind::ayahLine)
                for (const auto &seg : static_cast<const QpcV4AyahLineBlock &>(*b).segments)
                    texts << seg.text;
        return !texts.isEmpty();
    }
    // The words at 100 pixels in page units through a painter scaled by s,
    // each line right to left, as the page views draw them.
    QImage draw(qreal s, PageFontVariant variant, const QColor &ink, const QColor &paper) {
        QImage image(int(800 * s), int(500 * s), QImage::Format_ARGB32_Premultiplied);
        image.fill(paper);
        QPainter p(&image);
        p.scale(s, s);
        const auto font = fonts->pageFont(3);
        qreal baseline = 100;
        for (const auto &b : blocks) {
            if (b->kind() != QpcV4RenderBlock::Kind::ayahLine)
                continue;
            qreal right = 790;
            for (const auto &seg : static_cast<const QpcV4AyahLineBlock &>(*b).segments) {
                // Fractional origins, as justified lines have.
                right -= font->horizontalAdvance(seg.text, 100) + 3.37;
                font->paintText(p, QPointF(right, baseline), seg.text, 100, variant, ink);
            }
            baseline += 120;
        }
        return image;
    }
};

// How far two drawings of the same page differ: the mean channel difference
// over the ink (pixels not of the paper in either), and each drawing's ink
// per channel (how far from the paper, summed), which a shift by part of a
// pixel keeps but a missing layer, a wrong colour or size does not.
struct Difference {
    double inkMean = 0;
    std::array<double, 3> a{}, b{};
};
Difference differenceOf(const QImage &a, const QImage &b, const QColor &paper) {
    Difference d;
    qint64 ink = 0, sum = 0;
    const int bg[3] = {paper.red(), paper.green(), paper.blue()};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == paper.rgba() && q == paper.rgba())
                continue;
            ++ink;
            const int pc[3] = {qRed(p), qGreen(p), qBlue(p)}, qc[3] = {qRed(q), qGreen(q), qBlue(q)};
            int m = 0;
            for (int c = 0; c < 3; ++c) {
                m = std::max(m, qAbs(pc[c] - qc[c]));
                d.a[c] += qAbs(pc[c] - bg[c]);
                d.b[c] += qAbs(qc[c] - bg[c]);
            }
            sum += m;
        }
    d.inkMean = ink ? double(sum) / ink : 0;
    return d;
}
} // namespace

// A page fitted to its window is drawn through a scaled painter: with the
// images prepared at that device size it looks as it does from the outlines.
TEST(PageGlyphImages, ScaledPageDrawsPreparedImagesLikeItsOutlines) {
    PageThree page;
    ASSERT_TRUE(page.load());
    const QColor light(0xFFFAF7F3), dark(0xFF1E1E1E);
    struct Case {
        PageFontVariant variant;
        QColor ink, paper;
        qreal scale;
    } cases[] = {
        {PageFontVariant::tajweed, Qt::black, light, 0.25},
        {PageFontVariant::tajweed, Qt::black, light, 0.6},
        {PageFontVariant::dark, Qt::white, dark, 0.33},
        {PageFontVariant::noTajweed, Qt::black, light, 0.4},
    };
    const auto font = page.fonts->pageFont(3);
    const quint32 firstGlyph = font->glyphIndexes(page.texts.first()).first();
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("variant %1 scale %2").arg(int(c.variant)).arg(c.scale).toStdString());
        QuranPageFont::clearGlyphImageCache();
        const QImage outlines = page.draw(c.scale, c.variant, c.ink, c.paper);
        EXPECT_EQ(QuranPageFont::glyphImageCacheBytes(), 0); // a scaled painter makes no images itself
        ASSERT_TRUE(
            waitFor(font->prepareGlyphImages(page.texts, 100 * c.scale, c.variant, c.ink, page.fonts.get())));
        ASSERT_TRUE(font->hasGlyphImage(firstGlyph, 100 * c.scale, c.variant, c.ink));
        const QImage images = page.draw(c.scale, c.variant, c.ink, c.paper);
        if (qEnvironmentVariableIsSet("NURAVO_SHOTS")) {
            outlines.save(qEnvironmentVariable("NURAVO_SHOTS") +
                          QStringLiteral("/outlines_%1.png").arg(&c - cases));
            images.save(qEnvironmentVariable("NURAVO_SHOTS") +
                        QStringLiteral("/images_%1.png").arg(&c - cases));
        }
        // Images sit on whole device pixels: edges move by under half a
        // pixel, every layer keeps its colour and its area.
        const Difference d = differenceOf(outlines, images, c.paper);
        EXPECT_LT(d.inkMean, 30);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(d.b[ch], d.a[ch], 0.01 * d.a[ch]) << "channel " << ch;
        // Images made for another size or look are not used for this one.
        EXPECT_FALSE(font->hasGlyphImage(firstGlyph, 100 * c.scale + 1, c.variant, c.ink));
        EXPECT_FALSE(font->hasGlyphImage(firstGlyph, 100 * c.scale, PageFontVariant::red, c.ink));
    }
}

// A font loaded again for a page that was on screen brings that page's glyph
// images with it: its first paint after the arrival only copies them, and
// they are the images a preparation after the arrival would make.
TEST(PageGlyphImages, FontLoadedWithARequestArrivesWithItsImages) {
    PageThree page;
    ASSERT_TRUE(page.load());
    const qreal px = 37.5;
    const QColor ink(Qt::white), paper(0xFF1E1E1E);
    const auto variant = PageFontVariant::dark;
    const qreal advanceBefore = page.fonts->pageFont(3)->horizontalAdvance(page.texts.first(), px);
    struct Case {
        const char *name;
        bool requested;
    } cases[] = {{"asked for", true}, {"not asked for", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page.fonts->dropPage(3);
        QuranPageFont::clearGlyphImageCache();
        page.fonts->glyphRequest = [&](int p) -> std::optional<GlyphRequest> {
            if (!c.requested || p != 3)
                return std::nullopt;
            return GlyphRequest{{}, px, variant, ink};
        };
        std::optional<bool> imagesAtArrival;
        QObject context;
        QObject::connect(page.fonts.get(), &QuranFontsService::pageReady, &context, [&](int p) {
            if (p == 3)
                imagesAtArrival = page.fonts->pageFont(3)->hasGlyphImages(page.texts, px, variant, ink);
        });
        ASSERT_TRUE(waitFor(page.fonts->ensurePagesLoaded(3, 0)));
        ASSERT_TRUE(imagesAtArrival.has_value());
        EXPECT_EQ(*imagesAtArrival, c.requested);
        EXPECT_DOUBLE_EQ(page.fonts->pageFont(3)->horizontalAdvance(page.texts.first(), px), advanceBefore);
    }
    page.fonts->dropPage(3);
    QuranPageFont::clearGlyphImageCache();
    page.fonts->glyphRequest = [&](int) -> std::optional<GlyphRequest> {
        return GlyphRequest{{}, px, variant, ink};
    };
    ASSERT_TRUE(waitFor(page.fonts->ensurePagesLoaded(3, 0)));
    const QImage withTheFont = page.draw(px / 100, variant, ink, paper);
    QuranPageFont::clearGlyphImageCache();
    ASSERT_TRUE(
        waitFor(page.fonts->pageFont(3)->prepareGlyphImages(page.texts, px, variant, ink, page.fonts.get())));
    EXPECT_EQ(page.draw(px / 100, variant, ink, paper), withTheFont);
}

// The page asked for starts reading its font before its look is known: the
// look given while the font is read (the page working out its size) is the
// one its glyph images come with. A page that fails to work it out still
// gets its font, without images.
TEST(PageGlyphImages, ALookGivenWhileTheFontIsReadComesWithIt) {
    PageThree page;
    ASSERT_TRUE(page.load());
    const qreal px = 41.25;
    const QColor ink(Qt::black);
    const auto variant = PageFontVariant::tajweed;
    std::optional<GlyphRequest> look; // unknown as the load starts
    page.fonts->glyphRequest = [&](int p) { return p == 3 ? look : std::nullopt; };
    struct Case {
        const char *name;
        bool fails;
    } cases[] = {{"worked out", false}, {"failed", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page.fonts->dropPage(3);
        QuranPageFont::clearGlyphImageCache();
        look.reset();
        try {
            page.fonts->ensurePagesLoadedWhile(3, 0, [&] {
                if (c.fails)
                    throw std::runtime_error("no size yet");
                look = GlyphRequest{{}, px, variant, ink};
            });
        } catch (const std::runtime_error &) {
            EXPECT_TRUE(c.fails);
        }
        ASSERT_TRUE(waitUntil([&] { return page.fonts->isPageReady(3); }));
        EXPECT_EQ(page.fonts->pageFont(3)->hasGlyphImages(page.texts, px, variant, ink), !c.fails);
    }
}

// What the worker measures for laying a page out (the glyphs of each
// character, the font's ascent and descent, advances from the metrics
// table, ink from the loads that draw the images or from the outlines) is
// what the font engine gives for the same words.
TEST(PageGlyphImages, WorkerMeasuresAsTheFontEngineDoes) {
    PageThree page;
    ASSERT_TRUE(page.load());
    PageFontData bare;
    bare.page = 3;
    bare.bytes = fixtureFont();
    bare.layers = ColrTable::read(bare.bytes);
    const auto engine = QuranPageFont::create(bare); // measures through QRawFont and its paths
    ASSERT_TRUE(engine);
    struct Case {
        const char *name;
        std::optional<GlyphRequest> request;
    } cases[] = {{"with images", GlyphRequest{{}, 37.5, PageFontVariant::tajweed, Qt::black}},
                 {"with images for some words",
                  GlyphRequest{{page.texts.first()}, 23.1, PageFontVariant::dark, Qt::white}},
                 {"without images", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page.fonts->dropPage(3);
        page.fonts->glyphRequest = [&](int) { return c.request; };
        ASSERT_TRUE(waitFor(page.fonts->ensurePagesLoaded(3, 0)));
        const auto loaded = page.fonts->pageFont(3);
        EXPECT_EQ(loaded->ascent(100), engine->ascent(100));
        EXPECT_EQ(loaded->descent(100), engine->descent(100));
        // Every mapped character, a space and characters the font lacks
        // find the glyphs the font engine finds.
        QStringList texts = page.texts;
        texts << FontCmap::characters(bare.bytes) << QStringLiteral(" A\u0628 ")
              << QString::fromUcs4(U"\U0001F600");
        for (const QString &text : std::as_const(texts))
            EXPECT_EQ(loaded->glyphIndexes(text), engine->rawFont().glyphIndexesForString(text));
        for (const QString &text : std::as_const(page.texts)) {
            EXPECT_EQ(loaded->horizontalAdvance(text, 100), engine->horizontalAdvance(text, 100));
            const QRectF a = loaded->inkBounds(text, 100), b = engine->inkBounds(text, 100);
            for (auto edge : {&QRectF::left, &QRectF::top, &QRectF::right, &QRectF::bottom})
                EXPECT_NEAR((a.*edge)(), (b.*edge)(), 0.05) << text.toStdString();
        }
        // Laying the page out opened no font engine on this thread.
        EXPECT_FALSE(loaded->engineOpen());
    }
}

// Every piece of pool work reports once, on the application's thread, with
// its result or what it threw, and not at all to a context gone meanwhile.
// Many small jobs, a few started at each turn of the loop as pages are: a
// continuation on a future a pool thread was finishing crashed now and
// then on its second run.
TEST(PoolWork, EachJobReportsOnceOnTheApplicationsThread) {
    constexpr int kJobs = 300000;
    QObject context;
    std::vector<int> seen(kJobs, 0);
    int started = 0, reports = 0, errors = 0;
    const auto start = [&](int i) {
        surafolio::runOnPool(
            surafolio::workPool(), i % 2, &context,
            [i] {
                if (i % 1000 == 7)
                    throw std::runtime_error("job failed");
                return i;
            },
            [&, i](const std::shared_ptr<int> &result, const std::exception_ptr &error) {
                ASSERT_EQ(QThread::currentThread(), qApp->thread());
                ++reports;
                if (!result) {
                    ASSERT_TRUE(error);
                    ++errors;
                    ++seen[size_t(i)];
                    return;
                }
                ASSERT_FALSE(error);
                ++seen[size_t(*result)];
            });
    };
    // Run by a loop of its own: a polling wait sleeps between its turns.
    QEventLoop loop;
    QTimer more;
    QObject::connect(&more, &QTimer::timeout, [&] {
        for (int k = 0; k < 4 && started < kJobs; ++k)
            start(started++);
        if (reports == kJobs)
            loop.quit();
    });
    more.start(0);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(reports, kJobs);
    EXPECT_EQ(errors, kJobs / 1000);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kJobs);

    bool reported = false;
    {
        QObject gone;
        surafolio::runOnPool(
            surafolio::workPool(), 0, &gone, [] { return 1; },
            [&](const std::shared_ptr<int> &, const std::exception_ptr &) { reported = true; });
    }
    surafolio::workPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
}

// Disk work (copies kept, a spare canvas) waits while a view waits for a
// page, and a moment after, while the page is painted: it runs once the
// page is in, never before.
TEST(PoolWork, DiskWorkWaitsForThePageAViewWaitsFor) {
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> ranAt{0};
    surafolio::awaitedWorkStarted();
    surafolio::startOnDiskPool([&] { ranAt = Clock::now().time_since_epoch().count(); });
    ASSERT_TRUE(waitUntil([] { return surafolio::diskPool()->activeThreadCount() == 1; }));
    EXPECT_EQ(ranAt.load(), 0);
    const Clock::time_point endedAt = Clock::now();
    surafolio::awaitedWorkEnded();
    ASSERT_TRUE(waitUntil([&] { return ranAt.load() != 0; }));
    EXPECT_GE(Clock::time_point(Clock::duration(ranAt.load())), endedAt + std::chrono::milliseconds(50));
}

// A neighbour's load waits the same way, a frame after the page is in, so
// the page is painted first; meanwhile it runs the page's own load if no
// worker has begun it (its pool's one thread is the one waiting here).
TEST(PoolWork, NeighbourWorkWaitsForThePageAndRunsItMeanwhile) {
    using Clock = std::chrono::steady_clock;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::atomic<Clock::rep> ranAt{0};
    std::atomic<Qt::HANDLE> awaitedRanOn{nullptr}, waitedOn{nullptr};
    surafolio::awaitedWorkStarted();
    pool.start([&] {
        waitedOn = QThread::currentThreadId();
        surafolio::waitForAwaitedPage(std::chrono::milliseconds(16));
        ranAt = Clock::now().time_since_epoch().count();
    });
    ASSERT_TRUE(waitUntil([&] { return waitedOn.load() != nullptr; }));
    auto awaited = std::make_shared<std::function<void()>>([&] { awaitedRanOn = QThread::currentThreadId(); });
    surafolio::setAwaited(awaited);
    ASSERT_TRUE(waitUntil([&] { return awaitedRanOn.load() != nullptr; }));
    EXPECT_EQ(awaitedRanOn.load(), waitedOn.load());
    EXPECT_EQ(ranAt.load(), 0);
    const Clock::time_point endedAt = Clock::now();
    surafolio::awaitedWorkEnded();
    ASSERT_TRUE(waitUntil([&] { return ranAt.load() != 0; }));
    EXPECT_GE(Clock::time_point(Clock::duration(ranAt.load())), endedAt + std::chrono::milliseconds(16));
}

// A page's canvas is transparent, whether made on the spot or handed out
// as the spare made ahead (a little larger than most pages, and given as
// its top left), also in memory painted before and let go, and after the
// spare is let go. Each canvas kept has a colour of its own: one sharing
// memory with another shows another colour.
TEST(PoolWork, CanvasesAreClearAndEachOneIsItsOwn) {
    const QSize sizes[] = {{600, 1000}, {588, 1000}, {600, 961}, {333, 517}, {588, 1000}};
    QList<QImage> kept;
    QList<QRgb> colours;
    for (int round = 0; round < 3; ++round) {
        if (round == 2)
            surafolio::dropSpareCanvas();
        for (const QSize size : sizes) {
            QImage canvas = surafolio::clearedCanvas(size);
            ASSERT_EQ(canvas.size(), size);
            ASSERT_EQ(canvas.format(), QImage::Format_ARGB32_Premultiplied);
            QImage clear(size, QImage::Format_ARGB32_Premultiplied);
            clear.fill(Qt::transparent);
            ASSERT_EQ(canvas, clear) << round << " " << size.width() << "x" << size.height();
            const QRgb colour = QColor::fromHsv(int(colours.size()) * 24, 200, 200).rgba();
            QPainter(&canvas).fillRect(canvas.rect(), QColor::fromRgba(colour));
            if (round == 0) {
                kept.append(canvas);
                colours.append(colour);
            }
            ASSERT_TRUE(waitUntil([&] { return surafolio::spareCanvasReady(); })); // the next is in
        }
    }
    for (qsizetype i = 0; i < kept.size(); ++i) {
        QImage expected(kept[i].size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(QColor::fromRgba(colours[i]));
        EXPECT_EQ(kept[i], expected) << i;
    }
}

// Work for a size or page no longer shown may still be running when the
// view moves on: what it makes must not land in the cache.
TEST(PageGlyphImages, StoppedOrOrphanedPreparationsKeepNothing) {
    PageThree page;
    ASSERT_TRUE(page.load());
    const auto font = page.fonts->pageFont(3);
    const quint32 glyph = font->glyphIndexes(page.texts.first()).first();
    QuranPageFont::clearGlyphImageCache();

    // The workers are held until the stop or the drop has landed: on a busy
    // machine the work could otherwise finish, and be kept, before it.
    QSemaphore gate;
    const int workers = surafolio::workPool()->maxThreadCount();
    QList<QFuture<void>> held;
    const auto holdWorkers = [&] {
        for (int i = 0; i < workers; ++i)
            held.append(QtConcurrent::run(surafolio::workPool(), [&gate] { gate.acquire(); }));
    };

    // A resize mid-way: the first size is stopped, the second kept.
    auto first = std::make_shared<std::atomic<bool>>(false);
    auto second = std::make_shared<std::atomic<bool>>(false);
    holdWorkers();
    const QFuture<void> a = font->prepareGlyphImages(page.texts, 30, PageFontVariant::tajweed, Qt::black,
                                                     page.fonts.get(), first);
    const QFuture<void> b = font->prepareGlyphImages(page.texts, 40, PageFontVariant::tajweed, Qt::black,
                                                     page.fonts.get(), second);
    first->store(true);
    gate.release(workers);
    ASSERT_TRUE(waitFor(a));
    ASSERT_TRUE(waitFor(b));
    EXPECT_FALSE(font->hasGlyphImage(glyph, 30, PageFontVariant::tajweed, Qt::black));
    EXPECT_TRUE(font->hasGlyphImage(glyph, 40, PageFontVariant::tajweed, Qt::black));

    // The page turned away and its font dropped while the workers drew.
    QuranPageFont::clearGlyphImageCache();
    PageFontData data;
    data.page = 3;
    data.bytes = fixtureFont();
    auto orphan = QuranPageFont::create(data);
    ASSERT_NE(orphan, nullptr);
    QObject context;
    holdWorkers();
    const QFuture<void> c =
        orphan->prepareGlyphImages(page.texts, 50, PageFontVariant::tajweed, Qt::black, &context);
    orphan.reset();
    gate.release(workers);
    ASSERT_TRUE(waitFor(c));
    EXPECT_EQ(QuranPageFont::glyphImageCacheBytes(), 0);
    for (QFuture<void> &h : held)
        h.waitForFinished();
}

TEST(PageGlyphImages, CacheStaysWithinItsByteBound) {
    PageThree page;
    ASSERT_TRUE(page.load());
    const auto font = page.fonts->pageFont(3);
    QuranPageFont::clearGlyphImageCache();
    constexpr qsizetype bound = 96 * 1024;
    QuranPageFont::setGlyphImageCacheBudget(bound);
    // Prepared ahead, and made on demand by an unscaled painter, at sizes
    // whose images together are many times the bound.
    for (qreal px : {60.0, 100.0, 140.0}) {
        ASSERT_TRUE(waitFor(
            font->prepareGlyphImages(page.texts, px, PageFontVariant::tajweed, Qt::black, page.fonts.get())));
        EXPECT_LE(QuranPageFont::glyphImageCacheBytes(), bound) << px;
    }
    QImage image(1600, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    for (const QString &t : std::as_const(page.texts))
        font->paintText(p, QPointF(10, 200), t, 180, PageFontVariant::dark, Qt::white);
    p.end();
    EXPECT_LE(QuranPageFont::glyphImageCacheBytes(), bound);
    EXPECT_GT(QuranPageFont::glyphImageCacheBytes(), 0);
    QuranPageFont::setGlyphImageCacheBudget(surafolio::CacheBudgets::kGlyphImageBytes);
    QuranPageFont::clearGlyphImageCache();
}

// A reader who stops: once nothing was asked for the idle time, the glyph
// images go (the pages on screen stay as drawn pixmaps) and the freed heap
// with them.
TEST(PageGlyphImages, IdleReaderLetsTheImagesGo) {
    PageThree page;
    ASSERT_TRUE(page.load());
    ASSERT_TRUE(waitFor(page.fonts->pageFont(3)->prepareGlyphImages(page.texts, 100, PageFontVariant::tajweed,
                                                                    Qt::black, page.fonts.get())));
    ASSERT_GT(QuranPageFont::glyphImageCacheBytes(), 0);
    const int heapReleases = freedHeapReleases();
    surafolio::IdleRelease::watch(50);
    EXPECT_TRUE(QTest::qWaitFor([] { return QuranPageFont::glyphImageCacheBytes() == 0; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return freedHeapReleases() > heapReleases; }, 20000));
    surafolio::IdleRelease::stop();
}
