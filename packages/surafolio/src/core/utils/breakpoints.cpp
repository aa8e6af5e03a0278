/*
 * Answers size-class questions from the width of the window a widget sits in, and builds thin
 * divider widgets. The widget overloads measure first and then hand the width to the overloads
 * that take a number.
 */
#include "core/utils/breakpoints.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QWidget>

// Measures the top-level window, not the widget itself. With neither a window nor a screen it
// returns an invalid size, whose width is -1.
QSizeF Responsive::screenSize(const QWidget *context) {
    if (context && context->window())
        return context->window()->size();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableSize();
    return {};
}

bool Responsive::isMobile(const QWidget *context) {
    return isMobile(screenSize(context).width());
}
bool Responsive::isMobileLarge(const QWidget *context) {
    return isMobileLarge(screenSize(context).width());
}
bool Responsive::isTablet(const QWidget *context) {
    return isTablet(screenSize(context).width());
}
bool Responsive::isDesktop(const QWidget *context) {
    return isDesktop(screenSize(context).width());
}

namespace {
// The margins belong to the holder, so a vertical divider takes 8 + 2 + 8 = 18 in width. The
// parent owns the holder, and the holder owns the line.
QWidget *bar(const QColor &colour, QWidget *parent, int hMargin, int vMargin, bool vertical) {
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(hMargin, vMargin, hMargin, vMargin);
    auto *line = new QFrame(holder);
    // Without this the Window colour set below would not be painted.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, colour);
    line->setPalette(pal);
    if (vertical)
        line->setFixedSize(2, 30);
    else
        line->setFixedHeight(2); // 1.5 rounds up on a whole-pixel widget
    layout->addWidget(line);
    return holder;
}
} // namespace

QWidget *ContextExtensions::verticalDivider(const QColor &colour, QWidget *parent) {
    return bar(colour, parent, 8, 0, true);
}

QWidget *ContextExtensions::horizontalDivider(const QColor &colour, QWidget *parent) {
    return bar(colour, parent, 16, 4, false);
}
