#include "shell_style.h"

#include "app_scope.h"
#include "app_theme.h"
#include "shared_views.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ShellStyle {

QColor argb(quint32 value, double opacity) {
    QColor c = QColor::fromRgba(value);
    c.setAlphaF(std::clamp(opacity, 0.0, 1.0) * c.alphaF());
    return c;
}

QString css(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

const ThemeData &theme(const QWidget *widget) {
    static const ThemeData fallback = AppTheme::light();
    const AppScope *scope = AppScope::of(widget);
    return scope ? scope->theme() : fallback;
}

bool isDark(const QWidget *widget) {
    return theme(widget).scheme.dark;
}

QColor secondaryText(const QWidget *widget) {
    return theme(widget).scheme.onSurfaceVariant;
}

QColor cardColor(const QWidget *widget) {
    return theme(widget).scheme.surfaceContainer;
}

QColor iconColor(quint32 value, const QWidget *widget) {
    QColor c = QColor::fromRgba(value);
    if (isDark(widget) && c.lightness() < 110)
        c = c.lighter(170);
    return c;
}

QString thinScrollBarCss(const QWidget *widget) {
    return QStringLiteral(
               "QScrollBar:vertical{width:8px;background:transparent;margin:2px;}"
               "QScrollBar::handle:vertical{background:%1;border-radius:2px;min-height:32px;}"
               "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
               "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
        .arg(css(argb(theme(widget).scheme.outline.rgba(), 0.5)));
}

CentredColumn centredColumn(QWidget *parent, const QString &bodyName, const QMargins &margins, int maxWidth) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") + thinScrollBarCss(parent));
    auto *body = new QWidget(scroll);
    body->setObjectName(bodyName);
    body->setStyleSheet(QStringLiteral("#%1{background:transparent;}").arg(bodyName));
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(margins);
    auto *inner = new QWidget(body);
    inner->setMaximumWidth(maxWidth);
    centre->addStretch();
    centre->addWidget(inner, 1);
    centre->addStretch();
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(body);
    return {scroll, body, column};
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

