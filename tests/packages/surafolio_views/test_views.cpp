#include "core/theme/screen_scale.h"
#include "core/theme/surafolio_theme.h"
#include "core/utils/host_language.h"
#include "core/widgets/small_widgets.h"
#include "packages/surafolio/demo/sample_pages.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "quran/presentation/widgets/get_single_ayah.h"
#include "quran/presentation/widgets/surah_info_sheet.h"
#include "service/idle_release.h"
#include "service/work_pool.h"
#include "tests/packages/surafolio_views/views_fakes.h"
#include "words/word_info_ctrl.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPromise>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <gtest/gtest.h>

using namespace surafolio;
using namespace surafolio::testing;

namespace {

class ViewsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ScreenScale::setWindowSize({420, 860});
        demo::loadSamplePages(src);
        PagePixmapCache::instance().clear();
        rs.quran.isShowControl.set(true);
        rs.quran.state.isTajweedEnabled.set(true);
    }
    void select(int uq) { rs.quran.toggleAyahSelection(uq, true); }
    PageGeometry page2() {
        PageLook look;
        look.bookmarkedAyahs = session.bookmarkedAyahs();
        return PagePainter::layoutFixed(src, 2, src.rows(2), 20, look);
    }
    TextPageSource src;
    ReadingState rs;
    MushafState &session = rs.port;
};

QVector<QRectF> allSelected(const PageGeometry &g, const MushafState &s) {
    QVector<QRectF> out;
    for (const auto &row : g.rows)
        out += PagePainter::decorFor(row, s, PageLook{}).selected;
    return out;
}

} // namespace

TEST_F(ViewsTest, AnAyahAcrossTwoLinesGetsOneBoxOnEach) {
    select(9); // Al-Baqarah 2 begins on one line and ends on the next
    const auto g = page2();
    const auto boxes = allSelected(g, session);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_LT(boxes[0].bottom(), boxes[1].top() + 1);
    select(8); // ayah 1 on one line only
    EXPECT_EQ(allSelected(g, session).size(), 1);
}

TEST_F(ViewsTest, MasksCoverTheWordsButNotTheAyahNumber) {
    rs.quran.hifzActive = true;
    rs.quran.hifzRevealedWordCounts = {{11, 2}};
    rs.quran.hifzStruggledAyahs = {8};
    const auto g = page2();
    int hidden = 0, red = 0;
    for (const auto &row : g.rows) {
        const LineDecor d = PagePainter::decorFor(row, session, PageLook{});
        // An opaque mask blanks the word whole (its glyphs are not drawn).
        EXPECT_TRUE(d.hide.isEmpty());
        EXPECT_EQ(d.blanks.size(), d.hiddenInk.size());
        hidden += d.blanks.size();
        red += d.red.size();
        for (const auto &w : row.words) {
            if (w.mark.isEmpty())
                continue;
            for (const auto &m : d.red)
                EXPECT_FALSE(m.intersects(w.mark.adjusted(1, 0, -1, 0))) << "ayah " << w.word.ayah;
        }
        // Revealed word counts: the first two words of ayah 4 stay visible.
        for (int i = 0; i < row.words.size(); ++i)
            if (row.words[i].word.ayahUq == 11 && row.words[i].word.word <= 2)
                EXPECT_FALSE(d.hiddenInk.contains(i));
    }
    EXPECT_GT(hidden, 0);
    EXPECT_EQ(red, 1); // ayah 1 (one word) under the red overlay though never revealed

    // A listed word map hides only the listed words.
    rs.quran.hifzStruggledAyahs.clear();
    rs.quran.hifzHiddenWords = {{12, {2}}};
    QVector<QRectF> blanks;
    for (const auto &row : g.rows)
        blanks += PagePainter::decorFor(row, session, PageLook{}).blanks;
    EXPECT_EQ(blanks.size(), 1);

    // A see-through mask (a hint) lies over glyphs that are still drawn, and
    // leaves the ayah number alone.
    rs.quran.hifzMaskOpacity = 0.55;
    for (const auto &row : g.rows) {
        const LineDecor d = PagePainter::decorFor(row, session, PageLook{});
        EXPECT_TRUE(d.blanks.isEmpty());
        EXPECT_TRUE(d.hiddenInk.isEmpty());
        for (const auto &w : row.words)
            for (const auto &m : d.hide)
                if (!w.mark.isEmpty())
                    EXPECT_FALSE(m.intersects(w.mark.adjusted(1, 0, -1, 0))) << "ayah " << w.word.ayah;
    }
}

TEST_F(ViewsTest, BookmarkFillTakesTheBookmarkColourOrTheDefault) {
    session.saveBookmark(11, QColor(255, 0, 0));
    PageLook look;
    look.bookmarkedAyahs = {11, 12}; // 12 is listed without a bookmark record
    const auto g = PagePainter::layoutFixed(src, 2, src.rows(2), 20, look);
    QVector<QColor> colours;
    for (const auto &row : g.rows)
        for (const auto &b : PagePainter::decorFor(row, session, look).bookmarks)
            colours << b.second;
    ASSERT_EQ(colours.size(), 4); // ayahs 4 and 5, each over two lines
    EXPECT_EQ(colours[0], withAlpha(QColor(255, 0, 0), 0.3));
    EXPECT_EQ(colours[1], withAlpha(QColor(255, 0, 0), 0.3));
    EXPECT_EQ(colours[3], kDefaultBookmarkFill);
}

TEST_F(ViewsTest, JustifiedLinesFillTheFrameAndTheBannerFollowsTheLineSize) {
    PageLook look;
    QVector<qreal> headerHeights;
    QVector<PageRow> rows = src.rows(2); // the sample's lines are centred: justify them
    for (auto &row : rows)
        row.centered = false;
    for (const qreal px : {20.0, 40.0}) {
        const auto g = PagePainter::layoutFixed(src, 2, rows, px, look);
        // the pack sets its lines to 15.8 em: the page keeps that width
        EXPECT_GE(g.size.width(), 15.8 * px - 0.01);
        bool header = false;
        for (const auto &row : g.rows) {
            if (row.row.kind == PageRow::Kind::surahHeader) {
                headerHeights << row.rect.height();
                header = true;
            }
            if (row.row.kind != PageRow::Kind::line || row.row.centered || row.words.size() < 2)
                continue;
            const qreal right = row.words.first().glyph.right();
            const auto &last = row.words.last();
            const qreal left = last.mark.isEmpty() ? last.glyph.left() : last.mark.left();
            EXPECT_NEAR(right, g.size.width(), 0.01);
            EXPECT_NEAR(left, 0, 0.01);
        }
        EXPECT_TRUE(header);
    }
    ASSERT_EQ(headerHeights.size(), 2);
    EXPECT_NEAR(headerHeights[1], 2 * headerHeights[0], 0.01);
}

TEST_F(ViewsTest, HighlightChangeRepaintsOnlyItsLine) {
    PageInputs in;
    PageBuild page(&src, &session, 1, in);
    page.resize(400, 700);
    page.show();
    page.grab();
    auto &cache = PagePixmapCache::instance();
    const int full = cache.fullPaints;
    select(8);
    page.grab();
    EXPECT_EQ(cache.fullPaints, full);
    EXPECT_EQ(cache.linePaints, 1);
    page.grab(); // nothing changed: nothing painted
    EXPECT_EQ(cache.linePaints, 1);
}

namespace {
// A page source that records the glyph preparations asked of it; the test
// says when each ends.
class PreparingSource : public TextPageSource {
  public:
    struct Request {
        int page = 0;
        qreal devicePx = 0;
        GlyphVariant variant = GlyphVariant::tajweed;
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<QPromise<void>> done;
    };
    QList<Request> requests;
    QFuture<void> prepareGlyphs(int page, const QStringList &glyphs, qreal devicePx, GlyphVariant variant,
                                const QColor &, std::shared_ptr<std::atomic<bool>> stop) override {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        if (!glyphs.isEmpty())
            requests.push_back({page, devicePx, variant, std::move(stop), done});
        if (readyAtOnce)
            done->finish();
        return done->future();
    }
    void finish(int i) { requests[i].done->finish(); }
    bool hasGlyphImages(int, const QStringList &, qreal, GlyphVariant, const QColor &) const override {
        return imagesHeld;
    }
    quint64 fontIdentity(int) const override { return identity; }
    bool imagesHeld = true;
    bool readyAtOnce = false; // the images were in before they were asked for
    quint64 identity = 1;
};
} // namespace

