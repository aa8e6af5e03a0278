// Timings of the mushaf data engine: text and layout loads (cold: gunzip and
// disk copy; warm: the plain disk copy), building all 604 pages, loading 11
// page fonts, drawing one page, and memory after visiting every page.
// Uses the data pack in the tree when it is there, else a generated pack of
// the same shape (604 pages of 15 lines, 114 surahs, 6236 ayahs) drawn with
// the test fixture's page font.
#include "bench/common/bench_main.h"
#include "bench/common/process_memory.h"
#include "quran/core/qpc_v4_layout_controller.h"
#include "quran/core/quran_fonts_service.h"
#include "quran/core/quran_text_model.h"
#include "service/asset_bundle.h"
#include "service/gzip_json_asset_service.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Points at the temporary folder that main owns. It is null until main sets it, so nothing that
// builds a path from it may run earlier, static objects included.
QTemporaryDir *workDir = nullptr;
// Set once by main, before the benchmarks run.
bool usingRealPack = false;

// Waits without spinning: a busy main thread would take a core from the
// workers that do the loading.
template <typename T> void await(const QFuture<T> &f) {
    if (!f.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        // Connected before the future is set, so a finish reported right after setFuture is not
        // missed.
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(f);
        // The work may have ended since the first check, in which case there is nothing to wait
        // for. If it ends after this check, the watcher's signal arrives inside the loop and quits
        // it.
        if (!f.isFinished())
            loop.exec();
    }
    // Runs what the workers have queued for this thread, even when the future was already finished
    // on entry.
    QCoreApplication::processEvents();
}

QByteArray gzip(const QByteArray &plain) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // format.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the largest size the output can take, so the single deflate call with
    // Z_FINISH can complete without a loop that grows the buffer.
    QByteArray out(int(deflateBound(&zs, uLong(plain.size())) + 32), 0);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// The path is relative to the root, in the same form as the asset paths, so the root can be handed
