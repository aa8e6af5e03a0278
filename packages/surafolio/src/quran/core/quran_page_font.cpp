#include "quran/core/quran_page_font.h"
#include "quran/core/glyph_raster.h"
#include "service/asset_bundle.h"
#include "service/cache_budgets.h"
#include "service/idle_release.h"
#include "service/pool_result.h"
#include "service/work_pool.h"

#include <QCache>
#include <QCoreApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QVarLengthArray>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

struct GlyphImageKey {
    quint64 font;
    quint32 glyph;
    int size; // pixel size in quarter pixels
    int variant;
    QRgb colour;
    bool operator==(const GlyphImageKey &o) const {
        return font == o.font && glyph == o.glyph && size == o.size && variant == o.variant &&
               colour == o.colour;
    }
};
size_t qHash(const GlyphImageKey &k, size_t seed = 0) {
    return qHashMulti(seed, k.font, k.glyph, k.size, k.variant, k.colour);
}
struct GlyphImage {
    QImage image;
    QPoint offset; // of the image's top left from the glyph origin
};
namespace {
QCache<GlyphImageKey, GlyphImage> &glyphImages() {
    static QCache<GlyphImageKey, GlyphImage> cache(surafolio::CacheBudgets::kGlyphImageBytes);
    // The pages on screen stay as drawn pixmaps; a page drawn again after a
    // pause prepares its images again.
    [[maybe_unused]] static const bool floored =
        (surafolio::IdleRelease::addFloor([] { cache.clear(); }), true);
    return cache;
}
} // namespace

void QuranPageFont::setGlyphImageCacheBudget(qsizetype bytes) {
    glyphImages().setMaxCost(bytes);
}
void QuranPageFont::clearGlyphImageCache() {
    glyphImages().clear();
}
qsizetype QuranPageFont::glyphImageCacheBytes() {
    return glyphImages().totalCost();
}
bool QuranPageFont::hasGlyphImage(quint32 glyph, qreal pixelSize, PageFontVariant variant,
                                  const QColor &textColour) const {
    return glyphImages().contains(imageKey(glyph, pixelSize, variant, textColour));
}

bool QuranPageFont::hasGlyphImages(const QStringList &texts, qreal pixelSize, PageFontVariant variant,
                                   const QColor &textColour) const {
    const auto &cache = glyphImages();
    for (const QString &text : texts)
        for (quint32 glyph : glyphIndexes(text))
            if (glyph != 0 && !cache.contains(imageKey(glyph, pixelSize, variant, textColour)))
                return false;
    return true;
}

std::optional<PageFontFamily> PageFontFamily::parse(const QString &family) {
    static const QRegularExpression re(QStringLiteral("^page(\\d{1,3})(|d|n|nd|nr)$"));
    const auto m = re.match(family);
    if (!m.hasMatch())
        return std::nullopt;
    PageFontFamily f;
    f.page = m.captured(1).toInt();
    if (f.page < 1 || f.page > 604)
        return std::nullopt;
    const QString suffix = m.captured(2);
    f.variant = suffix.isEmpty()                ? PageFontVariant::tajweed
                : suffix == QLatin1String("d")  ? PageFontVariant::dark
                : suffix == QLatin1String("n")  ? PageFontVariant::noTajweed
                : suffix == QLatin1String("nd") ? PageFontVariant::noTajweedDark
                                                : PageFontVariant::red;
    return f;
}

namespace {
quint64 identityOf(int page, const QByteArray &bytes) {
    return qHashMulti(0, page, qHash(bytes));
}
} // namespace

std::shared_ptr<QuranPageFont> QuranPageFont::create(PageFontData data) {
    if (!FontBytes::tablesInside(data.bytes))
        return nullptr;
    std::shared_ptr<QuranPageFont> font(new QuranPageFont);
    font->m_bytes = data.bytes;
    // A font the worker measured was accepted by its font engine there:
    // this thread's engine is opened when outlines are first needed, not
    // in the frame the font arrives in.
    font->m_measured = data.measured;
    if (data.measured) {
        font->m_cmap = std::move(data.cmap);
        font->m_ascent = data.ascent;
        font->m_descent = data.descent;
    } else {
        font->m_raw = QRawFont(data.bytes, kBaseSize);
        if (!font->m_raw.isValid())
            return nullptr;
    }
    font->m_page = data.page;
    font->m_identity = identityOf(data.page, data.bytes);
    font->m_layers = std::move(data.layers);
    font->m_palettes = std::move(data.palettes);
    font->m_hasPalette = data.hasPalette;
    font->m_advances = std::move(data.advances);
    font->m_inkRects = std::move(data.inkRects);
    if (data.prepared)
        keepPrepared(*data.prepared);
    return font;
}

