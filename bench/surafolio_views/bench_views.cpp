// Page painting and page turning of the mushaf views, offscreen.
// With SURAFOLIO_ASSETS set to a folder holding packages/surafolio/assets,
// the real page fonts are drawn; otherwise the sample pages with a system font.
#include "bench/common/bench_main.h"
#include "bench/common/process_memory.h"
#include "core/theme/screen_scale.h"
#include "core/widgets/package_fonts.h"
#include "packages/surafolio/demo/sample_pages.h"
#include "pages/engine_page_source.h"
#include "pages/surafolio_screen.h"
#include "preference_store.h"
#include "quran/core/quran_fonts_service.h"
#include "quran/core/quran_page_font.h"
#include "quran/presentation/controllers/auto_scroll_ctrl.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_auto_scroll_host.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "service/asset_bundle.h"
#include "service/cache_budgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace surafolio;

namespace {

MushafPageSource *gSrc = nullptr;
int gPage = 2;
// The application's window sizes: every view benchmark runs at both.
void appSizes(benchmark::internal::Benchmark *b) {
    b->Args({1200, 800})->Args({1920, 1080});
}
void prewarm(int first, int last);
// The window of a run (its first two arguments), set for the views' scale;
// the fonts around the drawn page are loaded again (a run before may have
// turned them out).
QSize useWindow(const benchmark::State &state) {
    const QSize window(int(state.range(0)), int(state.range(1)));
    ScreenScale::setWindowSize(window);
    prewarm(gPage - 3, gPage + 3);
    return window;
}
// The page between the header and footer bars of a window.
QSize pageSize(QSize window) {
    return {window.width(), window.height() - 80};
}

// The controllers that own the reading state, over a box of their own, and the views' port.
struct Reading {
    QTemporaryDir dir;
    PreferenceStore box{dir.filePath(QStringLiteral("box.sqlite"))};
    QuranCtrl quran{QuranTextSource::makeDefault(), &box};
    BookmarksCtrl bookmarks{&box};
    MushafState session{&quran, &bookmarks};
};

// Runs the event loop until done, sleeping between events as the
// application's loop does: a loop spinning here would take a core from the
// workers it waits for. Done is looked at as soon as the events that woke
// the loop are handled: a call that waits for more events handles those
// first and then sleeps again, and the clock ran on until the next event
// after the page was ready (up to the tick).
void spinUntil(const std::function<bool()> &done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    QTimer tick; // wakes the loop to look at the clock
    tick.start(10);
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents); // what woke it
        if (done())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Page fonts and blocks of a range ready before timing (the font cache holds 24 pages).
void prewarm(int first, int last) {
    auto *engine = qobject_cast<EnginePageSource *>(gSrc);
    if (!engine)
        return;
    engine->ensurePagesLoaded((first + last) / 2, (last - first + 1) / 2);
    auto ready = [&] {
        for (int p = first; p <= last; ++p)
            if (!engine->isFontReady(p) || engine->rows(p).isEmpty())
                return false;
        return true;
    };
    spinUntil(ready);
}

// CPU time of the calling thread (wall time where that is not available).
qint64 threadCpuNs() {
#ifdef __linux__
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
#else
    static QElapsedTimer wall;
    if (!wall.isValid())
        wall.start();
    return wall.nsecsElapsed();
#endif
}

// Frames at 60 per second, as a display asks for them: between two frames
// the event loop runs (fonts and images arrive, pages are prepared), and a
// frame is dropped when it is not drawn by the next one is due, however
// the time went (its own drawing, or events that ran late before it).
struct Frames {
    static constexpr qint64 kFrameNs = 16'666'667;
    QElapsedTimer clock;
    qint64 due = 0;
    Frames() { clock.start(); }
    // Runs the event loop until the next frame is due (at once when late).
    void waitForFrame() {
        const qint64 left = due - clock.nsecsElapsed();
        if (left > 1'000'000) {
            QEventLoop loop;
            QTimer::singleShot(int(left / 1'000'000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        }
        while (clock.nsecsElapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // After a frame is drawn: whether it was dropped. The next frame is due
    // one frame on, or at the first frame time after a late one.
    bool endFrame() {
        const qint64 end = clock.nsecsElapsed();
        const bool dropped = end - due > kFrameNs;
        due = std::max(due + kFrameNs, (end / kFrameNs + 1) * kFrameNs);
        return dropped;
    }
};

// The same page's lines in plain Unicode drawn by Qt: each line shaped once
// with QTextLayout in Amiri Quran and justified by its word spacing, which
// is measured before timing (the anchor of the paint ratios).
struct PlainQtPage {
    QSize size;
    QList<QString> lines;
    QList<QFont> fonts; // per line, its word spacing set
    QImage image;
    qreal lineHeight = 0, lineWidth = 0;
    QTextOption option{Qt::AlignRight};

    PlainQtPage(int page, QSize pageSize) : size(pageSize) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        option.setTextDirection(Qt::RightToLeft);
        // Each word cut from its ayah's text.
        for (const auto &row : gSrc->rows(page)) {
            QStringList words;
            for (const auto &w : row.words)
                if (const auto ayah = gSrc->ayahByUq(w.ayahUq)) {
                    const QStringList all = ayah->text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                    if (w.word >= 1 && w.word <= all.size())
                        words << all.at(w.word - 1);
                }
            if (!words.isEmpty())
                lines << words.join(QLatin1Char(' '));
        }
        lineHeight = qreal(size.height()) / 15.0;
        lineWidth = size.width() * 0.9;
        // One font size for the page: the longest line fills the frame.
        QFont font(QStringLiteral("Amiri Quran"));
        font.setPixelSize(100);
        qreal widest = 1;
        for (const QString &text : std::as_const(lines))
            widest = std::max(widest, natural(text, font));
        font.setPixelSize(std::max(8, int(std::min(100 * lineWidth / widest, lineHeight * 0.5))));
        for (const QString &text : std::as_const(lines)) {
            QFont f = font;
            const int gaps = int(text.count(QLatin1Char(' ')));
            if (gaps > 0)
                f.setWordSpacing((lineWidth - natural(text, font)) / gaps);
            fonts << f;
        }
    }
    qreal natural(const QString &text, const QFont &f) const {
        QTextLayout layout(text, f);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        return line.naturalTextWidth();
    }
    void draw() {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        qreal y = 0;
        for (int i = 0; i < lines.size(); ++i) {
            QTextLayout layout(lines[i], fonts[i]);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(lineWidth);
            layout.endLayout();
            layout.draw(&p, QPointF(size.width() * 0.05, y));
            y += lineHeight;
        }
    }
    double drawMs() {
        QElapsedTimer t;
        t.start();
        draw();
        return t.nsecsElapsed() / 1e6;
    }
};

// Pushes a page's font out of the font cache, as the memory bound does, so
// the next request loads it again from the disk cache.
void evictFont(int page) {
    QuranFontsService::instance().dropPage(page);
}

void pumpEvents() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Times a page's first paint from its request: the page made and shown
// (what a turn or a jump to it does) until its pixmap is painted, against
// plain Qt text of the same lines measured in the same run (Qt's caches
// warm: its second draw of them). Pages are drawn with tajweed colours.
struct FirstPaint {
    double oursMs = 0, qtMs = 0;
    int rings = 0; // paints that showed the progress ring
};
FirstPaint firstPaint(Reading &reading, int pageNumber, QSize window, QPixmap &target) {
    FirstPaint out;
    PageInputs in;
    in.look.tajweed = true;
    QElapsedTimer t;
    t.start();
    PageBuild page(gSrc, &reading.session, pageNumber - 1, in);
    page.resize(pageSize(window));
    page.show();
    // The page is painted once it can be: what a paint event draws.
    spinUntil([&] { return page.ensureCached() != nullptr; });
    page.render(&target);
    out.oursMs = t.nsecsElapsed() / 1e6;
    out.rings = page.progressPaints();
    // The anchor once the page's lines are loaded (a page never drawn has
    // none before); 0 when it has no text to draw.
    PlainQtPage plain(pageNumber, pageSize(window));
    if (!plain.lines.isEmpty()) {
        plain.draw();
        out.qtMs = plain.drawMs();
    }
    return out;
}

// A page that was on screen before, turned back to after its font and
// glyph images were let go (the font loads again from the disk cache).
void BM_PagePaintFontReloaded(benchmark::State &state) {
    const QSize window = useWindow(state);
    Reading reading;
    reading.quran.state.isTajweedEnabled.set(true);
    QPixmap target(pageSize(window));
    // On screen before: drawn, with the fonts of five pages on each side.
    firstPaint(reading, gPage, window, target);
    prewarm(gPage - 5, gPage + 5);
    double ours = 0, qt = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        evictFont(gPage);
        PagePixmapCache::instance().clear();
        QuranPageFont::clearGlyphImageCache();
        state.ResumeTiming();
        const FirstPaint f = firstPaint(reading, gPage, window, target);
        if (f.qtMs <= 0) {
            state.SkipWithError("no plain text to compare the page with");
            break;
        }
        ours += f.oursMs;
        qt += f.qtMs;
        ++n;
    }
    if (n == 0)
        return;
    state.counters["views_ms"] = ours / n;
    state.counters["plain_qt_ms"] = qt / n;
    state.counters["ratio"] = qt > 0 ? ours / qt : 0;
    state.SetLabel("goal: ratio <= 3.5 (plain Qt text), from the request");
}
BENCHMARK(BM_PagePaintFontReloaded)->Apply(appSizes)->Unit(benchmark::kMillisecond)->Iterations(5);

// Pages far from every page drawn so far, each once: no font, no glyph
// images, and in a fresh process nothing in the disk cache either. The
// worst page counts.
void BM_PageNeverDrawn(benchmark::State &state) {
    const QSize window(int(state.range(0)), int(state.range(1)));
    ScreenScale::setWindowSize(window);
    Reading reading;
    reading.quran.state.isTajweedEnabled.set(true);
    QPixmap target(pageSize(window));
    // The reader has drawn its first page before anything is asked of it.
    firstPaint(reading, gPage, window, target);
    static int next = 300;
    FirstPaint worst;
    double worstRatio = 0;
    for (auto _ : state) {
        const int page = next;
        next += 37;
        const FirstPaint f = firstPaint(reading, page, window, target);
        if (f.qtMs <= 0) {
            state.SkipWithError("no plain text to compare the page with");
            break;
        }
        state.SetIterationTime(f.oursMs / 1e3);
        if (f.qtMs > 0 && f.oursMs / f.qtMs > worstRatio)
            worstRatio = f.oursMs / f.qtMs;
        if (f.oursMs > worst.oursMs)
            worst = f;
        // Its neighbours load after it; the next page asked for is another far one.
        prewarm(page - 5, page + 5);
    }
    state.counters["views_ms"] = worst.oursMs;
    state.counters["plain_qt_ms"] = worst.qtMs;
    state.counters["ratio"] = worstRatio;
    state.counters["rings"] = worst.rings;
    state.SetLabel("goal: within a frame of the request, ratio <= 3.5 (plain Qt text)");
}
BENCHMARK(BM_PageNeverDrawn)->Apply(appSizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Whether a part of a frame holds words rather than its bare paper (or a
// progress ring on it), judged from the picture alone: enough of its
// pixels, looked at on a grid, stand out from the paper.
bool inkIn(const QImage &frame, const QRect &part, QRgb paper) {
    constexpr int kStep = 4;
    int looked = 0, ink = 0;
    const QRect r = part & frame.rect();
    for (int y = r.top(); y <= r.bottom(); y += kStep) {
        const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x += kStep) {
            const QRgb c = line[x];
            ++looked;
            ink += std::abs(qRed(c) - qRed(paper)) + std::abs(qGreen(c) - qGreen(paper)) +
                       std::abs(qBlue(c) - qBlue(paper)) >
                   96;
        }
    }
    // A page's words cover a tenth of it or more; a ring, a few hundredths of a percent.
    return looked > 0 && ink * 100 > looked;
}

// A jump from the reading position to a page far away (the index, a search
// result), frame by frame at 60 frames per second, in the paged view (view
// 0) and in the hand-scrolled list a window wider than tall opens (view 1).
// Each frame is judged by its picture: it is blank when the page asked for
// is on screen without its words (paper or a progress ring), or, while the
// pages before it stay, when no page on screen shows words. Also told: the
// frames with a ring, the frames the pages before stayed, and how long
// until the page asked for was drawn.
void BM_FarJump(benchmark::State &state) {
    const QSize window(int(state.range(0)), int(state.range(1)));
    const bool list = state.range(2) != 0;
    ScreenScale::setWindowSize(window);
    Reading reading;
    reading.quran.state.isTajweedEnabled.set(true);
    reading.quran.state.currentPageNumber.set(gPage);
    QuranCtrlAutoScrollHost host(&reading.quran);
    AutoScrollCtrl scroll(&host, nullptr);
    if (list)
        scroll.enableManualScroll(gPage);
    SurafolioScreen screen(gSrc, &reading.session, &scroll, {});
    screen.resize(window);
    screen.show();
    const QRgb paper = screen.params().backgroundColor.rgb();
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    // The pages a frame of the screen shows (not those built out of sight),
    // each with the part of the frame it fills.
    const auto onScreen = [&] {
        QList<std::pair<PageBuild *, QRect>> out;
        for (PageBuild *p : screen.findChildren<PageBuild *>())
            if (p->isVisible() && !p->visibleRegion().isEmpty())
                out.push_back(
                    {p, p->visibleRegion().boundingRect().translated(p->mapTo(&screen, QPoint(0, 0)))});
        return out;
    };
    const auto drawn = [&](int pageNumber) {
        screen.render(&frame);
        for (const auto &[p, part] : onScreen())
            if (p->pageNumber() == pageNumber && inkIn(frame, part, paper))
                return true;
        return false;
    };
    spinUntil([&] { return drawn(gPage); });
    static int next = 420;
    int blankFrames = 0, ringFrames = 0, waitingFrames = 0;
    double worstMs = 0;
    for (auto _ : state) {
        const int page = next;
        // Far from the page before, and within the mushaf however many runs share the process.
        next = 300 + (next - 300 + 41) % 300;
        Frames pacing;
        QElapsedTimer t;
        t.start();
        reading.quran.jumpToPage(page - 1);
        for (;;) {
            // What the frame shows: the pages on screen, and what each part of its picture holds.
            const auto shown = onScreen();
            QList<int> rings;
            for (const auto &[p, part] : shown)
                rings << p->progressPaints();
            screen.render(&frame);
            bool asked = false, askedDrawn = true, anyDrawn = false, ring = false;
            for (int i = 0; i < shown.size(); ++i) {
                const auto &[p, part] = shown[i];
                const bool words = inkIn(frame, part, paper);
                anyDrawn = anyDrawn || words;
                ring = ring || p->progressPaints() > rings[i];
                if (p->pageNumber() == page) {
                    asked = true;
                    askedDrawn = askedDrawn && words;
                }
            }
            blankFrames += asked ? !askedDrawn : !anyDrawn;
            ringFrames += ring;
            waitingFrames += !asked;
            pacing.endFrame();
            if ((asked && askedDrawn) || t.elapsed() > 5000)
                break;
            pacing.waitForFrame();
        }
        const double ms = t.nsecsElapsed() / 1e6;
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1e3);
        prewarm(page - 5, page + 5); // its neighbours, before the next jump
    }
    state.counters["blank_frames"] = blankFrames;
    state.counters["ring_frames"] = ringFrames;
    state.counters["waiting_frames"] = waitingFrames;
    state.counters["to_page_ms"] = worstMs;
    state.SetLabel("goal: no frame without the page's words (blank_frames 0)");
}
// Arguments: window width, height, and the view: the pages (0) or the hand-scrolled list (1).
BENCHMARK(BM_FarJump)
    ->Args({1200, 800, 0})
    ->Args({1200, 800, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

// The first draw of a page whose glyph images were prepared ahead (the
// page made, shown and its preparation awaited before timing; its pixmap
// then dropped so the whole page is drawn).
void BM_PagePaintPrepared(benchmark::State &state) {
    const QSize window = useWindow(state);
    Reading reading;
    reading.quran.state.isTajweedEnabled.set(true);
    QPixmap target(pageSize(window));
    bool prepared = true;
    for (auto _ : state) {
        state.PauseTiming();
        QuranPageFont::clearGlyphImageCache();
        auto page = std::make_unique<PageBuild>(gSrc, &reading.session, gPage - 1, PageInputs{});
        page->resize(pageSize(window));
        page->show();
        spinUntil([&] { return page->glyphsPrepared(); }, 5000);
        prepared = prepared && page->glyphsPrepared();
        PagePixmapCache::instance().clear();
        state.ResumeTiming();
        page->render(&target);
    }
    state.counters["prepared"] = prepared;
    state.SetLabel("goal: under 5 ms");
}
BENCHMARK(BM_PagePaintPrepared)->Apply(appSizes)->Unit(benchmark::kMillisecond);

void BM_PagePaintCached(benchmark::State &state) {
    const QSize window = useWindow(state);
    Reading reading;
    MushafState &session = reading.session;
    PageBuild page(gSrc, &session, gPage - 1, PageInputs{});
    page.resize(pageSize(window));
    page.show();
    QPixmap target(page.size());
    page.render(&target);
    for (auto _ : state)
        page.render(&target);
    state.SetLabel("goal: a drawn page shown again within a frame (16.7 ms)");
}
BENCHMARK(BM_PagePaintCached)->Apply(appSizes)->Unit(benchmark::kMicrosecond);

void BM_HighlightOneLine(benchmark::State &state) {
    const QSize window = useWindow(state);
    Reading reading;
    MushafState &session = reading.session;
    PageBuild page(gSrc, &session, gPage - 1, PageInputs{});
    page.resize(pageSize(window));
    page.show();
    QPixmap target(page.size());
    page.render(&target);
    const auto rows = gSrc->rows(gPage);
    int uq = 0;
    for (const auto &r : rows)
        if (!r.words.isEmpty()) {
            uq = r.words.first().ayahUq;
            break;
        }
    bool on = false;
    for (auto _ : state) {
        on = !on;
        reading.quran.selectedAyahs.set(on ? QList<int>{uq} : QList<int>{});
        page.render(&target);
    }
    state.SetLabel("goal: within a frame (16.7 ms)");
}
BENCHMARK(BM_HighlightOneLine)->Apply(appSizes)->Unit(benchmark::kMillisecond);

// Input to the new page drawn, neighbours already built.
void BM_PageTurn(benchmark::State &state) {
    const QSize window = useWindow(state);
    Reading reading;
    MushafState &session = reading.session;
    reading.quran.state.currentPageNumber.set(gPage);
    SurafolioScreen screen(gSrc, &session, nullptr, {});
    screen.resize(window);
    screen.show();
    pumpEvents();
    auto *pager = screen.pager();
    pager->animationMs = 0;
    QPixmap target(screen.size());
    screen.render(&target);
    int key = Qt::Key_Left;
    for (auto _ : state) {
        // Back and forth between two prewarmed pages.
        pager->handleKey(key);
        screen.render(&target);
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    }
    state.SetLabel("goal: within a frame (16.7 ms)");
}
BENCHMARK(BM_PageTurn)->Apply(appSizes)->Unit(benchmark::kMillisecond);

// From making the screen to its first page drawn, with the data warm.
void BM_FirstPageAfterOpen(benchmark::State &state) {
    const QSize window = useWindow(state);
    Reading reading;
    MushafState &session = reading.session;
    reading.quran.state.currentPageNumber.set(gPage);
    QPixmap target(window);
    for (auto _ : state) {
        PagePixmapCache::instance().clear();
        QuranPageFont::clearGlyphImageCache();
        SurafolioScreen screen(gSrc, &session, nullptr, {});
        screen.resize(window);
        screen.show();
        screen.render(&target);
    }
    state.SetLabel("goal: a page not prepared ahead under 15 ms");
}
BENCHMARK(BM_FirstPageAfterOpen)->Apply(appSizes)->Unit(benchmark::kMillisecond);

// A swipe through 20 pages at 60 frames per second: frames over 16.7 ms are dropped.
void BM_Swipe20Pages(benchmark::State &state) {
    const QSize window = useWindow(state);
    Reading reading;
    MushafState &session = reading.session;
    reading.quran.state.currentPageNumber.set(gPage);
    SurafolioScreen screen(gSrc, &session, nullptr, {});
    screen.resize(window);
    screen.show();
    pumpEvents();
    auto *ctrl = screen.pageController();
    prewarm(gPage, gPage + 22);
    QPixmap target(screen.size());
    int dropped = 0, droppedCpu = 0, frames = 0;
    for (auto _ : state) {
        dropped = droppedCpu = frames = 0;
        ctrl->jumpToPage(gPage - 1);
        // The swipe starts once the page and its neighbours are prepared.
        spinUntil(
            [&] {
                const auto pages = screen.findChildren<PageBuild *>();
                return !pages.isEmpty() && std::all_of(pages.begin(), pages.end(),
                                                       [](PageBuild *p) { return p->glyphsPrepared(); });
            },
            5000);
        screen.render(&target); // the page is on screen before the swipe
        for (int p = 0; p < 20; ++p)
            for (int f = 1; f <= 12; ++f) { // a 200 ms turn
                QElapsedTimer t;
                t.start();
                const qint64 cpu = threadCpuNs();
                ctrl->setPosition(gPage - 1 + p + f / 12.0);
                screen.render(&target);
                // The event loop runs between frames (idle work such as prewarming happens here).
                QCoreApplication::processEvents();
                ++frames;
                if (t.nsecsElapsed() > 16'700'000)
                    ++dropped;
                if (threadCpuNs() - cpu > 16'700'000)
                    ++droppedCpu;
            }
    }
    state.counters["frames"] = frames;
    state.counters["dropped"] = dropped;
    // The GUI thread's own time per frame, which other processes on a busy
    // machine do not lengthen.
    state.counters["dropped_cpu"] = droppedCpu;
    state.SetLabel("goal: no frame over 16.7 ms (dropped 0)");
}
BENCHMARK(BM_Swipe20Pages)->Apply(appSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same swipe from a part of the mushaf nothing has touched: no fonts,
// glyph images or pages prepared beyond what the screen itself does once
// it shows its first page. Each run starts further on, so nothing is left
// from the run before.
void BM_Swipe20PagesCold(benchmark::State &state) {
    static int nextStart = 120;
    const int start = nextStart;
    nextStart += 40;
    const QSize window(int(state.range(0)), int(state.range(1)));
    ScreenScale::setWindowSize(window);
    PagePixmapCache::instance().clear();
    QuranPageFont::clearGlyphImageCache();
    Reading reading;
    MushafState &session = reading.session;
    reading.quran.state.currentPageNumber.set(start);
    SurafolioScreen screen(gSrc, &session, nullptr, {});
    screen.resize(window);
    screen.show();
    auto *ctrl = screen.pageController();
    QPixmap target(screen.size());
    int dropped = 0, droppedCpu = 0, frames = 0;
    double worstMs = 0;
    for (auto _ : state) {
        // The user sees the first page drawn before swiping.
        spinUntil([&] {
            const auto pages = screen.findChildren<PageBuild *>();
            return std::any_of(pages.begin(), pages.end(), [&](PageBuild *p) {
                return p->pageNumber() == start && p->isVisible() && p->ensureCached();
            });
        });
        screen.render(&target);
        Frames pacing;
        for (int p = 0; p < 20; ++p)
            for (int f = 1; f <= 12; ++f) {
                pacing.waitForFrame();
                const qint64 cpu = threadCpuNs();
                ctrl->setPosition(start - 1 + p + f / 12.0);
                screen.render(&target);
                ++frames;
                const qint64 used = threadCpuNs() - cpu;
                worstMs = std::max(worstMs, used / 1e6);
                dropped += pacing.endFrame();
                droppedCpu += used > Frames::kFrameNs;
            }
    }
    state.counters["frames"] = frames;
    state.counters["dropped"] = dropped;
    state.counters["dropped_cpu"] = droppedCpu;
    state.counters["worst_frame_cpu_ms"] = worstMs;
    state.SetLabel("goal: no frame over 16.7 ms (dropped 0)");
}
BENCHMARK(BM_Swipe20PagesCold)->Apply(appSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The real screen turned through every page at 1920x1080, each page drawn:
// what the process holds afterwards.
void BM_MemoryAfterAllPages(benchmark::State &state) {
    Reading reading;
    MushafState &session = reading.session;
    const QSize window(1920, 1080);
    ScreenScale::setWindowSize(window);
    reading.quran.state.currentPageNumber.set(1);
    state.counters["rss_before_mb"] = double(rssKb()) / 1024.0;
    for (auto _ : state) {
        SurafolioScreen screen(gSrc, &session, nullptr, {});
        screen.resize(window);
        screen.show();
        pumpEvents();
        auto *ctrl = screen.pageController();
        QPixmap target(window);
        double peak = 0;
        for (int p = 0; p < 604 && ctrl; ++p) {
            ctrl->jumpToPage(p);
            spinUntil([&] { return gSrc->isFontReady(p + 1); }, 5000);
            screen.render(&target);
            QCoreApplication::processEvents();
            peak = std::max(peak, double(rssKb()) / 1024.0);
        }
        state.counters["rss_peak_mb"] = peak;
        state.counters["rss_mb"] = double(rssKb()) / 1024.0;
        state.counters["pixmap_cache_pages"] = PagePixmapCache::instance().size();
        state.counters["pixmap_cache_mb"] = double(PagePixmapCache::instance().bytes()) / (1024.0 * 1024.0);
        state.counters["font_cache_mb"] =
            double(QuranFontsService::instance().heldBytes()) / (1024.0 * 1024.0);
        // Once the pages stop turning, the caches' freed memory goes back.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < CacheBudgets::kHeapReleaseIdleMs + 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.counters["rss_idle_mb"] = double(rssKb()) / 1024.0;
#ifdef __GLIBC__
        malloc_trim(0); // what the heap holds freed but not yet returned
        state.counters["rss_trimmed_mb"] = double(rssKb()) / 1024.0;
#endif
    }
    state.SetLabel("goal: rss at most 200 MB at every page (rss_peak_mb)");
}
BENCHMARK(BM_MemoryAfterAllPages)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same page drawn by the views (full paint, fonts warm, tajweed on) and by
// plain Qt text: its 15 lines shaped and justified with QTextLayout in Amiri
// Quran, at the application's window sizes. Reports both and their ratio.
void BM_SideBySidePlainQt(benchmark::State &state) {
    const QSize window = useWindow(state);
    Reading reading;
    reading.quran.state.isTajweedEnabled.set(true);
    PageInputs in;
    in.look.tajweed = true;
    in.look.isDark = state.range(2) != 0;
    PageBuild page(gSrc, &reading.session, gPage - 1, in);
    page.resize(pageSize(window));
    page.show();
    QPixmap target(page.size());
    spinUntil([&] { return page.glyphsPrepared(); }, 5000);
    state.counters["prepared"] = page.glyphsPrepared();
    page.render(&target);

    PlainQtPage plainPage(gPage, page.size());
    const auto drawPlain = [&] { plainPage.draw(); };
    const QImage &plain = plainPage.image;
    if (qEnvironmentVariableIsSet("VIEWS_DUMP")) {
        PagePixmapCache::instance().clear();
        page.render(&target);
        target.save(qEnvironmentVariable("VIEWS_DUMP"));
    }
    if (qEnvironmentVariableIsSet("PLAIN_QT_DUMP")) {
        drawPlain();
        plain.save(qEnvironmentVariable("PLAIN_QT_DUMP"));
    }
    double ours = 0, qt = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        PagePixmapCache::instance().clear();
        page.render(&target);
        ours += t.nsecsElapsed() / 1e6;
        t.restart();
        drawPlain();
        qt += t.nsecsElapsed() / 1e6;
        ++n;
    }
    state.counters["views_ms"] = ours / n;
    state.counters["plain_qt_ms"] = qt / n;
    state.counters["ratio"] = qt > 0 ? ours / qt : 0;
    state.counters["lines"] = plainPage.lines.size();
    state.SetLabel("goal: views at most half the plain-Qt time (ratio <= 0.5)");
}
// Arguments: window width, height, dark (1) or light (0).
BENCHMARK(BM_SideBySidePlainQt)
    ->Args({1200, 800, 0})
    ->Args({1200, 800, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScreenScale::setWindowSize(QSize(1200, 800));
    const QString assets = qEnvironmentVariable("SURAFOLIO_ASSETS");
    if (!assets.isEmpty())
        AssetBundle::setRoots({assets});
    if (!AssetBundle::resolve(QStringLiteral("packages/surafolio/assets/jsons/quranV4.json.gz")).isEmpty()) {
        PackageFonts::registerPackagedFonts();
        auto *engine = new EnginePageSource(nullptr, &app);
        engine->start();
        spinUntil([engine] { return engine->isLoaded(); });
        gSrc = engine;
        gPage = 50;
        fprintf(stderr, "drawing page %d from the data pack\n", gPage);
    } else {
        auto *sample = new TextPageSource(&app);
        demo::loadSamplePages(*sample);
        gSrc = sample;
        fprintf(stderr, "drawing the sample page %d (no data pack)\n", gPage);
    }
    return runBenchmarks(argc, argv);
}