// A page asks for its glyph images at the size it paints them as soon as it
// has one; a resize or another look stops the older work, whose late end
// changes nothing, and a page turned away stops its own.
TEST_F(ViewsTest, PagePreparesItsGlyphsAtThePaintedSizeAndDropsStaleWork) {
    PreparingSource prep;
    demo::loadSamplePages(prep);
    auto page = std::make_unique<PageBuild>(&prep, &session, 1, PageInputs{});
    page->resize(400, 700);
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prep.requests.size() == 1; }, 5000));
    page->grab();
    ASSERT_NE(page->geometry(), nullptr);
    EXPECT_EQ(prep.requests[0].page, 2);
    EXPECT_EQ(prep.requests[0].variant, GlyphVariant::tajweed);
    EXPECT_NEAR(prep.requests[0].devicePx,
                page->geometry()->fontSize * page->pageToWidget().m11() * page->devicePixelRatioF(), 1e-6);
    EXPECT_FALSE(page->glyphsPrepared());

    // Two resize steps while the first is under way make one new request.
    page->resize(300, 520);
    page->resize(200, 350);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prep.requests.size() == 2; }, 5000));
    QTest::qWait(2 * PageBuild::kResizePrepareDelayMs);
    ASSERT_EQ(prep.requests.size(), 2);
    EXPECT_TRUE(prep.requests[0].stop->load());
    EXPECT_FALSE(prep.requests[1].stop->load());
    page->grab();
    EXPECT_NEAR(prep.requests[1].devicePx,
                page->geometry()->fontSize * page->pageToWidget().m11() * page->devicePixelRatioF(), 1e-6);
    EXPECT_LT(prep.requests[1].devicePx, prep.requests[0].devicePx);
    prep.finish(0); // the stale one ends late
    QTest::qWait(20);
    EXPECT_FALSE(page->glyphsPrepared());
    prep.finish(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->glyphsPrepared(); }, 5000));
    page->prepareGlyphs(); // nothing changed: nothing asked again
    EXPECT_EQ(prep.requests.size(), 2);

    // Night paper: the dark variant's images.
    PageInputs dark;
    dark.look.isDark = true;
    page->setInputs(dark);
    page->grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prep.requests.size() == 3; }, 5000));
    EXPECT_EQ(prep.requests[2].variant, GlyphVariant::dark);
    EXPECT_FALSE(page->glyphsPrepared());

    page.reset();
    EXPECT_TRUE(prep.requests[2].stop->load());
    prep.finish(2);
    QTest::qWait(20);
}

// A page whose font is loaded again, or whose images the cache let go,
// asks for its images again instead of drawing outlines from then on.
TEST_F(ViewsTest, PagePreparesAgainForAReloadedFontOrDroppedImages) {
    PreparingSource prep;
    demo::loadSamplePages(prep);
    PageBuild page(&prep, &session, 1, PageInputs{});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prep.requests.size() == 1; }, 5000));
    prep.finish(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.glyphsPrepared(); }, 5000));

    prep.identity = 2; // pushed out of the font cache and loaded again
    emit prep.fontsReady(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prep.requests.size() == 2; }, 5000));
    EXPECT_FALSE(page.glyphsPrepared());
    prep.finish(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.glyphsPrepared(); }, 5000));

    prep.imagesHeld = false; // the image cache let them go
    PagePixmapCache::instance().clear();
    page.grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prep.requests.size() == 3; }, 5000));
    prep.imagesHeld = true;
    prep.finish(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.glyphsPrepared(); }, 5000));
    page.grab();
    EXPECT_EQ(prep.requests.size(), 3);
}

// A page whose font is let go while it waits for it (the bound on fonts
// held) asks for it again, instead of waiting for a load nobody started.
TEST_F(ViewsTest, APageWhoseFontIsLetGoAsksForItAgain) {
    struct Source : TextPageSource {
        int asked = 0;
        bool isFontReady(int) const override { return false; }
        void ensurePagesLoaded(int, int) override { ++asked; }
    } src;
    demo::loadSamplePages(src);
    PageBuild page(&src, &session, 1, PageInputs{});
    page.resize(400, 700);
    page.show();
    (void)page.grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return src.asked == 1; }, 5000));
    (void)page.grab(); // painted again while it waits: asked once
    QCoreApplication::processEvents();
    EXPECT_EQ(src.asked, 1);
    emit src.fontsDropped(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return src.asked == 2; }, 5000));
    emit src.fontsDropped(3); // another page's font
    QCoreApplication::processEvents();
    EXPECT_EQ(src.asked, 2);
}

// A page on screen whose font is let go (the fonts held are bounded, and a
// far jump loads those around the page asked for) keeps showing its picture
// while the font loads again: the pages a jump keeps in sight went bare. A
// line that must be painted anew waits for the font.
TEST_F(ViewsTest, APageWhoseFontIsLetGoKeepsItsPictureUntilALineChanges) {
    struct Source : TextPageSource {
        int asked = 0;
        void ensurePagesLoaded(int, int) override { ++asked; }
    } src;
    demo::loadSamplePages(src);
    PageBuild page(&src, &session, 1, PageInputs{});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.readyToDraw(); }, 10000));
    const QImage drawn = page.grab().toImage();
    src.setFontsReady(false);
    emit src.fontsDropped(2);
    EXPECT_EQ(page.grab().toImage(), drawn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return src.asked == 1; }, 5000)) << "the font is asked for again";
    select(8); // its line's highlight needs the font
    const QImage waiting = page.grab().toImage();
    EXPECT_NE(waiting, drawn);
    src.setFontsReady(true);
    emit src.fontsReady(2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage now = page.grab().toImage();
            return now != waiting && now != drawn;
        },
        10000))
        << "the highlight painted once the font is in";
}

// A page prepared ahead of the view has its pixmap painted into memory a
// worker has cleared: when its images are in before that memory, it waits
// for the memory rather than map and touch fresh memory on the UI thread,
// a page fault every few kilobytes in the frame it falls in. The page on
// screen is painted at once, and so is a page ahead when a spare canvas
// made ahead (by the pages before it) is ready.
TEST_F(ViewsTest, PageAheadWaitsForItsClearedCanvasBeforePainting) {
    struct Case {
        const char *name;
        int x; // where the page lies in a view 400 wide
        bool waits;
        bool readyAtOnce;
        bool spare;
    } cases[] = {{"ahead of the view", 400, true, false, false},
                 {"ahead of the view, its images in already", 400, true, true, false},
                 {"on screen", 0, false, false, false},
                 {"ahead of the view, a spare canvas ready", 400, false, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.spare) // the one the page before left, made a moment after it took its own
            ASSERT_TRUE(QTest::qWaitFor([] { return surafolio::spareCanvasReady(); }, 5000));
        else
            surafolio::dropSpareCanvas();
        PreparingSource prep;
        demo::loadSamplePages(prep);
        prep.imagesHeld = false; // painted once its preparation ends, not before
        prep.readyAtOnce = c.readyAtOnce;
        // Every worker busy: the page's canvas is cleared once they are free.
        // Each holds a thread before the page asks: one still queued would
        // run after the canvas, which goes ahead of queued work.
        QThreadPool *workers = surafolio::workPool();
        const int n = workers->maxThreadCount();
        QSemaphore busy, holding;
        for (int i = 0; i < n; ++i)
            (void)QtConcurrent::run(workers, [&busy, &holding] {
                holding.release();
                busy.acquire();
            });
        ASSERT_TRUE(holding.tryAcquire(n, 10000));
        auto &cache = PagePixmapCache::instance();
        cache.clear();
        const int full = cache.fullPaints;
        QWidget view;
        view.resize(400, 700);
        PageBuild page(&prep, &session, 1, PageInputs{}, &view);
        page.setGeometry(c.x, 0, 400, 700);
        view.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return prep.requests.size() == 1; }, 5000));
        if (!c.readyAtOnce)
            prep.finish(0); // the images are in
        if (c.waits) {
            QTest::qWait(50);
            EXPECT_FALSE(page.glyphsPrepared());
            EXPECT_EQ(cache.fullPaints, full);
            busy.release(n);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.glyphsPrepared(); }, 5000));
        EXPECT_EQ(cache.fullPaints, full + 1);
        if (!c.waits)
            busy.release(n);
        workers->waitForDone();
    }
}