QuranPageFont::~QuranPageFont() {
    countIn(nullptr);
}

void QuranPageFont::setRedPalette(QList<QRgb> palette) {
    m_palettes[size_t(PageFontVariant::red)] = std::move(palette);
    m_hasPalette[size_t(PageFontVariant::red)] = true;
}

QList<quint32> QuranPageFont::glyphIndexes(const QString &text) const {
    // A page's words are looked up on every layout and paint.
    if (const auto it = m_textGlyphs.constFind(text); it != m_textGlyphs.constEnd())
        return *it;
    QList<quint32> glyphs;
    if (m_measured) {
        for (char32_t c : text.toUcs4())
            glyphs.append(m_cmap.value(c, 0));
    } else {
        glyphs = m_raw.glyphIndexesForString(text);
    }
    if (text.size() <= kCachedTextLength)
        m_textGlyphs.insert(text, glyphs);
    return glyphs;
}

qreal QuranPageFont::advanceUnits(quint32 glyph) const {
    if (auto it = m_advances.constFind(glyph); it != m_advances.constEnd())
        return *it;
    if (glyph == 0)
        return 0; // a character the font lacks
    const QList<QPointF> adv = rawFont().advancesForGlyphIndexes(QList<quint32>{glyph});
    const qreal a = adv.isEmpty() ? 0.0 : adv.first().x();
    m_advances.insert(glyph, a);
    return a;
}

qreal QuranPageFont::horizontalAdvance(const QString &text, qreal pixelSize) const {
    qreal units = 0;
    for (quint32 g : glyphIndexes(text))
        units += advanceUnits(g);
    return units * pixelSize / kBaseSize;
}

QRectF QuranPageFont::glyphInk(quint32 glyph) const {
    if (const auto it = m_inkRects.constFind(glyph); it != m_inkRects.constEnd())
        return *it;
    QRectF bounds;
    const auto layers = m_layers.constFind(quint16(glyph));
    if (layers != m_layers.constEnd() && !layers->isEmpty()) {
        for (const ColrLayer &layer : *layers)
            bounds |= outline(layer.glyphId).boundingRect();
    } else {
        bounds = outline(glyph).boundingRect();
    }
    m_inkRects.insert(glyph, bounds);
    return bounds;
}

QRectF QuranPageFont::inkBounds(const QString &text, qreal pixelSize) const {
    const qreal scale = pixelSize / kBaseSize;
    QRectF bounds;
    qreal x = 0;
    for (quint32 glyph : glyphIndexes(text)) {
        if (glyph != 0)
            bounds |= glyphInk(glyph).translated(x, 0);
        x += advanceUnits(glyph);
    }
    if (bounds.isNull())
        return QRectF(0, 0, x * scale, 0);
    return QRectF(bounds.topLeft() * scale, bounds.size() * scale).adjusted(-1, -1, 1, 1);
}

const QRawFont &QuranPageFont::rawFont() const {
    if (!m_raw.isValid())
        m_raw = QRawFont(m_bytes, kBaseSize);
    return m_raw;
}

qreal QuranPageFont::ascent(qreal pixelSize) const {
    return (m_measured ? m_ascent : m_raw.ascent()) * pixelSize / kBaseSize;
}
qreal QuranPageFont::descent(qreal pixelSize) const {
    return (m_measured ? m_descent : m_raw.descent()) * pixelSize / kBaseSize;
}

QColor QuranPageFont::layerColour(PageFontVariant variant, quint16 paletteIndex,
                                  const QColor &textColour) const {
    if (paletteIndex == 0xFFFF)
        return textColour;
    const QList<QRgb> &palette = m_palettes[size_t(variant)];
    if (paletteIndex >= palette.size())
        return textColour;
    return QColor::fromRgba(palette[paletteIndex]);
}

namespace {
// An outline costs its elements twice: once in the path, once more in the
// converted copy a painter keeps inside the path after filling it.
qsizetype outlineCost(const QPainterPath &path) {
    return 128 + path.elementCount() * qsizetype(2 * sizeof(QPainterPath::Element) + 16);
}
} // namespace