// to AssetBundle as it is. Missing folders are made on the way.
void writeAsset(const QString &root, const QString &path, const QByteArray &bytes) {
    const QString file = root + "/" + path;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A pack of the real size: every ayah has 8 words and its number glyph;
// pages hold 15 lines of 8 glyphs with a header and basmala at each surah.
void generatePack(const QString &root) {
    QJsonArray surahs, lines;
    QJsonObject words;
    // uq counts ayahs and id counts words through the whole mushaf, never restarting at a surah.
    // page and line are the place the next line will take.
    int uq = 0, id = 1, page = 1, line = 1;
    QList<int> pending; // word ids waiting for a line
    // Turns waiting words into lines of eight. Without force a remainder under eight stays: the
    // first ayah leaves 9 ids waiting, so ids 1 to 8 become a line and 9 waits for the next ayah.
    // With force the remainder becomes a short line.
    auto flushLine = [&](bool force) {
        while (pending.size() >= 8 || (force && !pending.isEmpty())) {
            const int n = std::min<int>(8, pending.size());
            lines.append(QJsonObject{{"page_number", page},
                                     {"line_number", line},
                                     {"line_type", "ayah"},
                                     {"is_centered", 0},
                                     {"first_word_id", pending.first()},
                                     {"last_word_id", pending[n - 1]}});
            pending.remove(0, n);
            if (++line > 15 && page < 604) {
                line = 1;
                ++page;
            }
        }
    };
    for (int s = 1; s <= 114; ++s) {
        // Whole division gives 54 ayahs to each of the first 113 surahs, 6102 in all; the last
        // takes the remaining 134, so the total is exactly 6236.
        const int count = s == 114 ? 6236 - uq : 6236 / 114;
        QJsonArray ayahs;
        // Ends the previous surah before the new header is placed. Its 54 ayahs give 486 glyphs,
        // which is 60 full lines and 6 glyphs over; without this they would share a line with the
        // next surah.
        flushLine(true);
        lines.append(QJsonObject{{"page_number", page},
                                 {"line_number", line++},
                                 {"line_type", "surah_name"},
                                 {"surah_number", s}});
        lines.append(QJsonObject{{"page_number", page}, {"line_number", line++}, {"line_type", "basmallah"}});
        for (int a = 1; a <= count; ++a) {
            ++uq;
            for (int w = 1; w <= 9; ++w) {
                // Words are keyed by their id as text, and the layout lines refer to these ids.
                // The glyph runs through 50 private-use characters, 0xE001 to 0xE032, so
                // neighbouring words differ.
                words.insert(QString::number(id), QJsonObject{{"id", id},
                                                              {"surah", s},
                                                              {"ayah", a},
                                                              {"word", w},
                                                              {"text", QString(QChar(0xE001 + id % 50))}});
                // The id moves on only here, after the word has been stored under it.
                pending.append(id++);
            }
            flushLine(false);
            // Written after the flush, so page is the one reached once this ayah's full lines are
            // out. Juz and quarter follow from it by whole division: page 21 gives juz 2 and
            // quarter 7.
            ayahs.append(QJsonObject{{"number", uq},
                                     {"numberInSurah", a},
                                     {"text", "نص"},
                                     {"aya_text_emlaey", "نص"},
                                     {"juz", 1 + (page - 1) / 20},
                                     {"page", page},
                                     {"hizbQuarter", 1 + (page - 1) / 3},
                                     {"sajda", false}});
        }
        surahs.append(
            QJsonObject{{"number", s}, {"name", "سورة"}, {"englishName", "Surah"}, {"ayahs", ayahs}});
    }
    // The last surah has no following header to flush it, and its 1206 glyphs leave 6 over.
    flushLine(true);
    const QString jsons = "packages/surafolio/assets/jsons/";
    // The three files differ in shape: surahs nested under data, a plain array of lines, and an
    // object of words keyed by id.
    writeAsset(root, jsons + "quranV4.json.gz",
               gzip(QJsonDocument(QJsonObject{{"data", QJsonObject{{"surahs", surahs}}}})
                        .toJson(QJsonDocument::Compact)));
    writeAsset(root, jsons + "qpc_v4_ayah_info.json.gz",
               gzip(QJsonDocument(lines).toJson(QJsonDocument::Compact)));
    writeAsset(root, jsons + "qpc-v4.json.gz", gzip(QJsonDocument(words).toJson(QJsonDocument::Compact)));
    QFile font(QStringLiteral(NURAVO_SOURCE_DIR) + "/tests/packages/surafolio_data/fixtures/" +
               QuranFontsService::assetPathForPage(3));
    font.open(QIODevice::ReadOnly);
    const QByteArray fontBytes = font.readAll();
    // Every page gets the same font bytes under its own path, so loading many pages still means
    // reading and inflating a file for each.
    for (int p = 1; p <= 604; ++p)
        writeAsset(root, QuranFontsService::assetPathForPage(p), fontBytes);
}

// A folder per benchmark, so the disk copies made by one do not turn another's cold load into a
// warm one.
QString documentsDir(const char *name) {
    return workDir->path() + "/docs_" + name;
}

GzipJsonAssetService::Config config(const QString &docs) {
    GzipJsonAssetService::Config c;
    c.documentsDirectory = docs;
    return c;
}

void textLoad(benchmark::State &state, bool warm) {
    const QString docs = documentsDir(warm ? "text_warm" : "text_cold");
    // Loads once through a service of its own, which leaves the disk copy in docs and is gone
    // before the timing starts.
    if (warm) {
        GzipJsonAssetService prime(config(docs));
        await(prime.loadText(QuranRepository::kQuranTextAsset));
    }
    for (auto _ : state) {
        // With the folder gone there is no disk copy to read, so the load has to gunzip the
        // packaged file again.
        if (!warm)
            QDir(docs).removeRecursively();
        // A new service and model in each round, so nothing kept in memory by the last round can
        // answer the load.
        GzipJsonAssetService service(config(docs));
        QuranTextModel model{QuranRepository(&service)};
        await(model.fillQuranText());
        benchmark::DoNotOptimize(model.allAyahs().size());
    }
}

// The same scheme as textLoad for the layout: a warm run is primed once, a cold run loses its disk
// copy in every round.
void layoutLoad(benchmark::State &state, bool warm) {
    const QString docs = documentsDir(warm ? "layout_warm" : "layout_cold");
    if (warm) {
        GzipJsonAssetService prime(config(docs));
        await(QpcV4AssetsLoader::load(&prime));
    }
    for (auto _ : state) {
        if (!warm)
            QDir(docs).removeRecursively();
        GzipJsonAssetService service(config(docs));
        auto store = QpcV4AssetsLoader::load(&service);
        await(store);
        benchmark::DoNotOptimize(store.result()->wordCount());
    }
}

// Text, layout and renderer loaded once for the benchmarks that only build or draw pages. The
// members depend on their order: text holds a pointer to service, so service must be made first
// and destroyed last.
struct Engine {
    GzipJsonAssetService service{config(documentsDir("engine"))};
    QuranTextModel text{QuranRepository(&service)};
    QpcV4StorePtr store;
    std::unique_ptr<QpcV4PageRenderer> renderer;
    Engine() {
        await(text.fillQuranText());
        auto loaded = QpcV4AssetsLoader::load(&service);
        await(loaded);
        store = loaded.result();
        // The callback keeps this, so an Engine must not be copied or moved. The renderer passes
        // surah then ayah, while resolveAyahUq takes the ayah first, hence the swap.
        renderer = std::make_unique<QpcV4PageRenderer>(
            store, [this](int s, int a) { return text.resolveAyahUq(a, s); });
    }
    // Built on first use, which must be after main has set workDir and the asset roots.
    static Engine &get() {
        static Engine engine;
        return engine;
    }
};

// The cache folder is the caller's choice, as it decides whether a load is cold or warm. The limit
// of 24 fonts leaves room for the eleven that one visit asks for.
QuranFontsService::Config fontConfig(const QString &cache, int maxFonts = 24) {
    QuranFontsService::Config c;
    c.cacheDirectory = cache;
    c.documentsDirectory = documentsDir("fonts");
    c.maxFontsInMemory = maxFonts;
    return c;
}

// Lines drawn right to left across a page-sized image.
void drawPage(QImage &image, const QpcV4Blocks &blocks, const QString &family, QuranFontsService &fonts,
              qreal pixelSize) {
    QPainter painter(&image);
    // The family name carries both the page and the colour variant. It has to parse, and the
    // page's font must have been loaded before, as both results are used unchecked.
    const auto font = fonts.pageFont(PageFontFamily::parse(family)->page);
    // At 60 pixels the first baseline is at 84 and each block adds 96, so the fifteenth is at
    // 1428, inside the 1750 pixel high image.
    qreal baseline = pixelSize * 1.4;
    for (const QpcV4BlockPtr &block : blocks) {
        // Headers and other kinds of block paint nothing here but still take up a line. The check
        // is also what allows the static_cast below.
        if (block->kind() == QpcV4RenderBlock::Kind::ayahLine) {
            qreal right = image.width() - 20;
            for (const auto &seg : static_cast<const QpcV4AyahLineBlock &>(*block).segments) {
                const qreal advance = font->horizontalAdvance(seg.text, pixelSize);
                // Text is placed by its left edge, so the advance is taken off the right edge
                // first; the next segment then ends where this one began.
                font->paintText(painter, QPointF(right - advance, baseline), seg.text, pixelSize,
                                PageFontFamily::parse(family)->variant, Qt::black);
                right -= advance;
            }
        }
        baseline += pixelSize * 1.6;
    }
}

// Walks the same blocks and segments as drawPage, so the glyphs prepared from these texts are
// those the drawing will need.
QStringList pageTexts(const QpcV4Blocks &blocks) {
    QStringList texts;
    for (const QpcV4BlockPtr &block : blocks)
        if (block->kind() == QpcV4RenderBlock::Kind::ayahLine)
            for (const auto &seg : static_cast<const QpcV4AyahLineBlock &>(*block).segments)
                texts << seg.text;
    return texts;
}

} // namespace

