#include "quran/core/quran_fonts_service.h"
#include "quran/core/glyph_raster.h"
#include "service/cache_budgets.h"

#include "quran/data/storage_constants.h"
#include "quran/data/surafolio_box.h"
#include "service/asset_bundle.h"
#include "service/pool_result.h"
#include "service/surafolio_error.h"
#include "service/work_pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>

Q_LOGGING_CATEGORY(lcQuranFonts, "QuranFontsService")

namespace {
QuranFontsService *customInstance = nullptr;

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;

QString cacheFileFor(const QString &dir, int page) {
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/page%1.ttf").arg(page);
}

std::atomic_int inflates{0};

// Above the pool's default priority, which every other piece of work has.
constexpr int kFocusPriority = surafolio::kAwaitedPagePriority;
// A frame: the page asked for is painted in it once its font is in.
constexpr std::chrono::milliseconds kNeighbourWait(16);

QByteArray packagedFont(int page) {
    return AssetBundle::read(QuranFontsService::assetPathForPage(page));
}

QByteArray inflatePackagedFont(const QByteArray &packaged) {
    ++inflates;
    return gunzipBytes(packaged);
}

// Worker side of one page: the bytes (disk cache first) and every palette,
// and the glyph images asked for, once the request is in.
PageFontData preparePage(int page, const QString &cacheDir, bool allowCache, bool withRed,
                         const std::function<std::optional<GlyphRequest>()> &glyphRequest,
                         QThreadPool *helpers) {
    PageFontData d;
    d.page = page;
    // A neighbour's load starts once the page a view waits for is painted:
    // woken on the core of the application's thread, it held that thread
    // off for milliseconds between the page's arrival and its paint.
    if (!helpers)
        surafolio::waitForAwaitedPage(kNeighbourWait);
    // A neighbour's load lets the page a view waits for start between its
    // steps, as its glyph images do between glyphs.
    const auto giveWay = [helpers] {
        if (!helpers)
            surafolio::yieldToAwaited();
    };
    const QString cacheFile = cacheFileFor(cacheDir, page);
    if (allowCache && !cacheFile.isEmpty() && QFile::exists(cacheFile)) {
        d.bytes = CachedCopy::read(cacheFile, CachedCopy::assetDigest(QuranFontsService::assetPathForPage(page)));
        d.fromCache = !d.bytes.isEmpty();
    }
    if (!d.fromCache) {
        // Kept on disk once the font is in, marked with the digest of what
        // was inflated: the page waits neither for the disk nor for the
        // digest (reading and hashing the asset took up to half a millisecond).
        d.packaged = packagedFont(page);
        d.bytes = inflatePackagedFont(d.packaged);
    }
    giveWay();
    // Tables are read only from bytes the font engine accepts; other bytes
    // fail to make a font later and are inflated once more. The face that
    // checks them also measures the font and draws its glyph images: a
    // second engine opened only for the check cost the page half a
    // millisecond before its first paint.
    if (!FontBytes::tablesInside(d.bytes))
        return d;
    GlyphRaster face(d.bytes, QuranPageFont::kBaseSize);
    if (!face.isValid())
        return d;
    d.ascent = face.ascent();
    d.descent = face.descent();
    d.layers = ColrTable::read(d.bytes);
    // The variants differ only in the colours chosen from the one palette.
    using V = PageFontVariant;
    const QList<QRgb> palette = CpalPalette::readFirstPalette(d.bytes);
    d.palettes[size_t(V::tajweed)] = palette;
    d.palettes[size_t(V::dark)] = CpalPalette::applyBaseColourRule(palette);
    d.palettes[size_t(V::noTajweed)] = CpalPalette::setAllColours(palette, kBlack);
    d.palettes[size_t(V::noTajweedDark)] = CpalPalette::setAllColours(palette, kWhite);
    if (withRed) {
        d.palettes[size_t(V::red)] = CpalPalette::setAllColours(palette, kRed);
        d.hasPalette[size_t(V::red)] = true;
    }
    giveWay();
    QuranPageFont::prepareOnWorker(d, glyphRequest(), face, helpers);
    d.measured = true;
    return d;
}
} // namespace

void QuranFontsService::LateRequest::give(std::optional<GlyphRequest> request) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_isGiven)
            return;
        m_request = std::move(request);
        m_isGiven = true;
    }
    m_given.notify_all();
}

