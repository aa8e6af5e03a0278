#pragma once

#include "quran/core/cpal_palette.h"

#include <QColor>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <memory>
#include <optional>

class GlyphRaster;
class QPainter;
class QObject;
class QThreadPool;
struct GlyphImageKey;
struct PreparedGlyphImages;

// The variants of a page font: tajweed colours, dark, no tajweed (black),
// no tajweed dark (white), and red for the ten readings.
enum class PageFontVariant { tajweed = 0, dark, noTajweed, noTajweedDark, red };

// A family name such as "page3nd" read back as page 3 and its variant.
struct PageFontFamily {
    int page = 0;
    PageFontVariant variant = PageFontVariant::tajweed;
    static std::optional<PageFontFamily> parse(const QString &family);
};

// Glyph images to draw with a page's font, at the device pixel size the
// page is expected to be painted at: of the texts' glyphs, or of every
// glyph the font maps when there are none.
struct GlyphRequest {
    QStringList texts;
    qreal pixelSize = 0;
    PageFontVariant variant = PageFontVariant::tajweed;
    QColor textColour;
};

// What a worker prepares for one page: the font bytes and the palettes of
// every variant, read from the rewritten palette bytes, and the glyph
// images asked for with the font.
struct PageFontData {
    int page = 0;
    QByteArray bytes;
    ColrLayers layers;
    std::array<QList<QRgb>, 5> palettes;
    std::array<bool, 5> hasPalette{true, true, true, true, false};
    bool fromCache = false;
    QByteArray packaged; // the packaged font inflated here (not read from the disk cache)
    std::shared_ptr<PreparedGlyphImages> prepared;
    // The advances of the requested glyphs, read on the worker too, so
    // laying the page out does not ask the font engine again.
    QHash<quint32, qreal> advances;
    QHash<quint32, QRectF> inkRects; // at kBaseSize, the layers' union
    // Read on the worker from a font engine that accepted the bytes: the
    // font made of them on the UI thread looks its words up here and opens
    // its own engine only for what needs outlines.
    QHash<char32_t, quint32> cmap;
    qreal ascent = 0, descent = 0;
    bool measured = false;
};

// Set to stop a preparation of glyph images: its workers skip what is left
// and nothing it made joins the cache.
using GlyphPreparationStop = std::shared_ptr<std::atomic<bool>>;

// One page's glyph font, drawn with its colour layers: each layer glyph's
// outline filled in its palette colour of the chosen variant. Outlines are
// cached per glyph. Used on the UI thread only.
class QuranPageFont : public std::enable_shared_from_this<QuranPageFont> {
  public:
    static constexpr qreal kBaseSize = 100.0;          // outlines are read at this pixel size
    static constexpr qsizetype kCachedTextLength = 32; // words, not whole lines, keep their glyphs
    // nullptr when the bytes are no usable font. Glyph images the data
    // carries join the image cache.
    static std::shared_ptr<QuranPageFont> create(PageFontData data);
    // On the worker that loads a page: measures every glyph the font maps
    // and draws the requested glyph images into the data, so laying out the
    // page and its first paint after the font arrives find them. The face is
    // one that opened the data's bytes; its size is changed as needed.
    // With a pool, its free workers help draw the glyph images.
    static void prepareOnWorker(PageFontData &data, const std::optional<GlyphRequest> &request,
                                GlyphRaster &face, QThreadPool *helpersFor = nullptr);
    ~QuranPageFont();

    int page() const { return m_page; }
    // The same for every font made of the same bytes: a page loaded again
    // finds the glyph images its earlier font left.
    quint64 identity() const { return m_identity; }
    bool hasVariant(PageFontVariant v) const { return m_hasPalette[size_t(v)]; }
    void setRedPalette(QList<QRgb> palette);
    const QRawFont &rawFont() const;
    // Whether this thread's font engine was opened (for tests).
    bool engineOpen() const { return m_raw.isValid(); }

    QList<quint32> glyphIndexes(const QString &text) const;
    qreal horizontalAdvance(const QString &text, qreal pixelSize) const;
    qreal ascent(qreal pixelSize) const;
    qreal descent(qreal pixelSize) const;
    // Where the text's glyphs (every colour layer) put ink around the
    // baseline origin, a pixel of antialiasing included.
    QRectF inkBounds(const QString &text, qreal pixelSize) const;
    // Colour of a palette entry in a variant (the text colour for 0xFFFF).
    QColor layerColour(PageFontVariant variant, quint16 paletteIndex, const QColor &textColour) const;

