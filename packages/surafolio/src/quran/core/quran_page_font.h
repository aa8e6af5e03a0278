#pragma once

#include "quran/core/cpal_palette.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class QPainter;

// The variants of a page font: tajweed colours, dark, no tajweed (black),
// no tajweed dark (white), and red for the ten readings.
enum class PageFontVariant { tajweed = 0, dark, noTajweed, noTajweedDark, red };

// A family name such as "page3nd" read back as page 3 and its variant.
struct PageFontFamily {
    int page = 0;
    PageFontVariant variant = PageFontVariant::tajweed;
    static std::optional<PageFontFamily> parse(const QString &family);
};

// What a worker prepares for one page: the font bytes and the palettes of
// every variant, read from the rewritten palette bytes.
struct PageFontData {
    int page = 0;
    QByteArray bytes;
    ColrLayers layers;
    std::array<QList<QRgb>, 5> palettes;
    std::array<bool, 5> hasPalette{true, true, true, true, false};
    bool fromCache = false;
};

// One page's glyph font, drawn with its colour layers: each layer glyph's
// outline filled in its palette colour of the chosen variant. Outlines are
// cached per glyph. Used on the UI thread only.
class QuranPageFont {
  public:
    // nullptr when the bytes are no usable font.
    static std::shared_ptr<QuranPageFont> create(PageFontData data);

    int page() const { return m_page; }
    bool hasVariant(PageFontVariant v) const { return m_hasPalette[size_t(v)]; }
    void setRedPalette(QList<QRgb> palette);
    const QRawFont &rawFont() const { return m_raw; }

    QList<quint32> glyphIndexes(const QString &text) const;
    qreal horizontalAdvance(const QString &text, qreal pixelSize) const;
    qreal ascent(qreal pixelSize) const;
    qreal descent(qreal pixelSize) const;
    // Colour of a palette entry in a variant (the text colour for 0xFFFF).
    QColor layerColour(PageFontVariant variant, quint16 paletteIndex, const QColor &textColour) const;

    // Paints the text's glyphs left to right from a baseline origin. Glyphs
    // without colour layers, and layers of the text colour, use textColour.
    // Returns the advance drawn.
    qreal paintText(QPainter &painter, const QPointF &baselineOrigin, const QString &text, qreal pixelSize,
                    PageFontVariant variant, const QColor &textColour) const;
    qreal paintGlyphs(QPainter &painter, const QPointF &baselineOrigin, const QList<quint32> &glyphs,
                      qreal pixelSize, PageFontVariant variant, const QColor &textColour) const;

    // Bytes held (font data, palettes and cached outlines), for the LRU.
    qsizetype memoryCost() const;

  private:
    QuranPageFont() = default;
    const QPainterPath &outline(quint32 glyph) const;
    qreal advanceUnits(quint32 glyph) const;

    static constexpr qreal kBaseSize = 100.0; // outlines are cached at this pixel size
    int m_page = 0;
    QRawFont m_raw;
    ColrLayers m_layers;
    std::array<QList<QRgb>, 5> m_palettes;
    std::array<bool, 5> m_hasPalette{};
    mutable QHash<quint32, QPainterPath> m_outlines;
    mutable QHash<quint32, qreal> m_advances;
};