std::optional<GlyphRequest> QuranFontsService::LateRequest::take() {
    std::unique_lock lock(m_mutex);
    m_given.wait(lock, [this] { return m_isGiven; });
    return m_request;
}

QuranFontsService::QuranFontsService(QObject *parent) : QuranFontsService(Config(), parent) {}

QuranFontsService::QuranFontsService(const Config &config, QObject *parent)
    : QObject(parent), m_config(config) {
    m_config.maxFontsInMemory = std::max(1, m_config.maxFontsInMemory);
    m_arrivalTimer.setSingleShot(true);
    connect(&m_arrivalTimer, &QTimer::timeout, this, &QuranFontsService::takeArrival);
}

QuranFontsService::~QuranFontsService() {
    if (customInstance == this)
        customInstance = nullptr;
}

QuranFontsService &QuranFontsService::instance() {
    if (customInstance)
        return *customInstance;
    static QuranFontsService service;
    return service;
}

void QuranFontsService::setInstance(QuranFontsService *service) {
    customInstance = service;
}

QString QuranFontsService::getFontFamily(int pageIndex) {
    return QStringLiteral("page%1").arg(pageIndex + 1);
}
QString QuranFontsService::getDarkFontFamily(int pageIndex) {
    return QStringLiteral("page%1d").arg(pageIndex + 1);
}
QString QuranFontsService::getNoTajweedFontFamily(int pageIndex) {
    return QStringLiteral("page%1n").arg(pageIndex + 1);
}
QString QuranFontsService::getNoTajweedDarkFontFamily(int pageIndex) {
    return QStringLiteral("page%1nd").arg(pageIndex + 1);
}
QString QuranFontsService::getRedFontFamily(int pageIndex) {
    return QStringLiteral("page%1nr").arg(pageIndex + 1);
}

QString QuranFontsService::assetPathForPage(int page) {
    return QStringLiteral("packages/surafolio/assets/fonts/quran_fonts_qfc4/QCF4%1_COLOR-Regular.ttf.gz")
        .arg(page, 3, 10, QLatin1Char('0'));
}

int QuranFontsService::inflateCount() const {
    return inflates.load();
}

QThreadPool *QuranFontsService::pool() const {
    return m_config.pool ? m_config.pool : surafolio::workPool();
}

bool QuranFontsService::tenRecitations() const {
    return SurafolioBox::readInt(StorageConstants::isTenRecitations).value_or(0) == 1;
}

