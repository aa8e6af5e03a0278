// Page painting and page turning of the mushaf views, offscreen.
// With SURAFOLIO_ASSETS set to a folder holding packages/surafolio/assets,
// the real page fonts are drawn; otherwise the sample pages with a system font.
#include "bench/common/process_memory.h"
#include "core/theme/screen_scale.h"
#include "core/widgets/package_fonts.h"
#include "packages/surafolio/demo/sample_pages.h"
#include "pages/engine_page_source.h"
#include "pages/surafolio_screen.h"
#include "preference_store.h"
#include "quran/core/quran_fonts_service.h"
#include "quran/core/quran_page_font.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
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

void spinUntil(const std::function<bool()> &done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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

// A page whose font has just been loaded again (pushed out of the font
// cache first, its glyph images with it: the image cache holds fewer pages
// than the font cache): from the font's arrival until the page is painted,
// against plain Qt text of the same lines measured in the same run.
void BM_PagePaintFontReloaded(benchmark::State &state) {
    const QSize window = useWindow(state);
    Reading reading;
    reading.quran.state.isTajweedEnabled.set(true);
    // The clock starts before the page hears of the font (connected first).
    int arrived = 0;
    QElapsedTimer sinceArrival;
    QObject context;
    QObject::connect(gSrc, &MushafPageSource::fontsReady, &context, [&](int p) {
        if (p == gPage)
            sinceArrival.start(), ++arrived;
    });
    PageInputs in;
    in.look.tajweed = true;
    PageBuild page(gSrc, &reading.session, gPage - 1, in);
    page.resize(pageSize(window));
    page.show();
    // A page whose font is loaded again was on screen before, and asked then
    // for the fonts of five pages on each side.
    spinUntil([&] { return page.glyphsPrepared(); }, 5000);
    prewarm(gPage - 5, gPage + 5);
    QPixmap target(page.size());
    page.render(&target); // the target's memory in use before timing
    PlainQtPage plain(gPage, page.size());
    plain.draw(); // Qt's own caches warm, as they are in a running application
    double ours = 0, qt = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        evictFont(gPage);
        PagePixmapCache::instance().clear();
        QuranPageFont::clearGlyphImageCache();
        sinceArrival.invalidate();
        gSrc->ensurePagesLoaded(gPage, 0);
        spinUntil([&] { return sinceArrival.isValid(); });
        state.ResumeTiming();
        // The page is painted once it can be: what a paint event draws.
        spinUntil([&] {
            QCoreApplication::processEvents();
            return page.ensureCached() != nullptr;
        });
        page.render(&target);
        ours += sinceArrival.nsecsElapsed() / 1e6;
        state.PauseTiming();
        qt += plain.drawMs();
        ++n;
        state.ResumeTiming();
    }
    state.counters["views_ms"] = ours / n;
    state.counters["plain_qt_ms"] = qt / n;
    state.counters["ratio"] = qt > 0 ? ours / qt : 0;
    state.counters["reloads"] = arrived;
    state.SetLabel("goal: ratio <= 1.0 (plain Qt text)");
}
BENCHMARK(BM_PagePaintFontReloaded)->Apply(appSizes)->Unit(benchmark::kMillisecond)->Iterations(5);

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
        spinUntil([&] {
            const auto pages = screen.findChildren<PageBuild *>();
            return !pages.isEmpty() &&
                   std::all_of(pages.begin(), pages.end(), [](PageBuild *p) { return p->glyphsPrepared(); });
        }, 5000);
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
        for (int p = 0; p < 20; ++p)
            for (int f = 1; f <= 12; ++f) {
                QElapsedTimer t;
                t.start();
                const qint64 cpu = threadCpuNs();
                ctrl->setPosition(start - 1 + p + f / 12.0);
                screen.render(&target);
                QCoreApplication::processEvents();
                ++frames;
                const qint64 wall = t.nsecsElapsed(), used = threadCpuNs() - cpu;
                worstMs = std::max(worstMs, used / 1e6);
                dropped += wall > 16'700'000;
                droppedCpu += used > 16'700'000;
                // The rest of the frame: the event loop runs on (fonts and images arrive).
                while (t.nsecsElapsed() < 16'700'000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
    }
    state.counters["frames"] = frames;
    state.counters["dropped"] = dropped;
    state.counters["dropped_cpu"] = droppedCpu;
    state.counters["worst_frame_cpu_ms"] = worstMs;
    state.SetLabel("goal: no frame over 16.7 ms (dropped_cpu 0)");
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
        state.counters["font_cache_mb"] = double(QuranFontsService::instance().heldBytes()) / (1024.0 * 1024.0);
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
        prewarm(gPage - 3, gPage + 3);
        gSrc = engine;
        fprintf(stderr, "drawing page %d from the data pack\n", gPage);
    } else {
        auto *sample = new TextPageSource(&app);
        demo::loadSamplePages(*sample);
        gSrc = sample;
        fprintf(stderr, "drawing the sample page %d (no data pack)\n", gPage);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