namespace {
// A source whose page font comes when the test says: it records what the
// page told it before asking for the font.
class LateFontSource : public PreparingSource {
  public:
    bool isFontReady(int) const override { return fontIn; }
    void ensurePagesLoaded(int page, int) override { asked << page; }
    void expectGlyphs(int page, qreal devicePx, GlyphVariant variant, const QColor &) override {
        if (asked.isEmpty())
            expected.push_back({page, devicePx, variant});
    }
    void deliver(int page) {
        fontIn = true;
        emit fontsReady(page);
    }
    bool fontIn = false;
    QList<int> asked;
    QList<Request> expected; // told before the font was asked for
};
} // namespace

// A page shown before its font is in tells the source the size and look it
// will paint at before asking for the font, so the font's worker can draw
// its glyph images; and it shows its progress ring only once the wait is
// long enough to be seen, not as a flash before a font that comes at once.
TEST_F(ViewsTest, APageWaitingForItsFontTellsItsSizeAndShowsTheRingOnlyAfterAMoment) {
    LateFontSource late;
    demo::loadSamplePages(late);
    PageBuild page(&late, &session, 1, PageInputs{});
    page.resize(400, 700);
    page.show();
    page.grab();
    EXPECT_EQ(page.progressPaints(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.asked == QList<int>{2}; }, 5000));
    ASSERT_EQ(late.expected.size(), 1);
    EXPECT_EQ(late.expected[0].page, 2);
    EXPECT_EQ(late.expected[0].variant, GlyphVariant::tajweed);
    // The ring once the page has waited a while.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.progressPaints() > 0; }, 5000));

    late.deliver(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.requests.size() == 1; }, 5000));
    // The size told ahead is the size the images are asked for at.
    EXPECT_NEAR(late.requests[0].devicePx, late.expected[0].devicePx, 1e-6);
    late.finish(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.glyphsPrepared(); }, 5000));
    const int rings = page.progressPaints();
    page.grab();
    EXPECT_EQ(page.progressPaints(), rings);
}

// A page waiting for its font has its pixmap's memory cleared by a worker
// meanwhile, at bounds its font does not change: once the font is in, the
// page is painted into that memory, not into memory fresh on the UI thread.
TEST_F(ViewsTest, APageWaitingForItsFontHasItsCanvasClearedBeforeTheFontComes) {
    LateFontSource late;
    demo::loadSamplePages(late);
    PagePixmapCache::instance().clear();
    PageBuild page(&late, &session, 1, PageInputs{});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.asked == QList<int>{2}; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.clearedCanvasSize().isEmpty(); }, 5000));
    const QSize canvas = page.clearedCanvasSize();
    late.deliver(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.requests.size() == 1; }, 5000));
    late.finish(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.glyphsPrepared(); }, 5000));
    const PagePixmapCache::Entry *drawn = PagePixmapCache::instance().peek(2);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->pixmap.size(), canvas);
    EXPECT_FALSE(page.holdsCanvas());
}

// A page waiting for its font draws its surah header meanwhile (it needs no
// font), so its first paint once the font is in only copies that picture.
TEST_F(ViewsTest, APageDrawsItsSurahHeaderWhileItsFontLoads) {
    LateFontSource late;
    demo::loadSamplePages(late);
    PageInputs inputs;
    inputs.look.primary = QColor(0x12, 0x34, 0x56); // a header no other test has drawn
    PageBuild page(&late, &session, 0, inputs);
    page.resize(400, 700);
    const int before = PagePainter::headerPicturesMade();
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.asked == QList<int>{1}; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PagePainter::headerPicturesMade() > before; }, 5000));
    const int made = PagePainter::headerPicturesMade();
    late.deliver(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.ensureCached() != nullptr; }, 5000));
    EXPECT_EQ(PagePainter::headerPicturesMade(), made);
    page.grab();
    EXPECT_TRUE(page.paintedPage());
    EXPECT_EQ(PagePainter::headerPicturesMade(), made);
}

// A page's pixmap is reused only when the page it belongs to would be pushed
// out anyway, and only by a page of the same size.
TEST(PagePixmapCache, RecyclesOnlyWhatItWouldDropAnyway) {
    PagePixmapCache cache;
    const QSize pixels(100, 100);
    const qsizetype one = 100 * 100 * 4;
    cache.budget = 3 * one;
    auto entry = [&](QColor c) {
        PagePixmapCache::Entry e;
        e.pixmap = QPixmap(pixels);
        e.pixmap.fill(c);
        return e;
    };
    cache.put(1, entry(Qt::red));
    cache.put(2, entry(Qt::green));
    EXPECT_TRUE(cache.recycle(pixels).isNull()); // room for another page
    cache.put(3, entry(Qt::blue));
    EXPECT_TRUE(cache.recycle(QSize(100, 90)).isNull()); // another size
    ASSERT_NE(cache.find(1, 0), nullptr);                // page 1 is now the most recent
    const QPixmap reused = cache.recycle(pixels);
    ASSERT_FALSE(reused.isNull());
    EXPECT_EQ(reused.toImage().pixelColor(5, 5), QColor(Qt::green)); // the least recent: page 2
    EXPECT_EQ(cache.find(2, 0), nullptr);
    EXPECT_EQ(cache.bytes(), 2 * one);
    EXPECT_NE(cache.find(1, 0), nullptr);
    EXPECT_NE(cache.find(3, 0), nullptr);
}

// A page painted into a pixmap taken from the cache lets go of the cleared
// canvas made for it, which it otherwise kept for as long as it was built.
TEST_F(ViewsTest, APagePaintedIntoAReusedPixmapLetsItsCanvasGo) {
    PageInputs in;
    auto &cache = PagePixmapCache::instance();
    QSize pixels;
    {
        PageBuild first(&src, &session, 1, in);
        first.resize(400, 700);
        first.show();
        first.grab();
        ASSERT_NE(cache.peek(2), nullptr);
        pixels = cache.peek(2)->pixmap.size();
    }
    cache.clear();
    cache.budget = 3 * qsizetype(pixels.width()) * pixels.height() * 4;
    for (int p : {100, 101, 102}) {
        PagePixmapCache::Entry e;
        e.pixmap = QPixmap(pixels);
        cache.put(p, std::move(e));
    }
    PageBuild page(&src, &session, 1, in);
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.glyphsPrepared() && cache.peek(2) != nullptr; }, 20000));
    EXPECT_EQ(cache.peek(100), nullptr); // its pixmap was reused
    EXPECT_FALSE(page.holdsCanvas());
    cache.budget = CacheBudgets::kPagePixmapBytes;
}

// A reader who stops: once there was no input for the idle time, drawn
// pages go down to the most recent few (the page on screen and its neighbours).
TEST(PagePixmapCache, IdleReaderKeepsOnlyThePagesAroundTheOneShown) {
    auto &cache = PagePixmapCache::instance();
    cache.clear();
    for (int p = 1; p <= 8; ++p) {
        PagePixmapCache::Entry e;
        e.pixmap = QPixmap(40, 40);
        cache.put(p, std::move(e));
    }
    ASSERT_NE(cache.find(4, 0), nullptr); // the page on screen
    IdleRelease::watch(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.size() == CacheBudgets::kPagePixmapMinPages; }, 20000));
    IdleRelease::stop();
    EXPECT_NE(cache.peek(4), nullptr);
    EXPECT_NE(cache.peek(8), nullptr);
    EXPECT_EQ(cache.peek(6), nullptr);
    cache.clear();
}

TEST_F(ViewsTest, LongPressOnABookmarkedAyahRemovesTheBookmarkOnly) {
    ManualClock clock;
    PageCanvasBase::setPressTimerFactory(clock.factory());
    int menus = 0;
    PageInputs in;
    in.showAyahMenu = [&](const MenuAyah &, QWidget *, int, QPointF) { ++menus; };
    PageBuild page(&src, &session, 1, in);
    page.resize(400, 700);
    page.show();
    page.grab();
    const PageGeometry *g = page.geometry();
    ASSERT_NE(g, nullptr);
    QPointF wordCentre;
    for (const auto &row : g->rows)
        for (const auto &w : row.words)
            if (w.word.ayahUq == 12 && w.word.word == 1)
                wordCentre = page.pageToWidget().map(w.glyph.center());
    auto press = [&](qint64 holdMs) {
        QTest::mousePress(&page, Qt::LeftButton, {}, wordCentre.toPoint());
        clock.advance(holdMs);
        QTest::mouseRelease(&page, Qt::LeftButton, {}, wordCentre.toPoint());
    };
    session.saveBookmark(12, QColor(0, 200, 0));
    press(600);
    EXPECT_FALSE(session.bookmarkFor(12).has_value());
    EXPECT_TRUE(session.selectedAyahs().isEmpty());
    EXPECT_EQ(menus, 0);
    press(600); // not bookmarked now: selects and opens the menu
    EXPECT_TRUE(session.isSelected(12));
    EXPECT_EQ(menus, 1);
    PageCanvasBase::setPressTimerFactory(nullptr);
}