void QuranFontsService::ensureCacheDirectory() {
    if (m_cacheDirTried)
        return;
    m_cacheDirTried = true;
    const QString base =
        m_config.cacheDirectory.isEmpty() ? SurafolioPaths::cacheDirectory() : m_config.cacheDirectory;
    const QString root = base + QStringLiteral("/quran_fonts_cache");
    const QString dir = root + QLatin1Char('/') + QLatin1String(kPackDataVersion);
    if (!base.isEmpty() && QDir().mkpath(dir)) {
        m_cacheDir = dir;
        // Fonts inflated from another pack version would draw other words.
        (void)QtConcurrent::run(surafolio::workPool(), [root] {
            const QDir r(root);
            for (const QFileInfo &e : r.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                if (e.fileName() != QLatin1String(kPackDataVersion))
                    e.isDir() ? (void)QDir(e.absoluteFilePath()).removeRecursively()
                              : (void)QFile::remove(e.absoluteFilePath());
        });
    } else
        qCWarning(lcQuranFonts).noquote()
            << "QuranFontsService: failed to create cache dir: cannot create " + dir;
    const QString docs = m_config.documentsDirectory.isEmpty() ? SurafolioPaths::legacyDocumentsDirectory()
                                                               : m_config.documentsDirectory;
    if (docs.isEmpty())
        return;
    // The cache once lived among the user's documents: its own files go, off
    // the UI thread, and the folder when nothing else is in it.
    (void)QtConcurrent::run(surafolio::workPool(), [legacy = docs + QStringLiteral("/quran_fonts_cache")] {
        static const QRegularExpression own(QStringLiteral(R"(^page([1-9][0-9]{0,2})\.ttf(\.sha256)?$)"));
        const int removed = SurafolioPaths::removeOwnFiles(legacy, [](const QString &relative) {
            const QRegularExpressionMatch m = own.match(relative);
            return m.hasMatch() && m.captured(1).toInt() <= 604;
        });
        if (removed < 0)
            return;
        if (!QFileInfo::exists(legacy))
            qCInfo(lcQuranFonts).noquote()
                << "QuranFontsService: removed legacy documents font cache" << legacy;
        else
            qCInfo(lcQuranFonts).noquote() << "QuranFontsService: removed" << removed << "cached fonts from"
                                           << legacy << "and kept the other files there";
    });
}

QString QuranFontsService::cacheDirectory() {
    ensureCacheDirectory();
    return m_cacheDir;
}

QFuture<void> QuranFontsService::ensurePagesLoaded(int page, int radius) {
    ensureCacheDirectory();
    m_focusPage = page;
    const int first = std::clamp(page - radius, 1, 604);
    const int last = std::clamp(page + radius, 1, 604);
    QList<QFuture<void>> pending;
    for (int n = first; n <= last; ++n) {
        if (_loadedPages.contains(n))
            continue;
        auto it = _pageLoadFutures.constFind(n);
        pending.append(it != _pageLoadFutures.constEnd() ? *it : startPageLoad(n));
    }
    launchQueued();
    if (pending.isEmpty())
        return QtFuture::makeReadyFuture();
    return QtFuture::whenAll(pending.begin(), pending.end()).then([](const QList<QFuture<void>> &) {});
}

void QuranFontsService::ensurePagesLoadedWhile(int page, int radius, const std::function<void()> &meanwhile) {
    m_requestComingFor = page;
    (void)ensurePagesLoaded(page, radius);
    m_requestComingFor = 0;
    // Given whatever happens: the worker waits for it.
    const auto give = qScopeGuard([this, page] {
        if (const auto request = std::exchange(m_requestComing, {}))
            request->give(requestFor(page));
    });
    meanwhile();
}

std::optional<GlyphRequest> QuranFontsService::requestFor(int page) const {
    return glyphRequest ? glyphRequest(page) : std::nullopt;
}

QFuture<void> QuranFontsService::startPageLoad(int page) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // In the map before the worker starts: a load that fails at once must
    // find its own entry to remove.
    _pageLoadFutures.insert(page, future);
    m_queued.insert(page, promise);
    return future;
}

std::pair<int, bool> QuranFontsService::loadOrder(int page) const {
    // Nearest the page asked about first, the next page before the previous one.
    return {std::abs(page - m_focusPage), page < m_focusPage};
}

void QuranFontsService::launchQueued() {
    const int workers = std::max(1, pool()->maxThreadCount());
    // Neighbours leave a worker free: the page asked for next (a jump, a
    // turn past them) starts at once instead of after a load in hand.
    const int forNeighbours = std::max(1, workers - 1);
    while (!m_queued.isEmpty() && m_running.size() < workers) {
        // The page asked about last goes first; while it loads, nothing
        // else starts, so it has the workers to itself.
        int next = 0;
        if (m_queued.contains(m_focusPage)) {
            next = m_focusPage;
        } else if (m_running.contains(m_focusPage) || m_running.size() >= forNeighbours) {
            return;
        } else {
            for (auto it = m_queued.constBegin(); it != m_queued.constEnd(); ++it)
                if (next == 0 || loadOrder(it.key()) < loadOrder(next))
                    next = it.key();
        }
        const std::shared_ptr<QPromise<void>> promise = m_queued.take(next);
        launchPageLoad(next, promise, true);
    }
}

