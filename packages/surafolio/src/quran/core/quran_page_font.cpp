#include "quran/core/quran_page_font.h"

#include <QPainter>
#include <QRegularExpression>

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

std::shared_ptr<QuranPageFont> QuranPageFont::create(PageFontData data) {
    std::shared_ptr<QuranPageFont> font(new QuranPageFont);
    font->m_raw = QRawFont(data.bytes, kBaseSize);
    if (!font->m_raw.isValid())
        return nullptr;
    font->m_page = data.page;
    font->m_layers = std::move(data.layers);
    font->m_palettes = std::move(data.palettes);
    font->m_hasPalette = data.hasPalette;
    return font;
}

void QuranPageFont::setRedPalette(QList<QRgb> palette) {
    m_palettes[size_t(PageFontVariant::red)] = std::move(palette);
    m_hasPalette[size_t(PageFontVariant::red)] = true;
}

QList<quint32> QuranPageFont::glyphIndexes(const QString &text) const {
    return m_raw.glyphIndexesForString(text);
}

qreal QuranPageFont::advanceUnits(quint32 glyph) const {
    if (auto it = m_advances.constFind(glyph); it != m_advances.constEnd())
        return *it;
    const QList<QPointF> adv = m_raw.advancesForGlyphIndexes(QList<quint32>{glyph});
    const qreal a = glyph == 0 || adv.isEmpty() ? 0.0 : adv.first().x();
    m_advances.insert(glyph, a);
    return a;
}

qreal QuranPageFont::horizontalAdvance(const QString &text, qreal pixelSize) const {
    qreal units = 0;
    for (quint32 g : glyphIndexes(text))
        units += advanceUnits(g);
    return units * pixelSize / kBaseSize;
}

qreal QuranPageFont::ascent(qreal pixelSize) const {
    return m_raw.ascent() * pixelSize / kBaseSize;
}
qreal QuranPageFont::descent(qreal pixelSize) const {
    return m_raw.descent() * pixelSize / kBaseSize;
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

const QPainterPath &QuranPageFont::outline(quint32 glyph) const {
    auto it = m_outlines.find(glyph);
    if (it == m_outlines.end())
        it = m_outlines.insert(glyph, m_raw.pathForGlyph(glyph));
    return *it;
}

qreal QuranPageFont::paintText(QPainter &painter, const QPointF &baselineOrigin, const QString &text,
                               qreal pixelSize, PageFontVariant variant, const QColor &textColour) const {
    return paintGlyphs(painter, baselineOrigin, glyphIndexes(text), pixelSize, variant, textColour);
}

qreal QuranPageFont::paintGlyphs(QPainter &painter, const QPointF &baselineOrigin,
                                 const QList<quint32> &glyphs, qreal pixelSize, PageFontVariant variant,
                                 const QColor &textColour) const {
    const qreal scale = pixelSize / kBaseSize;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.translate(baselineOrigin);
    painter.scale(scale, scale);
    qreal x = 0;
    for (quint32 glyph : glyphs) {
        if (glyph == 0)
            continue; // a character the font lacks draws nothing
        if (x != 0)
            painter.translate(x, 0);
        const auto layers = m_layers.constFind(quint16(glyph));
        if (layers != m_layers.constEnd() && !layers->isEmpty()) {
            for (const ColrLayer &layer : *layers)
                painter.fillPath(outline(layer.glyphId),
                                 layerColour(variant, layer.paletteIndex, textColour));
        } else {
            painter.fillPath(outline(glyph), textColour);
        }
        x = advanceUnits(glyph);
    }
    painter.restore();
    qreal total = 0;
    for (quint32 glyph : glyphs)
        total += advanceUnits(glyph);
    return total * scale;
}

qsizetype QuranPageFont::memoryCost() const {
    qsizetype cost = 256 * 1024; // the font engine's own tables
    for (const auto &path : std::as_const(m_outlines))
        cost += path.elementCount() * qsizetype(sizeof(QPainterPath::Element) + 8);
    return cost;
}