static void BM_TextLoadCold(benchmark::State &state) {
    textLoad(state, false);
    state.SetLabel("goal: at most 80 ms");
}
static void BM_TextLoadWarm(benchmark::State &state) {
    textLoad(state, true);
    state.SetLabel("goal: at most 80 ms");
}
static void BM_LayoutLoadCold(benchmark::State &state) {
    layoutLoad(state, false);
    state.SetLabel("goal: at most 250 ms");
}
static void BM_LayoutLoadWarm(benchmark::State &state) {
    layoutLoad(state, true);
    state.SetLabel("goal: at most 250 ms");
}

static void BM_BuildAll604Pages(benchmark::State &state) {
    // Fetched before the loop, so loading the text and layout is not counted as building pages.
    Engine &engine = Engine::get();
    for (auto _ : state) {
        int blocks = 0;
        for (int p = 1; p <= 604; ++p)
            blocks += int(engine.renderer->buildPage(p).size());
        benchmark::DoNotOptimize(blocks);
    }
}

static void BM_LoadElevenPageFonts(benchmark::State &state) {
    const bool warmDisk = state.range(0) == 1;
    const QString cache = workDir->path() + (warmDisk ? "/fonts_warm" : "/fonts_cold");
    if (warmDisk) {
        QuranFontsService prime(fontConfig(cache));
        // Page 300 with five pages on either side, 295 to 305, makes the eleven fonts. The priming
        // service fills the cache folder and goes away, taking its fonts in memory with it.
        await(prime.ensurePagesLoaded(300, 5));
    }
    for (auto _ : state) {
        if (!warmDisk)
            QDir(cache).removeRecursively();
        // A new service holds no fonts yet, so each round loads all eleven from the disk cache or
        // from the package.
        QuranFontsService fonts(fontConfig(cache));
        await(fonts.ensurePagesLoaded(300, 5));
        benchmark::DoNotOptimize(fonts.isPageReady(305));
    }
    state.SetLabel(warmDisk ? "from the disk cache" : "inflating the packaged fonts");
}