const QPainterPath &QuranPageFont::outline(quint32 glyph) const {
    auto it = m_outlines.find(glyph);
    if (it == m_outlines.end()) {
        it = m_outlines.insert(glyph, rawFont().pathForGlyph(glyph));
        const qsizetype cost = outlineCost(*it);
        m_outlineBytes += cost;
        if (m_total)
            *m_total += cost;
    }
    return *it;
}

void QuranPageFont::dropOutlines() {
    if (m_total)
        *m_total -= m_outlineBytes;
    m_outlineBytes = 0;
    m_outlines.clear();
    m_outlines.squeeze();
}

void QuranPageFont::countIn(std::shared_ptr<qsizetype> total) {
    if (m_total)
        *m_total -= memoryCost();
    m_total = std::move(total);
    if (m_total)
        *m_total += memoryCost();
}

qreal QuranPageFont::paintText(QPainter &painter, const QPointF &baselineOrigin, const QString &text,
                               qreal pixelSize, PageFontVariant variant, const QColor &textColour) const {
    return paintGlyphs(painter, baselineOrigin, glyphIndexes(text), pixelSize, variant, textColour);
}

void QuranPageFont::fillLayers(QPainter &painter, quint32 glyph, PageFontVariant variant,
                               const QColor &textColour) const {
    const auto layers = m_layers.constFind(quint16(glyph));
    if (layers != m_layers.constEnd() && !layers->isEmpty()) {
        for (const ColrLayer &layer : *layers)
            painter.fillPath(outline(layer.glyphId), layerColour(variant, layer.paletteIndex, textColour));
    } else {
        painter.fillPath(outline(glyph), textColour);
    }
}

