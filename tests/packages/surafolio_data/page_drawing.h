#pragma once

#include "quran/core/qpc_v4_page_renderer.h"
#include "quran/core/quran_fonts_service.h"

#include <QImage>
#include <QPainter>

namespace surafolio_test {

// Draws a page's lines right to left, one line every lineHeight pixels,
// each word with the family's colour layers. Returns where each word's
// glyph origin went (word id -> origin).
inline QHash<int, QPointF> drawPageLines(QImage &image, const QpcV4Blocks &blocks, const QString &family,
                                         qreal pixelSize, const QColor &textColour, QuranFontsService &fonts,
                                         qreal lineHeight = 0) {
    QHash<int, QPointF> origins;
    QPainter painter(&image);
    const auto font = fonts.pageFont(PageFontFamily::parse(family)->page);
    if (!font)
        return origins;
    if (lineHeight <= 0)
        lineHeight = pixelSize * 1.2;
    qreal baseline = pixelSize;
    for (const QpcV4BlockPtr &block : blocks) {
        if (block->kind() == QpcV4RenderBlock::Kind::ayahLine) {
            qreal right = image.width();
            for (const QpcV4WordSegment &seg : static_cast<const QpcV4AyahLineBlock &>(*block).segments) {
                const qreal advance = font->horizontalAdvance(seg.text, pixelSize);
                const QPointF origin(right - advance, baseline);
                paintPageFontText(painter, family, origin, seg.text, pixelSize, textColour, &fonts);
                origins.insert(seg.wordId, origin);
                right -= advance;
            }
        }
        baseline += lineHeight;
    }
    return origins;
}

} // namespace surafolio_test