static void BM_DrawOnePage(benchmark::State &state) {
    Engine &engine = Engine::get();
    QuranFontsService fonts(fontConfig(workDir->path() + "/fonts_draw"));
    await(fonts.ensurePagesLoaded(3, 0));
    const QpcV4Blocks blocks = engine.renderer->buildPage(3);
    QImage image(1080, 1750, QImage::Format_ARGB32_Premultiplied);
    // Both names mean the font of page 3; the trailing n selects the variant without tajweed
    // colours.
    const QString family = state.range(0) ? "page3" : "page3n";
    const bool firstDraw = state.range(1) == 1;
    for (auto _ : state) {
        if (firstDraw) {
            state.PauseTiming();
            // The glyph image cache is static, shared by all font services and kept between
            // benchmarks, so a first draw needs it emptied. That is done off the clock.
            QuranPageFont::clearGlyphImageCache();
            state.ResumeTiming();
        }
        image.fill(0xFFFAF7F3);
        drawPage(image, blocks, family, fonts, 60);
    }
    state.SetLabel(
        QString("%1, %2")
            .arg(state.range(0) ? "tajweed colours" : "no tajweed", firstDraw ? "first draw" : "drawn before")
            .toStdString());
}

static void BM_PrepareThenDrawOnePage(benchmark::State &state) {
    Engine &engine = Engine::get();
    QuranFontsService fonts(fontConfig(workDir->path() + "/fonts_draw"));
    await(fonts.ensurePagesLoaded(3, 0));
    const QpcV4Blocks blocks = engine.renderer->buildPage(3);
    QImage image(1080, 1750, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        QuranPageFont::clearGlyphImageCache();
        state.ResumeTiming();
        // Family, pixel size and colour are the same as in the drawPage call below. If one changed
        // alone, the images prepared would not be the ones painted.
        await(fonts.prepareGlyphImages("page3", pageTexts(blocks), 60, Qt::black));
        QElapsedTimer paint;
        paint.start();
        image.fill(0xFFFAF7F3);
        drawPage(image, blocks, "page3", fonts, 60);
        // Only the painting, without the wait for the worker. Each round overwrites the counter,
        // so the last round is what gets reported.
        state.counters["paint_ms"] = double(paint.nsecsElapsed()) / 1e6;
    }
    state.SetLabel("glyph images drawn on a worker first; time includes that wait");
}