namespace {
// Layers of one glyph: the glyph to draw and its colour.
using GlyphLayers = QVarLengthArray<std::pair<quint32, QRgb>, 4>;

// x * a / 255 on every channel of a premultiplied pixel.
inline QRgb byteMul(QRgb x, uint a) {
    quint64 t = (quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL;
    t *= a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return QRgb(t | (t >> 24));
}

// A coverage mask (Alpha8) in a premultiplied colour, blended over the image at a place.
void blendMask(QImage &image, QPoint at, const QImage &mask, QRgb colour) {
    // Sizes and rows read once: per pixel they cost as much as the blend.
    const int width = mask.width(), height = mask.height();
    const qsizetype maskStride = mask.bytesPerLine(), stride = image.bytesPerLine();
    const uchar *m = mask.constBits();
    uchar *row = image.bits() + at.y() * stride + at.x() * qsizetype(sizeof(QRgb));
    for (int y = 0; y < height; ++y, m += maskStride, row += stride) {
        auto *d = reinterpret_cast<QRgb *>(row);
        for (int x = 0; x < width; ++x) {
            const uint c = m[x];
            if (c == 0)
                continue;
            const QRgb src = c == 255 ? colour : byteMul(colour, c);
            d[x] = src + byteMul(d[x], 255 - qAlpha(src));
        }
    }
}

// One glyph drawn from the coverage of its layers at the raster's pixel
// size; the image is placed by its offset from the glyph origin. With ink,
// also the union of its layers' outline bounds (unseen layers included).
GlyphImage rasterGlyph(const GlyphRaster &sized, const GlyphLayers &layers, QRectF *ink = nullptr) {
    struct Piece {
        QImage mask;
        QPoint at;
        QRgb colour;
    };
    QVarLengthArray<Piece, 4> pieces;
    QRect bounds;
    for (const auto &[glyph, colour] : layers) {
        if (qAlpha(colour) == 0) {
            if (ink)
                *ink |= sized.outlineBounds(glyph);
            continue;
        }
        QPoint at;
        QRectF outline;
        QImage mask = sized.coverage(glyph, &at, ink ? &outline : nullptr);
        if (ink)
            *ink |= outline;
        if (mask.isNull())
            continue;
        bounds |= QRect(at, mask.size());
        pieces.append({std::move(mask), at, colour});
    }
    GlyphImage entry;
    entry.offset = bounds.topLeft();
    entry.image = QImage(bounds.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    entry.image.fill(Qt::transparent);
    for (const Piece &p : pieces)
        blendMask(entry.image, p.at - bounds.topLeft(), p.mask, p.colour);
    return entry;
}

// Keeps an image; false when it is larger than the whole budget.
GlyphImage *keepGlyph(const GlyphImageKey &key, GlyphImage image) {
    auto *entry = new GlyphImage(std::move(image));
    const qsizetype cost = entry->image.sizeInBytes() + qsizetype(sizeof(GlyphImage));
    auto &cache = glyphImages();
    if (cache.totalCost() + cost > cache.maxCost())
        releaseFreedHeapWhenIdle(); // older images make room
    return cache.insert(key, entry, cost) ? entry : nullptr;
}
} // namespace

GlyphImageKey QuranPageFont::imageKey(quint32 glyph, qreal pixelSize, PageFontVariant variant,
                                      const QColor &textColour) const {
    return GlyphImageKey{m_identity, glyph, qRound(pixelSize * 4), int(variant), textColour.rgba()};
}

QRgb QuranPageFont::layerInk(PageFontVariant variant, quint16 paletteIndex, const QColor &textColour) const {
    return qPremultiply(layerColour(variant, paletteIndex, textColour).rgba());
}

void QuranPageFont::drawCachedGlyph(QPainter &painter, const QPointF &origin, quint32 glyph, qreal pixelSize,
                                    PageFontVariant variant, const QColor &textColour) const {
    const GlyphImageKey key = imageKey(glyph, pixelSize, variant, textColour);
    GlyphImage *cached = glyphImages().object(key);
    if (!cached) {
        if (!m_sized || m_sized->pixelSize() != pixelSize)
            m_sized = std::make_unique<GlyphRaster>(m_bytes, pixelSize);
        GlyphLayers layers;
        appendLayers(layers, glyph, variant, textColour);
        GlyphImage fresh = rasterGlyph(*m_sized, layers);
        const QPointF at(std::round(origin.x()) + fresh.offset.x(),
                         std::round(origin.y()) + fresh.offset.y());
        painter.drawImage(at, fresh.image);
        keepGlyph(key, std::move(fresh));
        return;
    }
    painter.drawImage(
        QPointF(std::round(origin.x()) + cached->offset.x(), std::round(origin.y()) + cached->offset.y()),
        cached->image);
}

template <typename Layers>
void QuranPageFont::appendLayers(Layers &out, quint32 glyph, PageFontVariant variant,
                                 const QColor &textColour) const {
    const auto layers = m_layers.constFind(quint16(glyph));
    if (layers != m_layers.constEnd() && !layers->isEmpty()) {
        for (const ColrLayer &layer : *layers)
            out.append({layer.glyphId, layerInk(variant, layer.paletteIndex, textColour)});
    } else {
        out.append({glyph, qPremultiply(textColour.rgba())});
    }
}

namespace {
// Glyphs to draw on one worker; it renders them through a font object of
// its own, since a font object stays on the thread that made it.
struct GlyphChunk {
    QByteArray fontBytes;
    qreal pixelSize = 0;
    QList<GlyphImageKey> keys;
    QList<GlyphLayers> layers; // per glyph
};
// Images by value: a stopped or dropped preparation frees them with the list.
using ChunkImages = QList<std::pair<GlyphImageKey, GlyphImage>>;

ChunkImages renderChunk(const GlyphChunk &chunk, const GlyphPreparationStop &stop) {
    ChunkImages out;
    const GlyphRaster sized(chunk.fontBytes, chunk.pixelSize);
    if (!sized.isValid())
        return out;
    out.reserve(chunk.keys.size());
    for (qsizetype i = 0; i < chunk.keys.size(); ++i) {
        if (stop && stop->load())
            return {};
        out.append({chunk.keys[i], rasterGlyph(sized, chunk.layers[i])});
    }
    return out;
}
} // namespace

QFuture<void> QuranPageFont::prepareGlyphImages(const QStringList &texts, qreal pixelSize,
                                                PageFontVariant variant, const QColor &textColour,
                                                QObject *context, GlyphPreparationStop stop) const {
    const int chunkCount = qBound(1, surafolio::workPool()->maxThreadCount(), 4);
    QList<GlyphChunk> chunks(chunkCount);
    for (GlyphChunk &c : chunks) {
        c.fontBytes = m_bytes;
        c.pixelSize = pixelSize;
    }
    QSet<quint32> seen;
    int n = 0;
    for (const QString &text : texts) {
        for (quint32 glyph : glyphIndexes(text)) {
            if (glyph == 0 || seen.contains(glyph))
                continue;
            seen.insert(glyph);
            const GlyphImageKey key = imageKey(glyph, pixelSize, variant, textColour);
            if (glyphImages().contains(key))
                continue;
            GlyphChunk &c = chunks[n++ % chunkCount];
            c.keys.append(key);
            GlyphLayers layers;
            appendLayers(layers, glyph, variant, textColour);
            c.layers.append(layers);
        }
    }
    if (n == 0)
        return QtFuture::makeReadyFuture();
    chunks.resize(std::min<qsizetype>(n, chunkCount));
    // Images are made on workers and join the cache on the context's thread.
    // A font dropped meanwhile (its page evicted) keeps nothing: its images
    // would only take room.
    const std::weak_ptr<const QuranPageFont> self = weak_from_this();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> prepared = promise->future();
    auto left = std::make_shared<qsizetype>(chunks.size());
    for (const GlyphChunk &chunk : std::as_const(chunks))
        surafolio::runOnPool(
            surafolio::workPool(), 0, context, [chunk, stop] { return renderChunk(chunk, stop); },
            [self, stop, promise, left](const std::shared_ptr<ChunkImages> &images,
                                        const std::exception_ptr &) {
                if (images && !(stop && stop->load()) && !self.expired())
                    // Kept as the workers made them, as a loaded font's are: a
                    // copy of each here cost the frames they arrived in.
                    for (const auto &[key, entry] : *images)
                        if (!glyphImages().contains(key))
                            keepGlyph(key, entry);
                if (--*left == 0)
                    promise->finish();
            });
    return prepared;
}

struct PreparedGlyphImages {
    ChunkImages images;
};

namespace {
// Glyphs a run holds: small enough that the workers finish close together.
constexpr qsizetype kGlyphsPerRun = 8;

// A page's glyph images drawn by several workers. Each takes the next run
// until none is left, so the one that waits for the end waits only for runs
// already being drawn, never for a helper the pool has not started.
struct SharedDraw {
    QByteArray bytes;
    qreal pixelSize = 0;
    QList<GlyphLayers> layers; // per glyph
    std::vector<GlyphImage> images;
    std::vector<QRectF> inks;
    int runs = 0;
    std::atomic_int next{0};
    std::mutex mutex;
    std::condition_variable ended;
    int done = 0;
    std::exception_ptr error;

    // Work that can wait (a neighbour's images) gives way to the page a view
    // waits for between its glyphs.
    void drawRuns(const GlyphRaster &face, bool canWait) {
        for (int run = next.fetch_add(1); run < runs; run = next.fetch_add(1)) {
            const qsizetype end = std::min<qsizetype>(layers.size(), (run + 1) * kGlyphsPerRun);
            std::exception_ptr failed;
            try {
                for (qsizetype i = run * kGlyphsPerRun; i < end; ++i) {
                    if (canWait)
                        giveWay();
                    images[size_t(i)] = rasterGlyph(face, layers[i], &inks[size_t(i)]);
                }
            } catch (...) {
                failed = std::current_exception(); // the waiting worker rethrows it
            }
            const std::lock_guard lock(mutex);
            if (failed && !error)
                error = failed;
            if (++done == runs)
                ended.notify_all();
        }
    }
    void waitForAll() {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return done == runs; });
        if (error)
            std::rethrow_exception(error);
    }
    // Draws runs left, through a face of the calling thread's own (a face
    // stays on one thread).
    void lendAHand() {
        if (next.load() >= runs)
            return; // all taken already
        const GlyphRaster own(bytes, pixelSize);
        if (own.isValid())
            drawRuns(own, false);
    }
    static void giveWay();
};

// The images of the page a view waits for, while runs of them are left.
std::mutex awaitedDrawMutex;
std::weak_ptr<SharedDraw> awaitedDraw;
std::atomic_bool awaitedDrawSet{false};

void awaitDraw(const std::shared_ptr<SharedDraw> &draw) {
    const std::lock_guard lock(awaitedDrawMutex);
    awaitedDraw = draw;
    awaitedDrawSet = true;
}

void SharedDraw::giveWay() {
    // The awaited page's load first, if no worker has begun it; then a
    // hand with its images.
    surafolio::yieldToAwaited();
    if (!awaitedDrawSet.load(std::memory_order_relaxed))
        return;
    std::shared_ptr<SharedDraw> draw;
    {
        const std::lock_guard lock(awaitedDrawMutex);
        draw = awaitedDraw.lock();
        if (!draw || draw->next.load() >= draw->runs) {
            awaitedDraw.reset();
            awaitedDrawSet = false;
            return;
        }
    }
    draw->lendAHand();
}
} // namespace

