#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRgb>

// Palette rewrites of a colour font: only the table directory, the CPAL
// header and its colour records are touched; anything else stays byte for
// byte. Bytes without a usable CPAL table come back unchanged.
namespace CpalPalette {
// Every colour record set to the given colour.
QByteArray setAllColours(QByteArray fontBytes, QRgb colour);
// Records whose blue, green and red are each at most 30 with alpha at
// least 200 turn opaque white (the text colour of a page in dark mode).
QByteArray applyBaseColourRule(QByteArray fontBytes);
// The colours of the first palette (empty without CPAL).
QList<QRgb> readFirstPalette(const QByteArray &fontBytes);
} // namespace CpalPalette

// The colour layers of a COLR (version 0) table: base glyph -> layers.
struct ColrLayer {
    quint16 glyphId = 0;
    quint16 paletteIndex = 0; // 0xFFFF: the text colour
};
using ColrLayers = QHash<quint16, QList<ColrLayer>>;
namespace ColrTable {
ColrLayers read(const QByteArray &fontBytes);
}
