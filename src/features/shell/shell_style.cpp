#include "shell_style.h"

#include "app_scope.h"
#include "app_theme.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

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

} // namespace ShellStyle