// A page answers for its own words after the pictures of pages drawn since
// took its place in the shared cache (it was out of sight meanwhile: a
// reader under another, a page scrolled away): the menu key and a right
// click open the menu of one of its ayahs, not of the page drawn last.
TEST_F(ViewsTest, APageAnswersForItsOwnWordsAfterOtherPagesTookItsPlaceInTheCache) {
    for (int p : {3, 4})
        src.setPage(p, {src.rows(1), 1, {1}, {}, false});
    QList<int> opened;
    PageInputs in;
    in.showAyahMenu = [&](const MenuAyah &a, QWidget *, int, QPointF) { opened << a.uq; };
    auto &cache = PagePixmapCache::instance();
    cache.budget = 1; // each page drawn pushes out the oldest of the three kept
    const auto restore = qScopeGuard([&] { cache.budget = CacheBudgets::kPagePixmapBytes; });
    std::vector<std::unique_ptr<PageBuild>> pages;
    QPoint word; // the first word of ayah 9, on page 2
    for (int index : {1, 2, 3, 0}) {
        pages.push_back(std::make_unique<PageBuild>(&src, &session, index, in));
        PageBuild *page = pages.back().get();
        page->resize(400, 700);
        page->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->grab(), page->paintedPage(); }, 10000));
        page->hide();
        if (index == 1)
            for (const auto &row : page->geometry()->rows)
                for (const auto &w : row.words)
                    if (w.word.ayahUq == 9 && w.word.word == 1)
                        word = page->pageToWidget().map(w.glyph.center()).toPoint();
    }
    PageBuild &second = *pages.front();
    ASSERT_EQ(cache.peek(2), nullptr) << "page 2's picture was not pushed out";
    const auto rightClick = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, word, second.mapToGlobal(word), Qt::RightButton,
                          Qt::RightButton, {});
        QApplication::sendEvent(&second, &press);
    };
    const struct {
        const char *how;
        std::function<void()> open;
        int ayah;
    } cases[] = {
        {"the menu key", [&] { second.openAyahMenu(); }, 8},
        {"a right click on a word", rightClick, 9},
    };
    for (const auto &c : cases) {
        opened.clear();
        session.clearSelection();
        c.open();
        EXPECT_EQ(opened, QList<int>{c.ayah}) << c.how;
    }
}

// The pictures of the pages on screen, and of those a jump waits to show,
// stay in the shared cache however many pages are drawn ahead: pushed out,
// a page in sight had nothing to paint but its paper.
TEST_F(ViewsTest, PagesOnScreenOrAwaitedKeepTheirPicturesWhilePagesAheadAreDrawn) {
    for (int p = 3; p <= 11; ++p)
        src.setPage(p, {src.rows(1), 1, {1}, {}, false});
    auto &cache = PagePixmapCache::instance();
    cache.budget = 1; // nothing else fits
    const auto restore = qScopeGuard([&] { cache.budget = CacheBudgets::kPagePixmapBytes; });
    QWidget window;
    window.resize(800, 700);
    auto *inSight = new PageBuild(&src, &session, 1, PageInputs{}, &window);
    inSight->setGeometry(0, 0, 400, 700);
    auto *awaited = new PageBuild(&src, &session, 2, PageInputs{}, &window);
    awaited->setGeometry(800, 0, 400, 700); // beside the window's content, out of sight
    awaited->setAwaited(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inSight->readyToDraw() && awaited->readyToDraw(); }, 10000));
    std::vector<std::unique_ptr<PageBuild>> ahead;
    for (int index = 3; index <= 7; ++index) {
        ahead.push_back(std::make_unique<PageBuild>(&src, &session, index, PageInputs{}, &window));
        ahead.back()->setGeometry(-400, 0, 400, 700); // built ahead, out of sight
        ahead.back()->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cache.peek(index + 1) != nullptr; }, 10000)) << index;
    }
    EXPECT_NE(cache.peek(2), nullptr) << "the page on screen";
    EXPECT_NE(cache.peek(3), nullptr) << "the page a jump waits for";
    EXPECT_EQ(cache.peek(4), nullptr) << "a page drawn ahead";
    // Out of sight and no longer awaited, they go like any other.
    awaited->setAwaited(false);
    inSight->hide();
    for (int index = 8; index <= 10; ++index) {
        ahead.push_back(std::make_unique<PageBuild>(&src, &session, index, PageInputs{}, &window));
        ahead.back()->setGeometry(-400, 0, 400, 700);
        ahead.back()->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cache.peek(index + 1) != nullptr; }, 10000)) << index;
    }
    EXPECT_EQ(cache.peek(2), nullptr);
    EXPECT_EQ(cache.peek(3), nullptr);
}

TEST_F(ViewsTest, FrameBarsMirrorBetweenRightAndLeftPages) {
    TextPageSource::PageFacts f;
    f.juz = 1;
    f.surahs = {2};
    f.hizbLabel = QStringLiteral("ربع الحزب 1");
    f.sajda = true;
    src.setPage(9, f);
    src.setPage(10, f);
    const QSizeF bar(400, 40);
    for (int index : {8, 9}) {
        const bool right = index % 2 == 0;
        BuildTopSection top(&src, index, right);
        BuildBottomSection bottom(&src, index, right);
        const auto t = top.items(bar, false);
        const auto b = bottom.items(bar, false);
        ASSERT_EQ(t.size(), 2);
        ASSERT_EQ(b.size(), 3);
        const qreal mid = bar.width() / 2;
        // The juz and hizb labels stand at the outer edge, the sajda mark at the inner one.
        EXPECT_EQ(t[0].rect.center().x() > mid, right) << index;
        for (const auto &item : b) {
            if (item.role == FrameItem::Role::hizb)
                EXPECT_EQ(item.rect.center().x() > mid, right) << index;
            if (item.role == FrameItem::Role::sajda)
                EXPECT_EQ(item.rect.center().x() < mid, right) << index;
        }
    }
    BuildBottomSection tenth(&src, 9, false);
    EXPECT_EQ(tenth.items(bar, false)[0].text, QStringLiteral("١٠"));
    EXPECT_EQ(toArabicDigits(604), QStringLiteral("٦٠٤"));
}

TEST_F(ViewsTest, SajdaMarkOnlyOnPagesWithASajdaAyah) {
    TextPageSource::PageFacts f;
    f.sajda = true;
    src.setPage(176, f);
    EXPECT_TRUE(SajdaExtension::showSajda(src, 175));
    EXPECT_FALSE(SajdaExtension::showSajda(src, 174));
    EXPECT_FALSE(SajdaExtension::showSajda(src, -1));
    EXPECT_FALSE(SajdaExtension::showSajda(src, 604));
}

TEST_F(ViewsTest, SingleAyahMessagesAndWords) {
    for (int surah : {0, 115}) {
        GetSingleAyah v(&src, surah, 1, true, false, Qt::black, 24);
        EXPECT_EQ(v.state(), GetSingleAyah::State::invalidSurah);
        EXPECT_EQ(v.message(), QStringLiteral("رقم السورة غير صحيح"));
    }
    GetSingleAyah missing(&src, 3, 1, true, false, Qt::black, 24);
    EXPECT_EQ(missing.message(), QStringLiteral("الآية غير موجودة"));

    for (bool number : {true, false}) {
        GetSingleAyah v(&src, 2, 2, true, false, Qt::black, 24, std::nullopt, std::nullopt, number);
        ASSERT_EQ(v.state(), GetSingleAyah::State::glyphs);
        v.resize(1000, v.heightForWidth(1000));
        int words = 0, marks = 0;
        for (const auto &row : v.geometry().rows)
            for (const auto &w : row.words) {
                ++words;
                marks += !w.mark.isEmpty();
            }
        EXPECT_EQ(words, 7); // the ayah's words from both of its lines, in one paragraph
        EXPECT_EQ(marks, number ? 1 : 0);
    }
}