void QuranPageFont::prepareOnWorker(PageFontData &data, const std::optional<GlyphRequest> &request,
                                    GlyphRaster &face, QThreadPool *helpersFor) {
    // What keys and colours the images as the page's font will: its
    // identity, layers and palettes (no font engine is needed for them).
    std::shared_ptr<QuranPageFont> font(new QuranPageFont);
    font->m_page = data.page;
    font->m_identity = identityOf(data.page, data.bytes);
    font->m_layers = data.layers;
    font->m_palettes = data.palettes;
    font->m_hasPalette = data.hasPalette;
    const bool images = request && request->pixelSize > 0 && data.hasPalette[size_t(request->variant)];
    // Every glyph the font maps is measured here, asked for or not: laying
    // out its page then reads no outline on the UI thread. Advances come
    // from the metrics table, not from loading each glyph.
    const QList<std::pair<char32_t, quint32>> cmap = FontCmap::mapping(data.bytes);
    for (const auto &[c, glyph] : cmap)
        data.cmap.insert(c, glyph);
    QList<quint32> glyphs;
    {
        QSet<quint32> seen;
        for (const auto &[c, glyph] : cmap)
            if (c > 0x20 && glyph != 0 && !seen.contains(glyph)) {
                seen.insert(glyph);
                glyphs.append(glyph);
            }
    }
    const QList<qreal> advances = FontAdvances::read(data.bytes, glyphs, kBaseSize);
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        data.advances.insert(glyphs[i], advances.value(i));
    // The glyph images asked for; each glyph's ink is read from the load
    // that draws it, at the image size, and scaled to kBaseSize.
    if (images) {
        QList<quint32> drawn;
        if (request->texts.isEmpty()) {
            drawn = glyphs;
        } else {
            QSet<quint32> seen;
            for (const QString &text : request->texts)
                for (char32_t c : text.toUcs4())
                    if (const quint32 glyph = data.cmap.value(c); glyph != 0 && !seen.contains(glyph)) {
                        seen.insert(glyph);
                        drawn.append(glyph);
                    }
        }
        if (face.setPixelSize(request->pixelSize)) {
            // The size FreeType draws at, in 1/64 pixels.
            const qreal toBase = kBaseSize / (std::lround(request->pixelSize * 64) / 64.0);
            auto draw = std::make_shared<SharedDraw>();
            draw->bytes = data.bytes;
            draw->pixelSize = request->pixelSize;
            draw->layers.reserve(drawn.size());
            for (quint32 glyph : std::as_const(drawn)) {
                GlyphLayers layers;
                font->appendLayers(layers, glyph, request->variant, request->textColour);
                draw->layers.append(layers);
            }
            draw->images.resize(drawn.size());
            draw->inks.resize(drawn.size());
            draw->runs = int((drawn.size() + kGlyphsPerRun - 1) / kGlyphsPerRun);
            // The page a view waits for has the other workers' help; each
            // opens a face of its own (a face stays on one thread).
            const int helpers = helpersFor ? std::min(helpersFor->maxThreadCount() - 1, draw->runs - 1) : 0;
            if (helpersFor) {
                awaitDraw(draw);
                // The application's thread waits for this page anyway, and
                // is woken at once; a pool thread woken for it here often
                // started a time slice late, the other core being busy.
                if (QCoreApplication *app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        app,
                        [weak = std::weak_ptr<SharedDraw>(draw)] {
                            if (const auto d = weak.lock())
                                d->lendAHand();
                        },
                        Qt::QueuedConnection);
            }
            for (int i = 0; i < helpers; ++i)
                helpersFor->start([draw] { draw->lendAHand(); }, surafolio::kAwaitedPagePriority);
            draw->drawRuns(face, !helpersFor);
            draw->waitForAll();
            auto prepared = std::make_shared<PreparedGlyphImages>();
            prepared->images.reserve(drawn.size());
            for (qsizetype i = 0; i < drawn.size(); ++i) {
                const quint32 glyph = drawn[i];
                prepared->images.append(
                    {font->imageKey(glyph, request->pixelSize, request->variant, request->textColour),
                     std::move(draw->images[size_t(i)])});
                const QRectF &ink = draw->inks[size_t(i)];
                data.inkRects.insert(glyph, QRectF(ink.topLeft() * toBase, ink.size() * toBase));
            }
            data.prepared = std::move(prepared);
        }
    }
    // Glyphs no image was drawn for are measured from their outlines.
    for (quint32 glyph : std::as_const(glyphs)) {
        if (data.inkRects.contains(glyph))
            continue;
        if (!face.isValid() || (face.pixelSize() != kBaseSize && !face.setPixelSize(kBaseSize)))
            break; // measured from the outlines on the UI thread when asked
        GlyphLayers layers;
        font->appendLayers(layers, glyph, PageFontVariant::tajweed, Qt::black);
        QRectF bounds;
        for (const auto &layer : layers)
            bounds |= face.outlineBounds(layer.first);
        data.inkRects.insert(glyph, bounds);
    }
}