static void BM_VisitAll604Pages(benchmark::State &state) {
    // The engine as the app holds it: one text model, one layout controller,
    // the page fonts; every page built, its fonts loaded and drawn.
    const qint64 start = rssKb();
    for (auto _ : state) {
        GzipJsonAssetService service(config(documentsDir("visit")));
        QuranTextModel text{QuranRepository(&service)};
        await(text.fillQuranText());
        state.counters["rss_after_text_mb"] = double(rssKb()) / 1024.0;
        QpcV4LayoutController layout([] { return true; },
                                     [&](int s, int a) { return text.resolveAyahUq(a, s); });
        // The controller loads through this service, so it must be set before the assets are asked
        // for below.
        layout.setAssetService(&service);
        QuranFontsService fonts(fontConfig(workDir->path() + "/fonts_visit"));
        QImage image(1080, 1750, QImage::Format_ARGB32_Premultiplied);
        await(layout._ensureQpcV4AssetsLoaded());
        state.counters["rss_after_layout_mb"] = double(rssKb()) / 1024.0;
        for (int p = 1; p <= 604; ++p) {
            // At this point 301 pages have been visited. Set against the final figure, this shows
            // whether memory levels off or keeps growing with each page.
            if (p == 302)
                state.counters["rss_half_mb"] = double(rssKb()) / 1024.0;
            // Prewarming and getFontPath count pages from 0, the font service and the block lookup
            // from 1, so p - 1 and p mean the same page here.
            await(layout.prewarmQpcV4Pages(p - 1));
            await(fonts.ensurePagesLoaded(p, 5));
            // A synchronous lookup, which is why the prewarming of this page is awaited first.
            const QpcV4Blocks blocks = layout.getQpcV4BlocksForPageSync(p);
            const QString family = FontsExtension::getFontPath(p - 1, false, true);
            await(fonts.prepareGlyphImages(family, pageTexts(blocks), 60, Qt::black));
            image.fill(0xFFFAF7F3);
            drawPage(image, blocks, family, fonts, 60);
        }
        // Lets work still queued for this thread run before memory is read.
        QCoreApplication::processEvents();
        state.counters["rss_mb"] = double(rssKb()) / 1024.0;
        state.counters["rss_growth_mb"] = double(rssKb() - start) / 1024.0;
        // To be read against the limit of 24 in fontConfig, after fonts for all 604 pages have
        // been asked for.
        state.counters["fonts_held"] = double(fonts.loadedPages().size());
        qsizetype fontBytes = 0;
        for (int p : fonts.loadedPages())
            fontBytes += fonts.pageFont(p)->memoryCost();
        state.counters["font_outlines_mb"] = double(fontBytes) / (1024.0 * 1024.0);
        state.counters["pages_built"] = layout.cachedPageCount();
#ifdef __GLIBC__
        malloc_trim(0); // what the heap holds freed but not yet returned
        // Kept apart from rss_mb, which was read before the trim: the gap between them is memory
        // the allocator held but the program no longer used.
        state.counters["rss_trimmed_mb"] = double(rssKb()) / 1024.0;
#endif
    }
}

// Wall time, and the CPU time of every thread (the loads run on workers
// while the main thread waits): on a busy machine the CPU time says more.
BENCHMARK(BM_TextLoadCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_TextLoadWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_LayoutLoadCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_LayoutLoadWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_BuildAll604Pages)->Unit(benchmark::kMillisecond);
// 0 is the cold run, 1 the run from the disk cache.
BENCHMARK(BM_LoadElevenPageFonts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The first number picks the tajweed colours (1) or the plain variant (0), the second a first draw
// (1) or a repeated one (0).
BENCHMARK(BM_DrawOnePage)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareThenDrawOnePage)->Unit(benchmark::kMillisecond);
// One pass only: a second would start with the heap the first had grown, and the memory figures
// would no longer describe a single visit.
BENCHMARK(BM_VisitAll604Pages)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Qt reads the platform when the application is made, so this comes first. Offscreen needs no
    // display; a platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Lives on main's stack until the benchmarks have returned, then removes the generated pack
    // and all disk copies.
    QTemporaryDir dir;
    workDir = &dir;
    // NURAVO_DATAPACK_ROOT points at a pack built elsewhere (a folder holding packages/).
    const QString real = qEnvironmentVariableIsSet("NURAVO_DATAPACK_ROOT")
                             ? qEnvironmentVariable("NURAVO_DATAPACK_ROOT")
                             : QStringLiteral(NURAVO_SOURCE_DIR);
    // The layout file and the font of the last page stand for the whole pack; if either is
    // missing, a pack is generated.
    usingRealPack = QFileInfo::exists(real + "/packages/surafolio/assets/jsons/qpc_v4_ayah_info.json.gz") &&
                    QFileInfo::exists(real + "/" + QuranFontsService::assetPathForPage(604));
    if (usingRealPack) {
        AssetBundle::setRoots({real});
    } else {
        generatePack(dir.path() + "/pack");
        // The roots are set before any benchmark runs, as every service made later finds its
        // assets through them.
        AssetBundle::setRoots({dir.path() + "/pack"});
    }
    // Printed with the results, so that timings from a generated pack are not compared with those
    // from the real one.
    benchmark::AddCustomContext("data",
                                usingRealPack ? "the data pack in the tree" : "generated pack, fixture font");
    return runBenchmarks(argc, argv);
}
