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

// Outside any namespace, as the resource's initialiser is.
static void initShellIcons() {
    Q_INIT_RESOURCE(shell_icons);
}

namespace Fa {

QString family() {
    static const QString name = [] {
        initShellIcons();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/shell/fontawesome.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("FontAwesome") : families.first();
    }();
    return name;
}

QPixmap pixmap(char16_t glyph, const QColor &color, int px, qreal dpr) {
    QPixmap pm(QSize(px, px) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(family());
    f.setPixelSize(qMax(1, qRound(px * 0.86)));
    f.setStyleStrategy(QFont::NoFontMerging);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, QString(QChar(glyph)));
    return pm;
}

QIcon icon(char16_t glyph, const QColor &color, int px) {
    return QIcon(pixmap(glyph, color, px));
}

QLabel *label(char16_t glyph, const QColor &color, int px, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setPixmap(pixmap(glyph, color, px));
    l->setFixedSize(px, px);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace Fa