void QuranPageFont::keepPrepared(const PreparedGlyphImages &prepared) {
    // Kept as the worker made them: copying a page's images here would
    // cost the frame the font arrives in several milliseconds.
    for (const auto &[key, entry] : prepared.images)
        if (!glyphImages().contains(key))
            keepGlyph(key, entry);
}

void QuranPageFont::fillGlyph(QPainter &painter, const QPointF &origin, quint32 glyph, qreal scale,
                              PageFontVariant variant, const QColor &textColour) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.translate(origin);
    painter.scale(scale, scale);
    fillLayers(painter, glyph, variant, textColour);
    painter.restore();
}

qreal QuranPageFont::paintGlyphs(QPainter &painter, const QPointF &baselineOrigin,
                                 const QList<quint32> &glyphs, qreal pixelSize, PageFontVariant variant,
                                 const QColor &textColour) const {
    const qreal scale = pixelSize / kBaseSize;
    const QTransform world = painter.worldTransform();
    qreal x = 0;
    // Cached images serve a painter that only moves; they are made on demand.
    if (world.type() <= QTransform::TxTranslate) {
        for (quint32 glyph : glyphs) {
            if (glyph != 0)
                drawCachedGlyph(painter, baselineOrigin + QPointF(x * scale, 0), glyph, pixelSize, variant,
                                textColour);
            x += advanceUnits(glyph);
        }
        return x * scale;
    }
    // A painter scaled evenly (a page fitted to its window) draws the images
    // prepared at its device size, blitted unscaled at device pixels; a glyph
    // without one, or a rotated or stretched painter, fills the outlines so
    // nothing turns blurry.
    const QTransform device = painter.deviceTransform();
    const bool even = world.type() == QTransform::TxScale && device.type() == QTransform::TxScale &&
                      device.m11() > 0 && qFuzzyCompare(device.m11(), device.m22());
    const qreal devicePixelSize = even ? pixelSize * device.m11() : 0;
    const int sizeKey = qRound(devicePixelSize * 4);
    // World coordinates that equal device pixels.
    const QTransform unscaled = even ? device.inverted() * world : QTransform();
    bool blitting = false;
    for (quint32 glyph : glyphs) {
        if (glyph != 0) {
            const QPointF origin = baselineOrigin + QPointF(x * scale, 0);
            const GlyphImage *image = even ? glyphImages().object(GlyphImageKey{
                                                 m_identity, glyph, sizeKey, int(variant), textColour.rgba()})
                                           : nullptr;
            if (image) {
                const QPointF at = device.map(origin);
                if (!blitting) {
                    painter.save();
                    painter.setWorldTransform(unscaled);
                    blitting = true;
                }
                painter.drawImage(
                    QPointF(std::round(at.x()) + image->offset.x(), std::round(at.y()) + image->offset.y()),
                    image->image);
            } else {
                if (blitting) {
                    painter.restore();
                    blitting = false;
                }
                fillGlyph(painter, origin, glyph, scale, variant, textColour);
            }
        }
        x += advanceUnits(glyph);
    }
    if (blitting)
        painter.restore();
    return x * scale;
}

qsizetype QuranPageFont::memoryCost() const {
    // The font engine and the bytes kept for workers, then the outlines.
    return 256 * 1024 + m_bytes.size() + m_outlineBytes;
}
