#include "widgets/shell_style.h"

#include "widgets/kit_style.h"
#include "widgets/scroll_column.h"
#include "widgets/shared_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ShellStyle {

QColor argb(quint32 value, double opacity) {
    return Kit::alpha(QColor::fromRgba(value), opacity);
}

QString css(const QColor &c) {
    return Kit::css(c);
}

const ThemeData &theme(const QWidget *widget) {
    return Kit::theme(widget);
}

bool isDark(const QWidget *widget) {
    return Kit::isDark(widget);
}

QColor secondaryText(const QWidget *widget) {
    return Kit::color(Kit::Role::Muted, widget);
}

QColor cardColor(const QWidget *widget) {
    return Kit::color(Kit::Role::SurfaceContainer, widget);
}

QColor iconColor(quint32 value, const QWidget *widget) {
    return Kit::iconColor(QColor::fromRgba(value), widget);
}

QString thinScrollBarCss(const QWidget *) {
    return {};
}

CentredColumn centredColumn(QWidget *parent, const QString &bodyName, const QMargins &margins, int maxWidth) {
    // The shell's columns keep their horizontal scroll bar policy and spacing.
    const CentredScroll parts = makeCentredScroll(parent, margins, maxWidth, -1);
    parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    parts.body->setObjectName(bodyName);
    return {parts.scroll, parts.body, parts.column};
}

void stackOverArt(QWidget *host, QScrollArea *scroll) {
    scroll->viewport()->setAutoFillBackground(false);
    auto *stack = new QStackedLayout(host);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(scroll);
    stack->addWidget(new FlowingArt(1.0, host));
    stack->setCurrentWidget(scroll);
}

} // namespace ShellStyle