    // Paints the text's glyphs left to right from a baseline origin. Glyphs
    // without colour layers, and layers of the text colour, use textColour.
    // A painter that only moves or scales evenly draws the glyph images made
    // at its device size when they are ready, the outlines otherwise.
    // Returns the advance drawn.
    qreal paintText(QPainter &painter, const QPointF &baselineOrigin, const QString &text, qreal pixelSize,
                    PageFontVariant variant, const QColor &textColour) const;
    qreal paintGlyphs(QPainter &painter, const QPointF &baselineOrigin, const QList<quint32> &glyphs,
                      qreal pixelSize, PageFontVariant variant, const QColor &textColour) const;

    // Bytes held (font data, palettes and cached outlines), for the LRU.
    qsizetype memoryCost() const;
    // Keeps a running total up to date: the font's cost is added now, its
    // outlines' growth and release as they happen; null takes it out again.
    void countIn(std::shared_ptr<qsizetype> total);
    // Lets go of the cached outlines (they are read again when drawn).
    void dropOutlines();
    bool hasOutlines() const { return !m_outlines.isEmpty(); }

    // Drawn glyphs are kept as images per size, variant and colour, shared
    // by all page fonts up to this many bytes (least recently used go).
    static void setGlyphImageCacheBudget(qsizetype bytes);
    static void clearGlyphImageCache();
    static qsizetype glyphImageCacheBytes();
    bool hasGlyphImage(quint32 glyph, qreal pixelSize, PageFontVariant variant,
                       const QColor &textColour) const;
    // Whether every glyph of the texts has its image in the cache.
    bool hasGlyphImages(const QStringList &texts, qreal pixelSize, PageFontVariant variant,
                        const QColor &textColour) const;
    // Draws the images of the texts' glyphs on workers ahead of painting, at
    // the device pixel size they will be drawn at, so a page's first paint
    // finds them ready; they join the cache on the context's thread unless
    // stopped first or this font is gone by then.
    QFuture<void> prepareGlyphImages(const QStringList &texts, qreal pixelSize, PageFontVariant variant,
                                     const QColor &textColour, QObject *context,
                                     GlyphPreparationStop stop = {}) const;

  private:
    QuranPageFont() = default;
    static void keepPrepared(const PreparedGlyphImages &prepared);
    const QPainterPath &outline(quint32 glyph) const;
    void fillLayers(QPainter &painter, quint32 glyph, PageFontVariant variant,
                    const QColor &textColour) const;
    GlyphImageKey imageKey(quint32 glyph, qreal pixelSize, PageFontVariant variant,
                           const QColor &textColour) const;
    // A layer's colour, premultiplied.
    QRgb layerInk(PageFontVariant variant, quint16 paletteIndex, const QColor &textColour) const;
    // The glyph's layers (itself in the text colour when it has none) with their colours.
    template <typename Layers>
    void appendLayers(Layers &out, quint32 glyph, PageFontVariant variant, const QColor &textColour) const;
    void drawCachedGlyph(QPainter &painter, const QPointF &origin, quint32 glyph, qreal pixelSize,
                         PageFontVariant variant, const QColor &textColour) const;
    void fillGlyph(QPainter &painter, const QPointF &origin, quint32 glyph, qreal scale,
                   PageFontVariant variant, const QColor &textColour) const;
    qreal advanceUnits(quint32 glyph) const;
    // The glyph's ink (its layers' outlines) at kBaseSize, kept once read.
    QRectF glyphInk(quint32 glyph) const;

    int m_page = 0;
    quint64 m_identity = 0; // of the bytes: keys the cached glyph images
    mutable QRawFont m_raw; // opened when first needed when the worker measured the font
    QHash<char32_t, quint32> m_cmap;
    qreal m_ascent = 0, m_descent = 0;
    bool m_measured = false;
    // At the size glyph images were last made on this thread.
    mutable std::unique_ptr<GlyphRaster> m_sized; // glyphs drawn on demand
    QByteArray m_bytes;                           // for the workers that draw glyph images
    ColrLayers m_layers;
    std::array<QList<QRgb>, 5> m_palettes;
    std::array<bool, 5> m_hasPalette{};
    mutable QHash<quint32, QPainterPath> m_outlines;
    mutable qsizetype m_outlineBytes = 0;
    std::shared_ptr<qsizetype> m_total;
    mutable QHash<quint32, qreal> m_advances;
    mutable QHash<quint32, QRectF> m_inkRects;
    mutable QHash<QString, QList<quint32>> m_textGlyphs; // each word's glyphs, once looked up
};