TEST(ModeBar, ModesOfferedByWindowShape) {
    using M = QuranDisplayMode;
    struct Case {
        QSizeF window;
        QVector<M> modes;
    } cases[] = {
        {{400, 800}, {M::defaultMode, M::ayahWithTafsirInline}},
        {{800, 600},
         {M::defaultMode, M::singleScrollable, M::dualPage, M::quranWithTafsirSide, M::ayahWithTafsirInline}},
        {{1600, 900},
         {M::defaultMode, M::singleScrollable, M::dualPage, M::quranWithTafsirSide, M::ayahWithTafsirInline}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuranDisplayModeExtension::availableModes(c.window), c.modes) << c.window.width();

    // A mode the shape does not offer stays current with nothing highlighted.
    ScreenScale::setWindowSize({400, 800});
    ReadingState s;
    s.quran.state.displayMode.set(M::quranWithTafsirSide);
    DisplayModeBar bar(&s.port, false);
    ASSERT_EQ(bar.buttons().size(), 2);
    for (auto *b : bar.buttons())
        EXPECT_FALSE(b->isCurrent);
    bar.buttons()[1]->click();
    EXPECT_EQ(s.port.displayMode(), int(M::ayahWithTafsirInline));
}

// Its tooltips speak the host's interface language, and change with it.
TEST(ModeBar, TooltipsFollowTheHostLanguage) {
    const QSizeF before = ScreenScale::current().window();
    ScreenScale::setWindowSize({1600, 900}); // every mode offered
    ReadingState s;
    DisplayModeBar bar(&s.port, false);
    const struct {
        bool arabic;
        QStringList tips;
    } cases[] = {
        {false, {"Default", "Scrollable page", "Two pages", "Mushaf and tafsir", "Ayah with tafsir"}},
        {true,
         {QStringLiteral("افتراضي"), QStringLiteral("صفحة قابلة للتمرير"), QStringLiteral("صفحتان"),
          QStringLiteral("مصحف وتفسير"), QStringLiteral("آية مع تفسير")}},
    };
    for (const auto &c : cases) {
        HostLanguage::setProvider([arabic = c.arabic] { return arabic; });
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&bar, &change);
        QStringList tips;
        for (auto *b : bar.buttons())
            tips << b->toolTip();
        EXPECT_EQ(tips, c.tips) << c.arabic;
    }
    HostLanguage::setProvider(nullptr);
    ScreenScale::setWindowSize(before);
}

TEST(PageView, ReportsEachSettledPageOnce) {
    surafolio::PageController ctrl(3, 1.0);
    QVector<int> reports;
    std::unique_ptr<PatchedPreloadPageView> view(PatchedPreloadPageView::builder(
        &ctrl, [](int, QWidget *p) { return new QWidget(p); }, [&](int i) { reports << i; }, nullptr, 2));
    view->resize(400, 600);
    EXPECT_EQ(view->lastReportedPage(), 3);
    for (qreal p : {3.2, 3.4, 3.6, 3.8, 4.1, 3.9, 4.0})
        ctrl.setPosition(p);
    EXPECT_EQ(reports, QVector<int>{4});
    // The preload window: the page and two on each side.
    EXPECT_EQ(view->builtPages(), (QList<int>{2, 3, 4, 5, 6}));
    // Arrow keys at the ends are handled but change nothing.
    view->animationMs = 0;
    ctrl.jumpToPage(603);
    EXPECT_TRUE(view->handleKey(Qt::Key_Left));
    EXPECT_EQ(ctrl.page(), 603);
    ctrl.jumpToPage(0);
    EXPECT_TRUE(view->handleKey(Qt::Key_Right));
    EXPECT_EQ(ctrl.page(), 0);
    EXPECT_TRUE(view->handleKey(Qt::Key_Left));
    EXPECT_EQ(ctrl.page(), 1);
}

TEST(PageView, TwoPageLayoutOpensAtAnEvenIndex) {
    struct Case {
        int page, index;
    } cases[] = {{1, 0}, {2, 0}, {3, 2}, {604, 602}, {603, 602}, {0, 0}, {900, 602}};
    for (const auto &c : cases)
        EXPECT_EQ(dualPageStartIndex(c.page), c.index) << c.page;
}

class ScreenTest : public ViewsTest {
  protected:
    std::unique_ptr<SurafolioScreen> open(SurafolioScreenParams p, AutoScrollCtrl *scroll = nullptr) {
        auto s = std::make_unique<SurafolioScreen>(&src, &session, scroll, std::move(p));
        s->resize(420, 860);
        s->show();
        return s;
    }
};

TEST_F(ScreenTest, OnePageChangeReportAndTheLastPageSaved) {
    QVector<int> reports;
    SurafolioScreenParams p;
    p.onPageChanged = [&](int i) { reports << i; };
    auto screen = open(p);
    ASSERT_NE(screen->pageController(), nullptr);
    for (qreal pos : {0.3, 0.6, 0.9, 1.0})
        screen->pageController()->setPosition(pos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 20000));
    QTest::qWait(5); // no second report
    EXPECT_EQ(reports, QVector<int>{1});
    EXPECT_EQ(session.currentPageNumber(), 2);
    EXPECT_EQ(rs.box.getInt(QStringLiteral("last_page")), 2);

    // A report that arrives after the screen is gone is dropped.
    screen->_onPageChange(5);
    screen.reset();
    QTest::qWait(5);
    EXPECT_EQ(reports, QVector<int>{1});
    EXPECT_EQ(rs.box.getInt(QStringLiteral("last_page")), 2);
}

// A jump to a page whose font is not in keeps the page shown on screen
// until the page asked for can be drawn whole: every frame in between shows
// a page's words, never empty paper or a ring, in the paged view and in the
// hand-scrolled list a wide window opens. Past the limit (a font that never
// comes) the page asked for is shown with its own wait; the menu key shows
// it at once rather than open the menu of an ayah of the page left.
TEST_F(ScreenTest, AFarJumpKeepsThePageShownUntilTheOneAskedForCanBeDrawn) {
    struct Source : PreparingSource {
        QSet<int> fonts;
        QList<int> asked;
        bool isFontReady(int page) const override { return fonts.contains(page); }
        void ensurePagesLoaded(int page, int) override { asked << page; }
        void deliver(int page) {
            fonts.insert(page);
            emit fontsReady(page);
        }
    };
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "the hand-scrolled list" : "the pages");
        Source late;
        late.readyAtOnce = true;
        demo::loadSamplePages(late);
        for (int page = 3; page <= 510; ++page)
            late.setPage(page, {late.rows(2), 1, {2}, {}, false});
        late.fonts = {1, 2, 3, 4};
        rs.quran.state.currentPageNumber.set(2);
        FakeHost host;
        AutoScrollCtrl scroll(&host, nullptr);
        if (list)
            scroll.enableManualScroll(2);
        SurafolioScreen screen(&late, &session, &scroll, {});
        screen.resize(420, 860);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        auto *pages = qobject_cast<AutoScrollPageView *>(screen.pageArea());
        PatchedPreloadPageView *pager = screen.pager();
        ASSERT_TRUE(list ? pages != nullptr : pager != nullptr);
        const auto handingOver = [&] { return list ? pages->isHandingOver() : pager->isHandingOver(); };
        const auto onScreen = [&] {
            QList<PageBuild *> out;
            for (PageBuild *p : screen.findChildren<PageBuild *>())
                if (p->isVisible() && !p->visibleRegion().isEmpty())
                    out << p;
            return out;
        };
        // Every page on screen drew its words in the last frame.
        const auto framePainted = [&] {
            (void)screen.grab();
            const auto shown = onScreen();
            return !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [](PageBuild *p) {
                return p->paintedPage() && p->progressPaints() == 0;
            });
        };
        // The page at the top of what shows.
        const auto topPage = [&] {
            int top = 0, y = INT_MAX;
            for (PageBuild *p : onScreen())
                if (const int at = p->mapTo(&screen, QPoint(0, 0)).y(); at < y)
                    top = p->pageNumber(), y = at;
            return top;
        };
        ASSERT_TRUE(QTest::qWaitFor(framePainted, 10000));
        ASSERT_EQ(topPage(), 2);

        rs.quran.jumpToPage(299);
        EXPECT_TRUE(handingOver());
        ASSERT_TRUE(QTest::qWaitFor([&] { return late.asked.contains(300); }, 10000));
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_TRUE(framePainted()) << frame;
            EXPECT_EQ(topPage(), 2) << frame;
        }
        // The page is settled at once, shown or not yet: told late, a jump the
        // reader repeated meanwhile took it back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.lastPage() == 300; }, 10000));
        EXPECT_TRUE(handingOver());
        late.deliver(300);
        late.deliver(301); // in sight below it in the list
        ASSERT_TRUE(QTest::qWaitFor([&] { return !handingOver(); }, 10000));
        EXPECT_TRUE(framePainted());
        EXPECT_EQ(topPage(), 300);

        // A font that does not come: the page asked for once the limit passed.
        (list ? pages->handOverLimitMs : pager->handOverLimitMs) = 0;
        rs.quran.jumpToPage(399);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !handingOver(); }, 10000));
        (void)screen.grab();
        EXPECT_EQ(topPage(), 400);

        // The menu key while the pages asked for are made ready: no menu of
        // an ayah of the page left; the pages asked for come at once.
        (list ? pages->handOverLimitMs : pager->handOverLimitMs) = 60000;
        late.deliver(400);
        late.deliver(401);
        ASSERT_TRUE(QTest::qWaitFor(framePainted, 10000));
        rs.quran.jumpToPage(499);
        ASSERT_TRUE(handingOver());
        QTest::keyClick(&screen, Qt::Key_Menu);
        EXPECT_FALSE(handingOver());
        EXPECT_FALSE(session.isShowMenu());
        EXPECT_EQ(session.selectedAyahs(), QList<int>{});
        (void)screen.grab();
        EXPECT_EQ(topPage(), 500);
    }
}

