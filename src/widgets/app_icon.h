#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The few icons the shared views need, drawn as vectors on a 24-unit grid.
enum class AppIcon { MenuBook, Mic, Mosque, Language, WifiOff, Refresh, Flag };

void paintIcon(QPainter &p, AppIcon icon, const QRectF &rect, const QColor &color);
QPixmap iconPixmap(AppIcon icon, const QColor &color, int size, qreal dpr = 2.0);
QIcon appIcon(AppIcon icon, const QColor &color, int size = 24);

// A soft copy of an image (three box passes approximating a Gaussian).
QImage blurredImage(const QImage &source, double sigma);
