#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRgb>
#include <utility>

// The colours of a page's variants are chosen from the font's palette when
// painting; the font's bytes are never rewritten.
namespace CpalPalette {
// Every colour replaced by one colour.
QList<QRgb> setAllColours(QList<QRgb> palette, QRgb colour);
// Colours whose red, green and blue are each at most 30 with alpha at least
// 200 turn opaque white (the text colour of a page in dark mode).
QList<QRgb> applyBaseColourRule(QList<QRgb> palette);
// The colours of the font's first palette (empty without one). Call only
// with bytes QRawFont accepts.
QList<QRgb> readFirstPalette(const QByteArray &fontBytes);
} // namespace CpalPalette

// The colour layers of a colour font: base glyph -> layers.
struct ColrLayer {
    quint16 glyphId = 0;
    quint16 paletteIndex = 0; // 0xFFFF: the text colour
};
using ColrLayers = QHash<quint16, QList<ColrLayer>>;
namespace ColrTable {
// Read through HarfBuzz. A table whose base glyphs name more layers in all
// than its own size can hold (every glyph pointing at one long range) gives
// no layers: the glyphs are then drawn in the text colour. Call only with
// bytes QRawFont accepts.
ColrLayers read(const QByteArray &fontBytes);
} // namespace ColrTable
namespace FontBytes {
// One sfnt font whose table directory and every table lie inside the bytes.
// The font engine reads tables past the end of a cut-short file and can
// crash drawing its glyphs, so no other bytes reach it.
bool tablesInside(const QByteArray &fontBytes);
// Bytes with their tables inside that QRawFont accepts.
bool usable(const QByteArray &fontBytes, qreal pixelSize);
} // namespace FontBytes
namespace FontCmap {
// Every character the font maps to a glyph, as one string (a page font maps
// exactly the words of its page).
QString characters(const QByteArray &fontBytes);
// Every character the font maps (spaces and controls too) with its glyph,
// in character order.
QList<std::pair<char32_t, quint32>> mapping(const QByteArray &fontBytes);
} // namespace FontCmap
namespace FontAdvances {
// The glyphs' horizontal advances at a pixel size, read from the font's
// metrics table and rounded as QRawFont gives them (FreeType's linear
// advance cut to 1/64 pixel): the same numbers without loading each glyph.
QList<qreal> read(const QByteArray &fontBytes, const QList<quint32> &glyphs, qreal pixelSize);
} // namespace FontAdvances
