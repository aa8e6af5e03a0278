#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// Interface icons drawn from one glyph of the bundled icon font
// (Font Awesome 4.7, from Debian's fonts-font-awesome).
namespace GlyphIcons {
QString family();
QPixmap pixmap(char16_t glyph, const QColor &color, int px, qreal dpr = 2.0);
QIcon icon(char16_t glyph, const QColor &color, int px = 24);
// A label that shows one glyph; clicks go to what lies under it.
QLabel *label(char16_t glyph, const QColor &color, int px, QWidget *parent = nullptr);
} // namespace GlyphIcons
