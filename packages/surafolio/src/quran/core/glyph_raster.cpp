/*
 * Opens a font with FreeType and turns single glyphs into Alpha8 masks, with their place and
 * outline bounds in pixels. A non-null face is the one sign of a usable object: each failure to
 * open or size the font leaves it null, and metrics and drawing then answer with zero or null
 * values. Drawing and measuring load the glyph into the face's single slot, so even the const
 * methods change shared state.
 */
#include "quran/core/glyph_raster.h"

#include <cmath>
#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace {
// Masks past this many pixels a side are no glyph of a page on any screen
// (and would cost their width times height in memory).
constexpr unsigned kMaxSide = 4096;
} // namespace

GlyphRaster::GlyphRaster(const QByteArray &fontBytes, qreal pixelSize)
    : m_bytes(fontBytes), m_pixelSize(pixelSize) {
    if (pixelSize <= 0 || pixelSize > kMaxSide || FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        return;
    }
    // FreeType does not copy the memory, so the face is opened over the member, which lives as
    // long as the face, and not over the caller's argument.
    if (FT_New_Memory_Face(m_library, reinterpret_cast<const FT_Byte *>(m_bytes.constData()),
                           FT_Long(m_bytes.size()), 0, &m_face) != 0) {
        m_face = nullptr;
        return;
    }
    if (!FT_IS_SCALABLE(m_face) || !setPixelSize(pixelSize)) {
        // A failed setPixelSize has already freed the face and set it to null; the test keeps it
        // from being freed twice. Only a font that cannot be scaled still has its face here.
        if (m_face)
            FT_Done_Face(m_face);
        m_face = nullptr;
    }
}

bool GlyphRaster::setPixelSize(qreal pixelSize) {
    if (!m_face)
        return false;
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 12.5 pixels become
    // 800.
    const auto size = FT_F26Dot6(std::lround(pixelSize * 64));
    if (pixelSize <= 0 || pixelSize > kMaxSide || FT_Set_Char_Size(m_face, size, size, 72, 72) != 0) {
        // A refused size closes the face for good: later calls return false, even with a size that
        // would have fitted.
        FT_Done_Face(m_face);
        m_face = nullptr;
        return false;
    }
    m_pixelSize = pixelSize;
    return true;
}

namespace {
// Font units at a pixel size, cut to 1/64 pixel as Qt's fixed point is.
qreal toPixels(int units, qreal pixelSize, int unitsPerEm) {
    // For example, 1069 units at 20 pixels in an em of 1000 are 21.38 pixels; 1368.32
    // sixty-fourths round to 1368, which gives 21.375.
    return std::round(units * pixelSize / unitsPerEm * 64) / 64;
}
} // namespace

qreal GlyphRaster::ascent() const {
    if (!m_face)
        return 0;
    const auto *hhea = static_cast<const TT_HoriHeader *>(FT_Get_Sfnt_Table(m_face, FT_SFNT_HHEA));
    if (hhea && (hhea->Ascender != 0 || hhea->Descender != 0) && m_face->units_per_EM > 0)
        return toPixels(hhea->Ascender, m_pixelSize, m_face->units_per_EM);
    return m_face->size->metrics.ascender / 64.0;
}

qreal GlyphRaster::descent() const {
    if (!m_face)
        return 0;
    const auto *hhea = static_cast<const TT_HoriHeader *>(FT_Get_Sfnt_Table(m_face, FT_SFNT_HHEA));
    // The header counts upwards, so a descender below the baseline is negative there; the sign is
    // turned to give a positive descent.
    if (hhea && (hhea->Ascender != 0 || hhea->Descender != 0) && m_face->units_per_EM > 0)
        return -toPixels(hhea->Descender, m_pixelSize, m_face->units_per_EM);
    return -m_face->size->metrics.descender / 64.0;
}

GlyphRaster::~GlyphRaster() {
    // The face goes first: closing the library frees the faces still open in it, and the pointer
    // would then dangle.
    if (m_face)
        FT_Done_Face(m_face);
    if (m_library)
        FT_Done_FreeType(m_library);
}

namespace {
// The exact bounds of a loaded outline, y down; null without points.
QRectF boundsOf(const FT_GlyphSlot slot) {
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0)
        return {};
    FT_BBox box;
    if (FT_Outline_Get_BBox(&slot->outline, &box) != 0)
        return {};
    // FreeType's y runs up, so the sign flips and top and bottom swap: yMax 640 and yMin -128 give
    // a top of -10 and a bottom of 2.
    return QRectF(QPointF(box.xMin / 64.0, -box.yMax / 64.0), QPointF(box.xMax / 64.0, -box.yMin / 64.0));
}
} // namespace

QImage GlyphRaster::coverage(quint32 glyph, QPoint *topLeft, QRectF *bounds) const {
    if (bounds)
        *bounds = QRectF();
    if (!m_face || glyph >= quint32(m_face->num_glyphs))
        return {};
    if (FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return {};
    FT_GlyphSlot slot = m_face->glyph;
    if (bounds)
        *bounds = boundsOf(slot); // before rendering moves the outline
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return {};
    const FT_Bitmap &bitmap = slot->bitmap;
    // The comparison with pitch also turns away bitmaps stored bottom up, whose pitch is negative;
    // the copy below relies on rows running downwards.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer || bitmap.width == 0 || bitmap.rows == 0 ||
        bitmap.pitch < int(bitmap.width) || bitmap.width > kMaxSide || bitmap.rows > kMaxSide)
        return {};
    QImage mask(int(bitmap.width), int(bitmap.rows), QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    // Copied row by row, because QImage pads its lines to four bytes and FreeType's pitch may
    // differ.
    for (unsigned y = 0; y < bitmap.rows; ++y)
        std::memcpy(mask.scanLine(int(y)), bitmap.buffer + qptrdiff(y) * bitmap.pitch, bitmap.width);
    if (topLeft)
        *topLeft = QPoint(slot->bitmap_left, -slot->bitmap_top);
    return mask;
}

QRectF GlyphRaster::outlineBounds(quint32 glyph) const {
    if (!m_face || glyph >= quint32(m_face->num_glyphs))
        return {};
    if (FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return {};
    return boundsOf(m_face->glyph);
}
