#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRectF>

using FT_Library = struct FT_LibraryRec_ *;
using FT_Face = struct FT_FaceRec_ *;

// A font at one pixel size whose glyphs are drawn to coverage masks by
// FreeType, unhinted, so they scale as the outlines do. FreeType is asked
// directly because its failures are then seen: Qt's glyph cache copies from
// the null bitmap a failed render leaves, and crashes on a damaged glyph.
// One object serves one thread at a time. Opening it is the check that
// FreeType accepts the bytes, the engine QRawFont draws with here.
class GlyphRaster {
  public:
    GlyphRaster(const QByteArray &fontBytes, qreal pixelSize);
    ~GlyphRaster();
    GlyphRaster(const GlyphRaster &) = delete;
    GlyphRaster &operator=(const GlyphRaster &) = delete;

    bool isValid() const { return m_face != nullptr; }
    qreal pixelSize() const { return m_pixelSize; }
    // Draws at another size from the same face; false (and invalid) when
    // FreeType refuses it.
    bool setPixelSize(qreal pixelSize);
    // Ascent and descent at the pixel size as QRawFont gives them: the
    // horizontal header's, cut to 1/64 pixel; FreeType's size metrics for a
    // font whose header has none.
    qreal ascent() const;
    qreal descent() const;
    // The glyph's coverage (Alpha8) and, in topLeft, the offset of the
    // image's top left from the glyph origin. A null image for a glyph
    // with no ink or one that cannot be drawn. With bounds, also what
    // outlineBounds gives, read from the same load of the glyph.
    QImage coverage(quint32 glyph, QPoint *topLeft, QRectF *bounds = nullptr) const;
    // The exact bounds of the glyph's outline at the pixel size, y down
    // from the baseline origin; a null rect for a glyph without one.
    QRectF outlineBounds(quint32 glyph) const;

  private:
    QByteArray m_bytes; // the face reads them in place
    qreal m_pixelSize = 0;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};