void QuranFontsService::launchPageLoad(int page, const std::shared_ptr<QPromise<void>> &promise,
                                       bool allowCache) {
    m_running.insert(page);
    const bool withRed = tenRecitations();
    // The page's glyph images are drawn with its font, so its first
    // paint after the font arrives is a copy of ready images.
    auto request = std::make_shared<LateRequest>();
    if (page == m_requestComingFor)
        m_requestComing = request;
    else
        request->give(requestFor(page));
    // The page a view waits for goes ahead of work queued before it (disk
    // writes, canvas clears, neighbours' glyph images): a jump otherwise
    // waits for all of it.
    // It also starts at the next step of a neighbour's images being drawn,
    // if no worker is free before, and has the other workers' help with its own.
    const bool awaited = page == m_focusPage;
    auto work = [page, cacheDir = m_cacheDir, allowCache, withRed, request,
                 helpers = awaited ? pool() : nullptr] {
        return preparePage(
            page, cacheDir, allowCache, withRed, [&request] { return request->take(); }, helpers);
    };
    // Disk work waits while a view waits for this page: until its outcome
    // is taken in here, or dropped with this object.
    std::shared_ptr<void> waitedFor;
    if (awaited) {
        surafolio::awaitedWorkStarted();
        waitedFor = std::shared_ptr<void>(nullptr, [](void *) { surafolio::awaitedWorkEnded(); });
    }
    auto done = [this, page, promise, allowCache, waitedFor](const std::shared_ptr<PageFontData> &data,
                                                             const std::exception_ptr &error) {
        m_running.remove(page);
        if (!data) {
            failPage(page, surafolioErrorMessage(error), promise);
        } else if (page == m_focusPage) {
            // The page a view waits for is taken in now; only its
            // neighbours keep to one arrival a frame.
            m_sinceArrival.restart();
            finishPageLoad(page, std::move(*data), promise, !allowCache);
        } else {
            queueArrival({page, std::move(*data), promise, !allowCache});
        }
        launchQueued();
    };
    if (awaited)
        surafolio::runAwaitedOnPool(pool(), kFocusPriority, this, std::move(work), std::move(done));
    else
        surafolio::runOnPool(pool(), 0, this, std::move(work), std::move(done));
}

void QuranFontsService::queueArrival(Arrival arrival) {
    m_arrivals.append(std::move(arrival));
    scheduleArrival();
}

void QuranFontsService::scheduleArrival() {
    if (m_arrivals.isEmpty() || m_arrivalTimer.isActive())
        return;
    const qint64 since = m_sinceArrival.isValid() ? m_sinceArrival.elapsed() : m_config.arrivalGapMs;
    m_arrivalTimer.start(int(std::clamp<qint64>(m_config.arrivalGapMs - since, 0, m_config.arrivalGapMs)));
}

void QuranFontsService::takeArrival() {
    if (m_arrivals.isEmpty())
        return;
    // The page asked about first: it is the one on screen.
    const auto nearest =
        std::min_element(m_arrivals.begin(), m_arrivals.end(), [this](const Arrival &a, const Arrival &b) {
            return loadOrder(a.page) < loadOrder(b.page);
        });
    Arrival arrival = std::move(*nearest);
    m_arrivals.erase(nearest);
    m_sinceArrival.restart();
    finishPageLoad(arrival.page, std::move(arrival.data), arrival.promise, arrival.retried);
    scheduleArrival();
}

void QuranFontsService::finishPageLoad(int page, PageFontData data,
                                       const std::shared_ptr<QPromise<void>> &promise, bool retried) {
    const bool fromCache = data.fromCache;
    const bool withRed = data.hasPalette[size_t(PageFontVariant::red)];
    const QByteArray bytes = data.bytes; // shared, not copied
    const QByteArray packaged = data.packaged;
    std::shared_ptr<QuranPageFont> font = QuranPageFont::create(std::move(data));
    if (!font && fromCache && !retried) {
        // A damaged cached copy: drop it and inflate the packaged font once more.
        CachedCopy::remove(cacheFileFor(m_cacheDir, page));
        launchPageLoad(page, promise, false);
        return;
    }
    if (!font) {
        failPage(page, QStringLiteral("not a usable font"), promise);
        return;
    }
    if (!fromCache && !m_cacheDir.isEmpty())
        keepOnDisk(page, bytes, packaged);
    hold(page, std::move(font));
    if (withRed)
        _redLoadedPages.insert(page);
    m_errors.remove(page);
    emit pageReady(page);
    promise->finish();
}

void QuranFontsService::keepOnDisk(int page, const QByteArray &bytes, const QByteArray &packaged) {
    const QString file = cacheFileFor(m_cacheDir, page);
    surafolio::startOnDiskPool([file, bytes, packaged, page] {
        QString error;
        if (!CachedCopy::write(file, bytes, CachedCopy::digestOf(packaged), &error))
            qCWarning(lcQuranFonts).noquote()
                << QStringLiteral("QuranFontsService: cache write failed for page %1: %2")
                       .arg(page)
                       .arg(error);
    });
}