TEST_F(ScreenTest, TwoPageModeOpensAtTheRightPair) {
    for (auto [page, first] : {std::pair{1, 0}, {604, 602}}) {
        rs.quran.state.currentPageNumber.set(page);
        rs.quran.state.displayMode.set(QuranDisplayMode::dualPage);
        auto screen = open({});
        auto *pager = screen->pager();
        ASSERT_NE(pager, nullptr);
        EXPECT_EQ(pager->controller()->page(), first);
        EXPECT_DOUBLE_EQ(pager->controller()->viewportFraction(), 0.5);
        EXPECT_TRUE(pager->builtPages().contains(first + 1));
    }
}

TEST_F(ScreenTest, OverlayLetsClicksThroughWhileAutoScrollRuns) {
    FakeHost host;
    AutoScrollCtrl scroll(&host, nullptr);
    scroll.setNextFrame([](std::function<void()>) {});
    auto screen = open({}, &scroll);
    auto *overlay = screen->overlay();
    overlay->fadeMs = 0;
    EXPECT_TRUE(overlay->isShown());
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    scroll.startAutoScroll(3);
    rs.quran.isShowControl.set(true); // even with the controls on
    overlay->refresh(false);
    EXPECT_FALSE(overlay->isShown());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    scroll.pauseAutoScroll();
    EXPECT_TRUE(overlay->isShown());
    EXPECT_TRUE(overlay->speedSlider()->isVisibleTo(overlay));
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The continuous view lies on the reading paper even under a dark application
// palette and style sheet (the app's surface once showed under black ink).
TEST_F(ScreenTest, ContinuousViewPaintsTheReadingPaper) {
    const QPalette appPalette = QApplication::palette();
    QPalette dark = appPalette;
    dark.setColor(QPalette::Window, QColor(0x15, 0x12, 0x18));
    dark.setColor(QPalette::Base, QColor(0x21, 0x1f, 0x24));
    QApplication::setPalette(dark);
    qApp->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
    FakeHost host;
    AutoScrollCtrl scroll(&host, nullptr);
    scroll.setNextFrame([](std::function<void()>) {});
    scroll.startAutoScroll(3);
    SurafolioScreenParams p;
    p.backgroundColor = QColor(0xF5, 0xF0, 0xE6);
    auto screen = open(p, &scroll);
    auto *view = qobject_cast<QAbstractScrollArea *>(screen->pageArea());
    ASSERT_NE(view, nullptr);
    // A corner beside the page holds no ink once the list is laid out.
    const auto corner = [&] {
        const QImage shot = view->viewport()->grab().toImage();
        return shot.pixelColor(2, shot.height() - 3).rgb();
    };
    (void)QTest::qWaitFor([&] { return corner() == p.backgroundColor.rgb(); }, 20000);
    EXPECT_EQ(corner(), p.backgroundColor.rgb());
    scroll.pauseAutoScroll();
    screen.reset();
    qApp->setStyleSheet(QString());
    QApplication::setPalette(appPalette);
}

TEST_F(ScreenTest, PinchDroppingToOneFingerClearsScaling) {
    auto screen = open({});
    screen->_onScaleStart();
    screen->_onScaleUpdate(2, 1.5);
    EXPECT_TRUE(session.isScaling());
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 1.5);
    screen->_onScaleUpdate(1, 1.5);
    EXPECT_FALSE(session.isScaling());
    screen->_onScaleUpdate(2, 10);
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 4.0);
    screen->_onScaleEnd();
    EXPECT_FALSE(session.isScaling());
}

TEST(AyahMenu, WidthAndEdgeClamps) {
    AyahMenuStyle s = AyahMenuStyle::defaults({}, false);
    const QSizeF screen(800, 600);
    struct Case {
        const char *name;
        QPointF press;
        QPointF at;
    } cases[] = {
        {"centred above the finger", {400, 300}, {246, 230}},
        {"near the top: below the finger", {400, 20}, {246, 30}},
        {"near the bottom: moved up", {400, 595}, {246, 510}},
        {"near the left edge", {30, 300}, {10, 230}},
        {"near the right edge", {790, 300}, {482, 230}},
    };
    for (const auto &c : cases) {
        qreal w = 0;
        EXPECT_EQ(AyahMenuDialog::placement(screen, {}, c.press, s, &w), c.at) << c.name;
        EXPECT_EQ(w, 308);
    }
    qreal w = 0;
    AyahMenuDialog::placement({200, 600}, {}, {100, 300}, s, &w);
    EXPECT_EQ(w, 180); // never wider than the screen less its margins

    s.share = {true, std::nullopt, std::nullopt, [](const MenuAyah &) {}};
    s.saveRecitation = {true, std::nullopt, std::nullopt, [](const MenuAyah &) {}};
    s.markDifficult = {true, std::nullopt, std::nullopt, [](const MenuAyah &) {}};
    AyahMenuDialog::placement(screen, {}, {400, 300}, s, &w);
    EXPECT_EQ(w, 428);
}

TEST(AyahMenu, HostActionsWithoutCallbackAreHidden) {
    ReadingState rs;
    MushafState &session = rs.port;
    AyahMenuStyle s = AyahMenuStyle::defaults({}, false);
    int shared = 0;
    s.share = {true, std::nullopt, std::nullopt, [&](const MenuAyah &) { ++shared; }};
    s.markDifficult = {true, std::nullopt, std::nullopt, nullptr}; // flag on, no callback
    s.saveRecitation = {false, std::nullopt, std::nullopt, [](const MenuAyah &) {}};
    int dismissed = 0;
    AyahMenuDialog bar(
        {12, 2, 5, 2, QStringLiteral("نص"), {}}, s, &session, false, 1, [&] { ++dismissed; }, nullptr);
    QVector<AyahMenuDialog::Item> items;
    for (const auto &slot : bar.slots_())
        items << slot.item;
    using I = AyahMenuDialog::Item;
    EXPECT_EQ(items, (QVector<I>{I::play, I::playFromHere, I::tafsir, I::copy, I::share, I::bookmark,
                                 I::bookmark, I::bookmark}));
    bar.trigger(bar.slots_()[4]);
    EXPECT_EQ(shared, 1);
    bar.trigger(bar.slots_()[6]); // the second bookmark colour
    ASSERT_TRUE(session.bookmarkFor(12).has_value());
    EXPECT_EQ(session.bookmarkFor(12)->color, QColor::fromRgba(0xAAF36077));
    EXPECT_EQ(dismissed, 2);
}

