#pragma once

#include <QColor>
#include <QSizeF>

class QWidget;

// The package's own width breakpoints (apart from the application's).
namespace Responsive {
inline bool isMobile(double width) {
    return width <= 400;
}
inline bool isMobileLarge(double width) {
    return width <= 465;
}
inline bool isTablet(double width) {
    return width < 1024;
}
inline bool isDesktop(double width) {
    return width >= 1024;
}
// The screen of a widget is its window's size (the whole window when the
// widget is not shown yet, else the primary screen).
QSizeF screenSize(const QWidget *context);
bool isMobile(const QWidget *context);
bool isMobileLarge(const QWidget *context);
bool isTablet(const QWidget *context);
bool isDesktop(const QWidget *context);
} // namespace Responsive

namespace UiHelper {
inline bool isPortrait(const QSizeF &screen) {
    return screen.height() >= screen.width();
}
template <typename T> T currentOrientation(const T &portrait, const T &landscape, const QSizeF &screen) {
    return isPortrait(screen) ? portrait : landscape;
}
template <typename T> T currentOrientation(const T &portrait, const T &landscape, const QWidget *context) {
    return currentOrientation(portrait, landscape, Responsive::screenSize(context));
}
} // namespace UiHelper

namespace ContextExtensions {
// A bar 2 × 30 with 8 of margin on each side.
QWidget *verticalDivider(const QColor &colour, QWidget *parent = nullptr);
// A bar as wide as its parent, 1.5 high, margins 16 across and 4 down.
QWidget *horizontalDivider(const QColor &colour, QWidget *parent = nullptr);
} // namespace ContextExtensions