void QuranFontsService::failPage(int page, const QString &error,
                                 const std::shared_ptr<QPromise<void>> &promise) {
    qCWarning(lcQuranFonts).noquote()
        << QStringLiteral("QuranFontsService: failed to load font page %1: %2").arg(page).arg(error);
    _pageLoadFutures.remove(page);
    m_errors.insert(page, error);
    emit pageFailed(page, error);
    promise->finish();
}

void QuranFontsService::hold(int page, std::shared_ptr<QuranPageFont> font) {
    if (const auto it = m_fonts.constFind(page); it != m_fonts.constEnd())
        (*it)->countIn(nullptr);
    font->countIn(m_heldBytes);
    m_fonts.insert(page, std::move(font));
    _loadedPages.insert(page);
    m_lru.removeOne(page);
    m_lru.append(page);
    // Bounded by count and by bytes. Outlines are most of a font's cost and
    // are read again when needed, so the least recent fonts give up their
    // outlines before any font is dropped; the pages around the one shown
    // stay loaded.
    const auto overBudget = [this] { return *m_heldBytes > m_config.maxBytesInMemory; };
    trimOutlines();
    while (!m_lru.isEmpty() &&
           (m_fonts.size() > m_config.maxFontsInMemory ||
            (overBudget() && m_fonts.size() > surafolio::CacheBudgets::kPageFontMinPages))) {
        forget(m_lru.first());
    }
}

void QuranFontsService::forget(int page) {
    if (const auto it = m_fonts.constFind(page); it != m_fonts.constEnd()) {
        (*it)->countIn(nullptr);
        releaseFreedHeapWhenIdle();
    }
    m_lru.removeOne(page);
    m_fonts.remove(page);
    const bool wasLoaded = _loadedPages.remove(page);
    _redLoadedPages.remove(page);
    _pageLoadFutures.remove(page); // asked again, it loads from the disk cache
    if (wasLoaded)
        emit pageDropped(page);
}

void QuranFontsService::dropPage(int page) {
    if (_loadedPages.contains(page))
        forget(page);
}

void QuranFontsService::trimOutlines() {
    if (*m_heldBytes <= m_config.maxBytesInMemory)
        return;
    releaseFreedHeapWhenIdle();
    // The most recent font is the one being drawn: it keeps its outlines.
    for (int i = 0; i + 1 < m_lru.size() && *m_heldBytes > m_config.maxBytesInMemory; ++i)
        if (const auto it = m_fonts.constFind(m_lru.at(i)); it != m_fonts.constEnd())
            (*it)->dropOutlines();
}

qsizetype QuranFontsService::heldBytes() const {
    return *m_heldBytes;
}

std::shared_ptr<const QuranPageFont> QuranFontsService::pageFont(int page) {
    auto it = m_fonts.constFind(page);
    if (it == m_fonts.constEnd())
        return nullptr;
    if (m_lru.last() != page) {
        m_lru.removeOne(page);
        m_lru.append(page);
    }
    // Drawing grows the outlines between the arrivals of fonts.
    trimOutlines();
    return *it;
}

QFuture<void> QuranFontsService::prepareGlyphImages(const QString &family, const QStringList &texts,
                                                    qreal pixelSize, const QColor &textColour,
                                                    GlyphPreparationStop stop) {
    const auto parsed = PageFontFamily::parse(family);
    const auto font = parsed ? pageFont(parsed->page) : nullptr;
    if (!font || !font->hasVariant(parsed->variant))
        return QtFuture::makeReadyFuture();
    return font->prepareGlyphImages(texts, pixelSize, parsed->variant, textColour, this, std::move(stop));
}

QList<int> QuranFontsService::loadedPages() const {
    QList<int> pages = _loadedPages.values();
    std::sort(pages.begin(), pages.end());
    return pages;
}