// A button of the menu pressed, then released a moment later (the event
// loop turning in between, as under a hand on a mouse) does what it says.
TEST_F(ViewsTest, AMenuButtonReleasedAMomentAfterItsPressRunsItsAction) {
    QWidget window;
    window.resize(800, 700);
    auto *page = new PageBuild(&src, &session, 1, PageInputs{}, &window);
    page->setGeometry(0, 0, 400, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->grab(), page->paintedPage(); }, 10000));
    const auto ayah = src.ayahByUq(10);
    ASSERT_TRUE(ayah);
    QList<AyahMenuDialog::Item> ran;
    auto &hooks = AyahMenuHooks::instance();
    const AyahMenuHooks before = hooks;
    const auto restore = qScopeGuard([&] { hooks = before; });
    hooks.playAyah = [&](const MenuAyah &, bool, bool) { ran << AyahMenuDialog::Item::play; };
    hooks.showTafsir = [&](const MenuAyah &, int, bool, QWidget *) { ran << AyahMenuDialog::Item::tafsir; };
    for (const auto item : {AyahMenuDialog::Item::play, AyahMenuDialog::Item::tafsir}) {
        ran.clear();
        QWidget *barrier =
            showAyahMenuDialog(*ayah, page, &session, false, 1, page->mapToGlobal(QPoint(200, 300)));
        ASSERT_NE(barrier, nullptr);
        QPointer<AyahMenuDialog> bar = barrier->findChild<AyahMenuDialog *>();
        ASSERT_TRUE(bar);
        QPoint at;
        for (const auto &slot : bar->slots_())
            if (slot.item == item)
                at = slot.rect.center().toPoint();
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(bar) << "the menu went at the press";
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        EXPECT_EQ(ran, QList<AyahMenuDialog::Item>{item});
        EXPECT_FALSE(session.isShowMenu());
    }
}

TEST(Theme, LookupOrderAndIdentityChanges) {
    QWidget outside;
    const auto byDefault = styleOf<SurahInfoStyle>(&outside, true);
    EXPECT_EQ(byDefault.backgroundColor, kDarkSurface); // a complete style without a holder

    SurafolioTheme theme;
    auto *child = new QWidget(&theme);
    auto held = std::make_shared<const DisplayModeBarStyle>(DisplayModeBarStyle::defaults({}, false));
    int changes = 0;
    QObject::connect(&theme, &SurafolioTheme::recordChanged, [&] { ++changes; });
    theme.set(held);
    EXPECT_EQ(SurafolioTheme::of<DisplayModeBarStyle>(child), held);
    theme.set(held); // the same object: no rebuild
    EXPECT_EQ(changes, 1);
    theme.set(std::make_shared<const DisplayModeBarStyle>(*held)); // equal fields, new object
    EXPECT_EQ(changes, 2);

    DisplayModeBarStyle passed = *held;
    passed.iconSize = 40;
    EXPECT_EQ(styleOf<DisplayModeBarStyle>(child, false, &passed).iconSize, 40);
    EXPECT_EQ(styleOf<DisplayModeBarStyle>(child, false).iconSize, 24);
}

TEST_F(ViewsTest, SurahSheetShowsAMessageForMissingDataOrBadNumber) {
    QWidget window;
    window.resize(400, 800);
    struct Case {
        int index;
        QString error;
    } cases[] = {{0, QString()},
                 {-1, SurahInfoSheet::outOfRangeMessage()},
                 {114, SurahInfoSheet::outOfRangeMessage()},
                 {5, SurahInfoSheet::missingDataMessage()}};
    for (const auto &c : cases) {
        SurahInfoSheet sheet(&src, c.index, false, std::nullopt, std::nullopt, &window);
        EXPECT_EQ(sheet.errorMessage(), c.error) << c.index;
    }
    // Without a style the sheet is as large as the window.
    SurahInfoSheet sheet(&src, 0, false, std::nullopt, std::nullopt, &window);
    EXPECT_EQ(sheet.sheetSize(), QSizeF(400, 800));
    EXPECT_EQ(sheet.currentTab(), 0);
    const auto styled = SurahInfoStyle::defaults(StyleContext{kTeal, Qt::white, {400, 800}}, false);
    SurahInfoSheet fromBanner(&src, 0, false, styled, std::nullopt, &window);
    EXPECT_DOUBLE_EQ(fromBanner.sheetSize().height(), 720);
}

// The tab not chosen is grey, yet reads on its strip (4.5:1), with and
// without the banner's style, light and dark: measured on the sheet as drawn.
TEST_F(ViewsTest, SurahSheetsOtherTabReads) {
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    for (const bool dark : {false, true})
        for (const bool styled : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (styled ? ", styled" : ""));
            QWidget window;
            window.resize(400, 800);
            std::optional<SurahInfoStyle> style;
            if (styled)
                style = SurahInfoStyle::defaults(StyleContext{kTeal, Qt::white, {400, 800}}, dark);
            auto *sheet = new SurahInfoSheet(&src, 0, dark, style, std::nullopt, &window);
            sheet->resize(window.size());
            window.show();
            QList<QPushButton *> tabs = sheet->findChildren<QPushButton *>();
            ASSERT_EQ(tabs.size(), 2);
            QPushButton *other = tabs.at(1);
            ASSERT_FALSE(other->isChecked());
            ASSERT_TRUE(QTest::qWaitFor([&] { return other->isVisible() && other->width() > 100; }, 5000));
            const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const qreal dpr = shot.devicePixelRatio();
            const QRect r(other->mapTo(&window, QPoint()) * dpr, other->size() * dpr);
            QHash<QRgb, int> counts;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ++counts[shot.pixel(x, y)];
            QRgb paper = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(paper))
                    paper = it.key();
            double best = 1;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                double a = luminance(it.key()), b = luminance(paper);
                best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
            }
            EXPECT_GE(best, 4.5) << std::hex << paper;
        }
}

// On a wide window the text keeps a reading measure, centred; on a narrow
// one it takes the width.
TEST_F(ViewsTest, SurahSheetTextHoldsAReadingMeasure) {
    for (const int width : {420, 1440, 1920}) {
        QWidget window;
        window.resize(width, 900);
        auto *sheet = new SurahInfoSheet(&src, 0, false, std::nullopt, std::nullopt, &window);
        sheet->resize(window.size());
        window.show();
        // The shown tab's text.
        QWidget *text = nullptr;
        for (QWidget *t : sheet->findChildren<QWidget *>(QStringLiteral("surahInfoText")))
            if (t->isVisibleTo(sheet))
                text = t;
        ASSERT_TRUE(text);
        const auto measured = [&] {
            QWidget *view = text->parentWidget();
            const int left = text->x(), right = view->width() - text->geometry().right() - 1;
            return text->isVisible() && text->width() <= SurahInfoSheet::kMeasurePx &&
                   std::abs(left - right) <= 1 &&
                   (view->width() <= SurahInfoSheet::kMeasurePx ||
                    text->width() == SurahInfoSheet::kMeasurePx);
        };
        EXPECT_TRUE(QTest::qWaitFor(measured, 5000)) << width << " text " << text->width();
    }
}

TEST_F(ViewsTest, SurahSheetLabelsFollowTheHostLanguageAndItsEntryStaysArabic) {
    QWidget window;
    window.resize(400, 800);
    struct Case {
        bool arabic;
        QString count;
        QStringList tabs;
    } cases[] = {{true,
                  QStringLiteral("عدد الآيات: ٧"),
                  {QStringLiteral("أسماء السورة"), QStringLiteral("عن السورة")}},
                 {false,
                  QStringLiteral("Ayahs: 7"),
                  {QStringLiteral("Names of the surah"), QStringLiteral("About the surah")}}};
    for (const auto &c : cases) {
        HostLanguage::setProvider([arabic = c.arabic] { return arabic; });
        SurahInfoSheet sheet(&src, 0, false, std::nullopt, std::nullopt, &window);
        auto *count = sheet.findChild<QLabel *>(QStringLiteral("surahInfoAyahCount"));
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->text(), c.count);
        QStringList tabs;
        for (auto *b : sheet.findChildren<QPushButton *>())
            tabs << b->text();
        EXPECT_EQ(tabs, c.tabs) << c.arabic;
        // The sheet runs in the interface's direction.
        EXPECT_EQ(sheet.layoutDirection(), c.arabic ? Qt::RightToLeft : Qt::LeftToRight);
    }
    HostLanguage::setProvider(nullptr);
}

namespace {
// Records the family each word was drawn in last.
class RecordingSource : public TextPageSource {
  public:
    mutable QHash<QString, GlyphVariant> drawn;
    void paint(QPainter &p, int page, QPointF baseline, const QString &glyphs, qreal px, GlyphVariant variant,
               const QColor &textColor) const override {
        drawn.insert(glyphs, variant);
        TextPageSource::paint(p, page, baseline, glyphs, px, variant, textColor);
    }
};
} // namespace