QFuture<void> QuranFontsService::ensureRedVariantsLoaded() {
    if (m_redBackfill && !m_redBackfill->isFinished())
        return *m_redBackfill;
    ensureCacheDirectory();
    QList<int> pages;
    for (int p : _loadedPages)
        if (!_redLoadedPages.contains(p))
            pages.append(p);
    std::sort(pages.begin(), pages.end());
    using Result = QList<std::pair<int, QList<QRgb>>>;
    const QString cacheDir = m_cacheDir;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> run = promise->future();
    surafolio::runOnPool(
        pool(), 0, this,
        [pages, cacheDir] {
            Result out;
            for (int n : pages) {
                try {
                    const QString file = cacheFileFor(cacheDir, n);
                    QByteArray bytes;
                    if (!file.isEmpty() && QFile::exists(file))
                        bytes = CachedCopy::read(
                            file, CachedCopy::assetDigest(QuranFontsService::assetPathForPage(n)));
                    if (bytes.isEmpty())
                        bytes = inflatePackagedFont(packagedFont(n));
                    if (!FontBytes::usable(bytes, QuranPageFont::kBaseSize))
                        continue;
                    out.append({n, CpalPalette::setAllColours(CpalPalette::readFirstPalette(bytes), kRed)});
                } catch (const SurafolioDataError &e) {
                    qCWarning(lcQuranFonts).noquote()
                        << QStringLiteral("QuranFontsService: red variant backfill failed for page %1: %2")
                               .arg(n)
                               .arg(e.message());
                }
            }
            return out;
        },
        [this, promise](const std::shared_ptr<Result> &done, const std::exception_ptr &) {
            for (const auto &[page, palette] : done ? *done : Result{}) {
                auto it = m_fonts.find(page);
                if (it == m_fonts.end())
                    continue; // dropped from memory meanwhile; its next load adds red itself
                (*it)->setRedPalette(palette);
                _redLoadedPages.insert(page);
            }
            promise->finish();
        });
    m_redBackfill = run;
    return run;
}

QString FontsExtension::getFontPath(int pageIndex, bool isDark, bool isTajweed) {
    if (isTajweed)
        return isDark ? QuranFontsService::getDarkFontFamily(pageIndex)
                      : QuranFontsService::getFontFamily(pageIndex);
    return isDark ? QuranFontsService::getNoTajweedDarkFontFamily(pageIndex)
                  : QuranFontsService::getNoTajweedFontFamily(pageIndex);
}

QString FontsExtension::getRedFontPath(int pageIndex) {
    return QuranFontsService::getRedFontFamily(pageIndex);
}

qreal paintPageFontText(QPainter &painter, const QString &family, const QPointF &baselineOrigin,
                        const QString &text, qreal pixelSize, const QColor &textColour,
                        QuranFontsService *service) {
    const auto parsed = PageFontFamily::parse(family);
    if (!parsed)
        return -1;
    QuranFontsService &fonts = service ? *service : QuranFontsService::instance();
    const auto font = fonts.pageFont(parsed->page);
    if (!font || !font->hasVariant(parsed->variant))
        return -1;
    return font->paintText(painter, baselineOrigin, text, pixelSize, parsed->variant, textColour);
}

double PageFontSizeHelper::baseFontSize(int pageIndex, const QSizeF &screen) {
    const int page = pageIndex + 1;
    if (screen.width() > screen.height())
        return 35;
    if (std::min(screen.width(), screen.height()) > 600)
        return 15;
    if (screen.width() < 360)
        return 20;
    auto in = [page](std::initializer_list<int> pages) {
        return std::find(pages.begin(), pages.end(), page) != pages.end();
    };
    if (in({1, 2}))
        return 25;
    if (in({145, 585}))
        return 22.7;
    if (in({523, 532, 533, 577}))
        return 22.5;
    if (in({116, 156}))
        return 23.4;
    if (in({34,  50,  56,  57,  269, 368, 372, 376, 409, 435, 444, 448, 527, 535,
            565, 566, 568, 569, 574, 578, 581, 584, 587, 589, 590, 592, 593}))
        return 23;
    if (page == 70)
        return 23.5;
    if (in({51, 501}))
        return 23.7;
    if (page == 575)
        return 23;
    if (in({371, 446, 447, 567, 576}))
        return 22.8;
    return 23.1;
}

double PageFontSizeHelper::getFontSize(int pageIndex, const QSizeF &screen,
                                       const std::function<double(double)> &scaleFont) {
    const double size = baseFontSize(pageIndex, screen);
    return scaleFont ? scaleFont(size) : size;
}

double PageFontSizeHelper::hafsFontSize(const QSizeF &screen, std::optional<double> width) {
    const double w = width && *width > 0 ? *width : screen.width();
    double s = std::clamp(w / 392.72727272727275, 0.6, 1.6) * 22;
    if (screen.width() > screen.height())
        s *= 0.9;
    return std::clamp(s, 16.0, 48.0);
}