// The readings tab draws the words where the ten readings differ in the
// page's red family. The page has its surah's readings loaded itself, from a
// readings file of the word-study data on the device.
TEST_F(ViewsTest, ReadingsTabDrawsTheWordsWhereTheReadingsDifferInRed) {
    // Al-Fatiha's readings differ at word 1 of ayah 2 only.
    QTemporaryDir docs;
    ASSERT_TRUE(QDir(docs.path()).mkpath(QStringLiteral("word_qeraat")));
    QFile file(QDir(docs.path()).filePath(QStringLiteral("word_qeraat/sura_001.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"aya_number":2,"words":[{"word_number":1,"has_khilaf":true},)"
               R"({"word_number":2,"has_khilaf":false}]}])");
    file.close();
    PreferenceStore::setBoxInstance(&rs.box);
    rs.box.setStringList(QStringLiteral("word_info_downloaded_kinds"), {QStringLiteral("recitations")});
    WordStudyMirrors mirrors = WordStudyMirrors::current();
    mirrors.documentsDirectory = [dir = docs.path()] { return dir; };
    auto &registry = ControllerRegistry::instance();
    registry.remove<WordInfoCtrl>();
    registry.put<WordInfoCtrl>(std::make_unique<WordInfoCtrl>(std::make_unique<WordInfoRepository>(mirrors)));

    RecordingSource rec;
    demo::loadSamplePages(rec);
    const QString differs = QStringLiteral("ٱلْحَمْدُ"), same = QStringLiteral("لِلَّهِ");
    const struct {
        const char *what;
        std::function<std::unique_ptr<PageCanvasBase>()> make;
    } pages[] = {
        {"fixed page", [&] { return std::make_unique<PageBuild>(&rec, &session, 0, PageInputs{}); }},
        {"flowing page", [&] { return std::make_unique<FlowingPage>(&rec, &session, 0, PageInputs{}); }},
    };
    for (const auto &c : pages) {
        SCOPED_TRACE(c.what);
        registry.remove<WordInfoCtrl>(); // each page loads the readings anew
        registry.put<WordInfoCtrl>(
            std::make_unique<WordInfoCtrl>(std::make_unique<WordInfoRepository>(mirrors)));
        PagePixmapCache::instance().clear();
        rec.drawn.clear();
        rs.quran.state.isTajweedEnabled.set(false);
        session.setTenRecitationsTab(1);
        std::unique_ptr<PageCanvasBase> page = c.make();
        page->resize(400, 700);
        page->show();
        const auto drawnAs = [&](const QString &word) {
            page->grab();
            return rec.drawn.value(word, GlyphVariant::tajweed);
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawnAs(differs) == GlyphVariant::red; }, 5000));
        EXPECT_EQ(drawnAs(same), GlyphVariant::plain);
        session.setTenRecitationsTab(0);
        EXPECT_EQ(drawnAs(differs), GlyphVariant::plain);
        session.setTenRecitationsTab(1);
        EXPECT_EQ(drawnAs(differs), GlyphVariant::red);
        // Tajweed colours every word as tajweed does.
        rs.quran.state.isTajweedEnabled.set(true);
        rs.quran.update();
        EXPECT_EQ(drawnAs(differs), GlyphVariant::tajweed);
    }
    session.setTenRecitationsTab(0);
    registry.remove<WordInfoCtrl>();
    PreferenceStore::setBoxInstance(nullptr);
}

TEST(ReadingsTabBar, TenReadingsNeedTheirDataAndTajweedHidesTheBar) {
    ReadingState rs;
    MushafState &session = rs.port;
    rs.quran.state.isTajweedEnabled.set(true);
    QuranOrTenRecitationsTabBar bar(&session, Qt::white, QuranTopBarStyle::defaults({}, false), false);
    EXPECT_TRUE(bar.sizeHint().isEmpty());
    rs.quran.state.isTajweedEnabled.set(false);
    EXPECT_EQ(bar.sizeHint(), QSize(250, 45));

    // The sheet stays open until the test closes it, as a user would after a download in it.
    bool available = false;
    int sheets = 0;
    QPointer<QObject> openSheet;
    auto &hooks = ReadingsHooks::instance();
    hooks.isTenReadingsAvailable = [&] { return available; };
    hooks.showWordInfoSheet = [&](const PageWord &w, bool, QWidget *context) -> QCoro::Task<void> {
        ++sheets;
        EXPECT_EQ(w.surah, 1); // no selected word: the first word of the mushaf
        EXPECT_EQ(context, &bar);
        EXPECT_EQ(session.tenRecitationsTab(), 0);
        openSheet = new QObject;
        // Closing the sheet: its name changes, then it goes.
        return [](QPointer<QObject> sheet) -> QCoro::Task<void> {
            if (sheet)
                co_await qCoro(sheet.data(), &QObject::objectNameChanged);
        }(openSheet);
    };
    const struct {
        const char *what;
        bool downloadInSheet;
        int tabAfterClose;
    } cases[] = {{"closed without a download", false, 0}, {"closed after a download", true, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        available = false;
        bar.selectTab(0);
        bar.selectTab(1);
        ASSERT_TRUE(openSheet);
        EXPECT_EQ(session.tenRecitationsTab(), 0);
        available = c.downloadInSheet;
        EXPECT_EQ(session.tenRecitationsTab(), 0) << "the sheet is still open";
        openSheet->setObjectName(QStringLiteral("closed"));
        openSheet->deleteLater();
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.tenRecitationsTab() == c.tabAfterClose; }, 5000));
    }
    EXPECT_EQ(sheets, 2);
    // With the data on the device the tab only switches.
    bar.selectTab(1);
    EXPECT_EQ(session.tenRecitationsTab(), 1);
    EXPECT_EQ(sheets, 2);
    bar.selectTab(0);
    EXPECT_EQ(session.tenRecitationsTab(), 0);
    hooks = {};
}

// The tabs speak the host's interface language and run in its reading
// order: a click on the Quran tab's half takes the Quran in either.
TEST(ReadingsTabBar, TabsSpeakTheInterfaceLanguageInItsReadingOrder) {
    ReadingState rs;
    rs.quran.state.isTajweedEnabled.set(false);
    auto &hooks = ReadingsHooks::instance();
    hooks.isTenReadingsAvailable = [] { return true; };
    const struct {
        bool arabic;
        QString quran, readings;
        bool quranOnTheLeft;
    } cases[] = {{false, QStringLiteral("The Holy Quran"), QStringLiteral("Ten readings"), true},
                 {true, QStringLiteral("القرآن الكريم"), QStringLiteral("القراءات العشر"), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arabic);
        HostLanguage::setProvider([arabic = c.arabic] { return arabic; });
        QuranOrTenRecitationsTabBar bar(&rs.port, Qt::white, QuranTopBarStyle::defaults({}, false), false);
        bar.resize(250, 45);
        EXPECT_EQ(bar.tabLabel(0), c.quran);
        EXPECT_EQ(bar.tabLabel(1), c.readings);
        EXPECT_EQ(bar.tabRect(0).center().x() < bar.tabRect(1).center().x(), c.quranOnTheLeft);
        for (const int tab : {1, 0}) {
            const QPoint leftHalf(60, 20), rightHalf(190, 20);
            QTest::mouseClick(&bar, Qt::LeftButton, {},
                              (tab == 0) == c.quranOnTheLeft ? leftHalf : rightHalf);
            EXPECT_EQ(rs.port.tenRecitationsTab(), tab);
        }
    }
    HostLanguage::setProvider(nullptr);
    hooks = {};
}

TEST(SmallWidgets, DownloadButtonFillAndDialogHeaderStyle) {
    DownloadButtonWidget button;
    EXPECT_FALSE(button.isDownloading()); // an indeterminate bar moves meanwhile
    button.setDownloading(true);
    for (auto [progress, fill] : {std::pair{50.0, 0.5}, {150.0, 1.0}, {-5.0, 0.0}}) {
        button.setProgress(progress);
        EXPECT_DOUBLE_EQ(button.targetFraction(), fill);
        // The fill follows over one second.
        EXPECT_TRUE(
            QTest::qWaitFor([&, f = fill] { return std::abs(button.fillFraction() - f) < 1e-6; }, 20000))
            << button.fillFraction();
    }
    int taps = 0;
    button.onTap = [&] { ++taps; };
    button.resize(240, 67);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    HeaderDialogWidget plain(QStringLiteral("عنوان"), QLinearGradient(), QColor(10, 20, 30), Qt::black);
    EXPECT_EQ(plain.effectiveTitleStyle().size, 18);
    EXPECT_EQ(plain.effectiveTitleStyle().color, QColor(10, 20, 30));
    TextLook own{QStringLiteral("naskh"), 22, 400, Qt::red};
    HeaderDialogWidget styled(QStringLiteral("عنوان"), QLinearGradient(), Qt::black, Qt::black, own);
    EXPECT_EQ(styled.effectiveTitleStyle().size, 22);
}
