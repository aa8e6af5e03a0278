#include "widgets/kit_style.h"

#include "widgets/focus_ring.h"
#include "widgets/key_press.h"

#include "widgets/app_scope.h"
#include "widgets/kit_fonts.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <cmath>

// Exported by Qt Gui, declared there only for its documentation.
Q_GUI_EXPORT void qt_set_sequence_auto_mnemonic(bool b);

namespace Kit {
namespace {
ThemeData &applied() {
    static ThemeData theme = AppTheme::light();
    return theme;
}
double g_scale = 1.0;

struct StyleDef {
    const char *name;
    double px;
    int weight;
};
// In the order of TextStyle.
constexpr StyleDef kStyles[] = {
    {"display", 26, 800},  {"headline", 22, 700}, {"title", 18, 700},
    {"subtitle", 16, 600}, {"body", 14, 400},     {"bodyStrong", 14, 600},
    {"small", 13, 400},    {"caption", 12, 400},  {"overline", 11, 700},
};

const char *roleName(Role role) {
    switch (role) {
    case Role::Primary:
        return "primary";
    case Role::OnPrimary:
        return "onPrimary";
    case Role::PrimaryContainer:
        return "primaryContainer";
    case Role::OnPrimaryContainer:
        return "onPrimaryContainer";
    case Role::Accent:
        return "accent";
    case Role::OnAccent:
        return "onAccent";
    case Role::AccentContainer:
        return "accentContainer";
    case Role::OnAccentContainer:
        return "onAccentContainer";
    case Role::Surface:
        return "surface";
    case Role::SurfaceContainer:
        return "surfaceContainer";
    case Role::SurfaceContainerHigh:
        return "surfaceContainerHigh";
    case Role::SurfaceVariant:
        return "surfaceVariant";
    case Role::Sheet:
        return "sheet";
    case Role::OnSurface:
        return "onSurface";
    case Role::Muted:
        return "muted";
    case Role::Outline:
        return "outline";
    case Role::OutlineVariant:
        return "outlineVariant";
    case Role::Error:
        return "error";
    case Role::OnError:
        return "onError";
    case Role::Success:
        return "success";
    case Role::OnSuccess:
        return "onSuccess";
    case Role::BrandViolet:
        return "brandViolet";
    case Role::BrandGold:
        return "brandGold";
    case Role::InverseSurface:
        return "inverseSurface";
    case Role::OnInverseSurface:
        return "onInverseSurface";
    }
    return "onSurface";
}
constexpr Role kAllRoles[] = {
    Role::Primary,
    Role::OnPrimary,
    Role::PrimaryContainer,
    Role::OnPrimaryContainer,
    Role::Accent,
    Role::OnAccent,
    Role::AccentContainer,
    Role::OnAccentContainer,
    Role::Surface,
    Role::SurfaceContainer,
    Role::SurfaceContainerHigh,
    Role::SurfaceVariant,
    Role::Sheet,
    Role::OnSurface,
    Role::Muted,
    Role::Outline,
    Role::OutlineVariant,
    Role::Error,
    Role::OnError,
    Role::Success,
    Role::OnSuccess,
    Role::BrandViolet,
    Role::BrandGold,
    Role::InverseSurface,
    Role::OnInverseSurface,
};

void repolish(QWidget *w) {
    if (w->style()) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
    w->update();
}
} // namespace

const ThemeData &currentTheme() {
    return applied();
}
double currentTextScale() {
    return g_scale;
}

namespace {
const char *kOverride = "_kitDark";

const ThemeData &baseTheme(const QWidget *widget) {
    if (widget)
        if (const AppScope *scope = AppScope::of(widget))
            return scope->theme();
    return applied();
}

// The theme's other brightness, kept until the theme changes.
const ThemeData &invertedOf(const ThemeData &base) {
    static ThemeData cachedFor, inverted;
    if (cachedFor.scheme.primary != base.scheme.primary || cachedFor.scheme.dark != base.scheme.dark ||
        cachedFor.accent != base.accent || !inverted.scheme.primary.isValid()) {
        cachedFor = base;
        inverted = base.inverted();
    }
    return inverted;
}
} // namespace

const ThemeData &theme(const QWidget *widget) {
    const ThemeData &base = baseTheme(widget);
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kOverride);
        if (v.isValid())
            return v.toBool() == base.scheme.dark ? base : invertedOf(base);
    }
    return base;
}

bool isDark(const QWidget *widget) {
    return theme(widget).scheme.dark;
}

QColor color(Role role, const ColorScheme &c) {
    switch (role) {
    case Role::Primary:
        return c.primary;
    case Role::OnPrimary:
        return c.onPrimary;
    case Role::PrimaryContainer:
        return c.primaryContainer;
    case Role::OnPrimaryContainer:
        return c.onPrimaryContainer;
    case Role::Accent:
        return c.secondary;
    case Role::OnAccent:
        return c.onSecondary;
    case Role::AccentContainer:
        return c.secondaryContainer;
    case Role::OnAccentContainer:
        return c.onSecondaryContainer;
    case Role::Surface:
        return c.surface;
    case Role::SurfaceContainer:
        return c.surfaceContainer;
    case Role::SurfaceContainerHigh:
        return c.surfaceContainerHigh;
    case Role::SurfaceVariant:
        return c.surfaceVariant;
    case Role::Sheet:
        return c.sheet;
    case Role::OnSurface:
        return c.onSurface;
    case Role::Muted:
        return c.onSurfaceVariant;
    case Role::Outline:
        return c.outline;
    case Role::OutlineVariant:
        return c.outlineVariant;
    case Role::Error:
        return c.error;
    case Role::OnError:
        return c.onError;
    case Role::Success:
        return c.success;
    case Role::OnSuccess:
        return c.onSuccess;
    case Role::BrandViolet:
        return c.brandViolet;
    case Role::BrandGold:
        return c.brandGold;
    case Role::InverseSurface:
        return c.inverseSurface;
    case Role::OnInverseSurface:
        return c.onInverseSurface;
    }
    return c.onSurface;
}

QColor color(Role role, const QWidget *widget) {
    return color(role, theme(widget).scheme);
}

QColor alpha(const QColor &c, double opacity) {
    QColor out = c;
    out.setAlphaF(std::clamp(std::isnan(opacity) ? 0.0 : opacity, 0.0, 1.0) * c.alphaF());
    return out;
}

QString css(const QColor &c) {
    // Alpha as a fraction: the style-sheet parser reads an integer alpha of 1 as opaque.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

QColor iconColor(const QColor &c, const QWidget *widget) {
    if (isDark(widget) && c.lightness() < 110)
        return c.lighter(170);
    return c;
}

namespace {
QColor brandDeep() {
    return QColor::fromRgba(AppTheme::kBrandVioletDeep);
}
} // namespace

QString brandGradientCss() {
    return QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2)")
        .arg(QColor::fromRgba(AppTheme::kBrandViolet).name(), brandDeep().name());
}

QLinearGradient brandGradient(const QRectF &rect) {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, QColor::fromRgba(AppTheme::kBrandViolet).lighter(125));
    g.setColorAt(1, brandDeep());
    return g;
}

namespace {
// The tone rules and the stock widgets' rules of a scheme, for a subtree
// that shows the other brightness.
QString subtreeSheet(const ThemeData &t, double scale);
} // namespace

namespace {
// Whether the widget's own palette and sheet hold the theme's other brightness.
const char *kInverted = "_kitInverted";

// The override's brightness is kept even while it equals the application's,
// so that a later theme change gives the subtree the other one.
void applyOverride(QWidget *widget) {
    const ThemeData &base = baseTheme(widget);
    const QVariant dark = widget->property(kOverride);
    if (!dark.isValid() || dark.toBool() == base.scheme.dark) {
        if (widget->property(kInverted).toBool()) {
            widget->setProperty(kInverted, QVariant());
            widget->setPalette(QPalette());
            widget->setStyleSheet(QString());
        }
        return;
    }
    const ThemeData &other = invertedOf(base);
    widget->setProperty(kInverted, true);
    widget->setPalette(other.palette());
    widget->setStyleSheet(subtreeSheet(other, textScale(widget)));
}
} // namespace

void setThemeOverride(QWidget *widget, std::optional<bool> dark) {
    if (!widget)
        return;
    widget->setProperty(kOverride, dark ? QVariant(*dark) : QVariant());
    applyOverride(widget);
}

double pixelSize(TextStyle style) {
    return kStyles[int(style)].px;
}
int weight(TextStyle style) {
    return kStyles[int(style)].weight;
}

void setTextStyle(QWidget *widget, TextStyle style) {
    if (!widget)
        return;
    const QByteArray name(kStyles[int(style)].name);
    if (widget->property("kitText").toByteArray() == name)
        return;
    widget->setProperty("kitText", name);
    repolish(widget);
}

void setTone(QWidget *widget, Role role) {
    if (!widget)
        return;
    const QByteArray name(roleName(role));
    if (widget->property("kitTone").toByteArray() == name)
        return;
    widget->setProperty("kitTone", name);
    repolish(widget);
}

void styleLabel(QWidget *label, TextStyle style, Role tone) {
    if (!label)
        return;
    label->setProperty("kitText", QByteArray(kStyles[int(style)].name));
    label->setProperty("kitTone", QByteArray(roleName(tone)));
    if (label->inherits("QLabel"))
        label->setProperty("wordWrap", true);
    repolish(label);
}

double textScale(const QWidget *widget) {
    if (widget)
        if (const AppScope *scope = AppScope::of(widget))
            return scope->textScale();
    return g_scale;
}

QFont font(double px, int weight, const QWidget *widget) {
    QFont f = QApplication::font();
    f.setFamilies(KitFonts::uiFamilies());
    f.setPixelSize(std::max(1, qRound(px * textScale(widget))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QFont font(TextStyle style, const QWidget *widget) {
    return font(pixelSize(style), weight(style), widget);
}

int labelWidth(const QFont &font, const QString &text) {
    return qCeil(QFontMetricsF(font).horizontalAdvance(text)) + 1;
}

QString shownText(const QString &buttonText) {
    return buttonText;
}

namespace {
QString toneRules(const ColorScheme &c) {
    QString s;
    for (Role r : kAllRoles)
        s += QStringLiteral("*[kitTone=\"%1\"]{color:%2;}").arg(QLatin1String(roleName(r)), css(color(r, c)));
    return s;
}
QString stockRules(const ColorScheme &c);

QString subtreeSheet(const ThemeData &t, double) {
    return toneRules(t.scheme) + stockRules(t.scheme);
}
} // namespace

namespace {
QString stockRules(const ColorScheme &c) {
    auto rgba = [](const QColor &col, double a = 1.0) { return css(alpha(col, a)); };
    QString s;
    // Button variants of plain push buttons (the kit's own buttons paint themselves).
    s +=
        QStringLiteral(
            "QPushButton[variant=\"filled\"]{background:%1;color:%2;border:none;border-radius:12px;"
            "padding:10px 24px;font-weight:600;}"
            "QPushButton[variant=\"filled\"]:hover{background:%3;}"
            "QPushButton[variant=\"filled\"]:disabled{background:%4;color:%5;}"
            "QPushButton[variant=\"tonal\"]{background:%8;color:%9;border:none;border-radius:12px;"
            "padding:10px 24px;font-weight:600;}"
            "QPushButton[variant=\"tonal\"]:disabled{background:%4;color:%5;}"
            "QPushButton[variant=\"text\"]{background:transparent;color:%1;border:none;border-radius:12px;"
            "padding:10px 12px;font-weight:600;}"
            "QPushButton[variant=\"text\"]:hover{background:%6;}"
            "QPushButton[variant=\"text\"]:disabled{color:%5;}"
            "QPushButton[variant=\"outlined\"]{background:transparent;color:%1;border:1px solid %7;"
            "border-radius:12px;padding:10px 24px;font-weight:600;}"
            "QPushButton[variant=\"outlined\"]:hover{background:%6;}"
            "QPushButton[variant=\"outlined\"]:disabled{color:%5;border-color:%4;}"
            "QPushButton[variant=\"icon\"]{background:transparent;border:none;border-radius:20px;padding:0;}"
            "QPushButton[variant=\"icon\"]:hover{background:%6;}"
            "QPushButton[variant=\"filled\"][kitTone=\"error\"]{background:%10;color:%11;}"
            "QPushButton[variant=\"text\"][kitTone=\"error\"]{color:%10;}"
            "QPushButton[variant=\"row\"]{background:transparent;border:none;border-radius:10px;"
            "padding:10px 12px;color:%12;text-align:left;}"
            "QPushButton[variant=\"row\"]:hover{background:%6;}"
            "QPushButton[variant=\"row\"][selected=\"true\"]{color:%1;font-weight:700;}"
            "QPushButton[variant=\"tab\"]{background:transparent;border:none;border-bottom:3px solid "
            "transparent;"
            "border-radius:0;padding:8px 14px;color:%13;font-weight:600;}"
            "QPushButton[variant=\"tab\"]:hover{background:%6;}"
            "QPushButton[variant=\"tab\"][selected=\"true\"]{color:%1;border-bottom:3px solid "
            "%1;font-weight:800;}"
            "QPushButton[variant=\"tile\"]{background:%14;border:1px solid %15;border-radius:14px;padding:0;}"
            "QPushButton[variant=\"tile\"]:hover{border-color:%1;}"
            "QToolButton[kitMenuButton=\"true\"]::menu-indicator{image:none;}"
            // A bare field lies in a box that draws the frame and the focus.
            "QLineEdit[kitBare=\"true\"],QLineEdit[kitBare=\"true\"]:focus{background:transparent;border:"
            "none;"
            "padding:0;}"
            "QPushButton[variant=\"tonalRound\"]{background:%16;border:none;border-radius:22px;padding:0;}"
            "QPushButton[variant=\"tonalRound\"]:hover{background:%17;}"
            // A word of an ayah to pick: large, in the accent when chosen.
            "QPushButton[variant=\"wordChip\"]{background:%18;color:%12;border:none;border-radius:14px;"
            "padding:6px 12px;font-size:%20px;font-weight:700;}"
            "QPushButton[variant=\"wordChip\"]:checked{background:%19;color:%21;}")
            .arg(rgba(c.primary), rgba(c.onPrimary), rgba(c.primary.lighter(112)), rgba(c.onSurface, 0.12),
                 rgba(c.onSurface, 0.38), rgba(c.primary, 0.08), rgba(c.outline), rgba(c.primaryContainer),
                 rgba(c.onPrimaryContainer), rgba(c.error), rgba(c.onError), rgba(c.onSurface),
                 rgba(c.onSurfaceVariant), rgba(c.surfaceContainer), rgba(c.outlineVariant),
                 rgba(c.primary, 0.14), rgba(c.primary, 0.22), rgba(c.secondary, c.dark ? 0.22 : 0.18),
                 rgba(c.secondary), QString::number(22), rgba(c.onSecondary));

    s += QStringLiteral(
             "QToolTip{background:%1;color:%2;border:none;padding:6px 8px;border-radius:6px;}"
             "QScrollBar:vertical{width:10px;background:transparent;margin:2px;border:none;}"
             "QScrollBar:horizontal{height:10px;background:transparent;margin:2px;border:none;}"
             "QScrollBar::handle{background:%3;border-radius:3px;}"
             "QScrollBar::handle:hover{background:%4;}"
             "QScrollBar::handle:vertical{min-height:32px;}"
             "QScrollBar::handle:horizontal{min-width:32px;}"
             "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none;}"
             "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"
             "QTabWidget::pane{border:none;border-top:1px solid %5;}"
             "QTabBar::tab{background:transparent;color:%6;border:none;border-bottom:2px solid transparent;"
             "padding:8px 16px;font-weight:600;}"
             "QTabBar::tab:selected{color:%7;border-bottom:2px solid %7;}"
             "QTabBar::tab:hover:!selected{background:%8;}"
             "QMenu{background:%9;color:%10;border:1px solid %5;border-radius:8px;padding:4px;}"
             "QMenu::item{padding:6px 18px;border-radius:4px;background:transparent;}"
             "QMenu::item:selected{background:%11;}"
             "QMenu::separator{height:1px;background:%5;margin:4px 8px;}")
             .arg(rgba(c.inverseSurface), rgba(c.onInverseSurface), rgba(c.outline, 0.45),
                  rgba(c.outline, 0.7), rgba(c.outlineVariant), rgba(c.onSurfaceVariant), rgba(c.primary),
                  rgba(c.primary, 0.08), rgba(c.surfaceContainerHigh), rgba(c.onSurface),
                  rgba(c.primary, 0.14));
    s += QStringLiteral(
             "QLineEdit,QTextEdit,QPlainTextEdit,QSpinBox,QDoubleSpinBox,QTimeEdit,QDateEdit{background:%1;"
             "color:%2;border:1px solid %3;border-radius:10px;padding:6px 10px;selection-background-color:%4;"
             "selection-color:%5;}"
             "QLineEdit:focus,QTextEdit:focus,QPlainTextEdit:focus,QSpinBox:focus,QDoubleSpinBox:focus,"
             "QTimeEdit:focus,QDateEdit:focus{border:1px solid %4;}"
             "QLineEdit:disabled,QTextEdit:disabled,QPlainTextEdit:disabled{color:%6;}"
             "QTextEdit[kitReading=\"true\"]{background:transparent;border:none;padding:0;}"
             "QComboBox{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:6px 10px;}"
             "QComboBox:focus{border:1px solid %4;}"
             "QComboBox::drop-down{border:none;width:26px;}"
             "QComboBox QAbstractItemView{background:%7;color:%2;border:1px solid %3;"
             "selection-background-color:%8;selection-color:%2;outline:none;}"
             "QProgressBar{background:%9;border:none;border-radius:3px;text-align:center;color:%2;}"
             "QProgressBar::chunk{background:%4;border-radius:3px;}"
             "QSlider::groove:horizontal{height:4px;background:%10;border-radius:2px;}"
             "QSlider::sub-page:horizontal{background:%4;border-radius:2px;}"
             "QSlider::add-page:horizontal{background:%10;border-radius:2px;}"
             "QSlider::handle:horizontal{background:%4;width:18px;height:18px;margin:-7px "
             "0;border-radius:9px;}"
             "QSlider::handle:horizontal:disabled{background:%6;}"
             "QCheckBox,QRadioButton{spacing:8px;}")
             .arg(rgba(c.surfaceContainer), rgba(c.onSurface), rgba(c.outlineVariant), rgba(c.primary),
                  rgba(c.onPrimary), rgba(c.onSurfaceVariant), rgba(c.surfaceContainerHigh),
                  rgba(c.primary, 0.16), rgba(c.surfaceVariant), rgba(c.primary, 0.3));
    // A selected or marked row of a list: the primary container, on which the
    // text roles rows are built from (text, muted) still read; the primary
    // itself is too close to them in both brightnesses. The combo's popup
    // keeps its own tint (above, more specific).
    s += QStringLiteral("QAbstractItemView{selection-background-color:%1;selection-color:%2;}")
             .arg(rgba(c.primaryContainer), rgba(c.onPrimaryContainer));
    return s;
}
} // namespace

QString appStyleSheet(const ThemeData &theme, double scale) {
    const ColorScheme &c = theme.scheme;
    auto rgba = [](const QColor &col, double a = 1.0) { return css(alpha(col, a)); };
    auto px = [scale](double v) { return QString::number(qRound(v * scale)); };
    QString s;
    // Text styles and tones of tagged widgets.
    for (const StyleDef &d : kStyles)
        s += QStringLiteral("*[kitText=\"%1\"]{font-size:%2px;font-weight:%3;}")
                 .arg(QLatin1String(d.name), px(d.px))
                 .arg(d.weight);
    s += toneRules(c);

    s += stockRules(c);
    // Badges: a small rounded label in a role, tonal or filled.
    for (Role r : {Role::Primary, Role::Accent, Role::BrandGold, Role::Error, Role::Success, Role::Muted}) {
        const QColor col = color(r, c);
        // On the gold and accent fills, whichever of near-black or white reads.
        const double lum = 0.2126 * col.redF() + 0.7152 * col.greenF() + 0.0722 * col.blueF();
        const QColor onFill = lum > 0.45 ? QColor(0x1D, 0x17, 0x26) : QColor(Qt::white);
        const QColor on = r == Role::Primary   ? c.onPrimary
                          : r == Role::Error   ? c.onError
                          : r == Role::Success ? c.onSuccess
                          : r == Role::Muted   ? c.surface
                                               : onFill;
        s += QStringLiteral(
                 "QLabel[kitBadge=\"%1\"]{color:%2;background:%3;border-radius:%5px;padding:%6px %7px;"
                 "font-size:%8px;font-weight:700;}"
                 "QLabel[kitBadge=\"%1Filled\"]{color:%4;background:%2;border-radius:%5px;padding:%6px %7px;"
                 "font-size:%8px;font-weight:700;}")
                 .arg(QLatin1String(roleName(r)), rgba(col), rgba(col, c.dark ? 0.22 : 0.12), rgba(on),
                      px(10), px(3), px(10), px(12));
    }
    // The snack bar.
    s += QStringLiteral("QFrame#snackBarFrame{background:%1;border-radius:8px;border:none;}"
                        "QLabel#snackBar{color:%2;background:transparent;}"
                        "QPushButton#snackBarAction{background:transparent;border:none;color:%3;"
                        "font-weight:700;padding:6px 10px;}")
             .arg(rgba(c.inverseSurface), rgba(c.onInverseSurface), rgba(c.brandGold));
    return s;
}

void applyAppearance(const ThemeData &theme, double textScale) {
    applied() = theme;
    g_scale = textScale;
    if (!qobject_cast<KitStyle *>(QApplication::style())) {
        QApplication::setStyle(new KitStyle);
        // A label's "&" is a word: "Create & share" must not become a
        // shortcut on Alt+Space.
        qt_set_sequence_auto_mnemonic(false);
    }
    FocusRing::install();
    KeyPress::install();
    QFont f = QApplication::font();
    f.setFamilies(KitFonts::uiFamilies());
    f.setPixelSize(qRound(pixelSize(TextStyle::Body) * textScale));
    QApplication::setFont(f);
    QApplication::setPalette(theme.palette());
    qApp->setStyleSheet(appStyleSheet(theme, textScale));
    // Subtrees held in one brightness take it from the new theme.
    for (QWidget *w : QApplication::allWidgets())
        if (w->property(kOverride).isValid())
            applyOverride(w);
}

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const {
    const QPalette &pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    switch (element) {
    case PE_PanelButtonCommand:
    case PE_PanelButtonBevel: {
        // A flat tonal button: the primary colour at a low opacity, stronger
        // when hovered or pressed.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = alpha(pal.color(QPalette::Highlight), 0.12);
        if (!enabled)
            fill = alpha(pal.color(QPalette::WindowText), 0.08);
        else if (option->state & (State_Sunken | State_On))
            fill = alpha(pal.color(QPalette::Highlight), 0.26);
        else if (option->state & State_MouseOver)
            fill = alpha(pal.color(QPalette::Highlight), 0.18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(r, 10, 10);
        painter->restore();
        return;
    }
    case PE_FrameFocusRect:
        return; // focus shows on the control itself
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const int side = std::min(option->rect.width(), option->rect.height());
        QRectF box(0, 0, side, side);
        box.moveCenter(QRectF(option->rect).center());
        box.adjust(1, 1, -1, -1);
        const bool on = option->state & (State_On | State_NoChange);
        // The widget's own brightness (a dark sheet over a light window): its roles, not the palette.
        const QColor highlight = widget ? color(Role::Primary, widget) : pal.color(QPalette::Highlight);
        const QColor accent = enabled ? highlight : alpha(pal.color(QPalette::WindowText), 0.38);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawRoundedRect(box, 4, 4);
            QPen pen(widget ? color(Role::OnPrimary, widget) : pal.color(QPalette::HighlightedText),
                     std::max(1.6, side / 8.0));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                                  QPointF(box.right() - box.width() * 0.25, box.center().y()));
            } else {
                QPainterPath tick;
                tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
                tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
                tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(tick);
            }
        } else {
            const QColor border = !enabled ? alpha(pal.color(QPalette::WindowText), 0.38)
                                  : widget ? color(Role::Muted, widget)
                                           : pal.color(QPalette::PlaceholderText);
            painter->setPen(QPen(border, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const int side = std::min(option->rect.width(), option->rect.height());
        QRectF box(0, 0, side, side);
        box.moveCenter(QRectF(option->rect).center());
        box.adjust(2, 2, -2, -2);
        const bool on = option->state & State_On;
        const QColor accent = !enabled ? alpha(pal.color(QPalette::WindowText), 0.38)
                              : on     ? pal.color(QPalette::Highlight)
                                       : pal.color(QPalette::PlaceholderText);
        painter->setPen(QPen(accent, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(box);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawEllipse(box.adjusted(box.width() * 0.27, box.height() * 0.27, -box.width() * 0.27,
                                              -box.height() * 0.27));
        }
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return 18;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void KitStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const {
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButtonLabel || !button || button->icon.isNull() || button->text.isEmpty()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The base style aligns the label to the left of what the icon leaves,
    // whatever the direction: in Arabic it ran out of the pill's far edge.
    const bool enabled = button->state & State_Enabled;
    const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    const QIcon::State state = button->state & State_On ? QIcon::On : QIcon::Off;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = button->icon.pixmap(button->iconSize, dpr, mode, state);
    const QSize iconSize = pixmap.deviceIndependentSize().toSize();
    const QFont font = widget ? widget->font() : painter->font();
    constexpr int kGap = 6;
    const QRect r = button->rect;
    const int textW =
        std::min(labelWidth(font, button->text), std::max(0, r.width() - iconSize.width() - kGap));
    const int group = iconSize.width() + kGap + textW;
    const int x = r.left() + std::max(0, (r.width() - group) / 2);
    const bool rtl = button->direction == Qt::RightToLeft;
    const QRect iconRect(rtl ? x + group - iconSize.width() : x,
                         r.top() + (r.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());
    const QRect textRect(rtl ? x : x + iconSize.width() + kGap, r.top(), textW, r.height());
    painter->drawPixmap(iconRect, pixmap);
    const QString text = button->fontMetrics.elidedText(button->text, Qt::ElideRight, textW + 1);
    proxy()->drawItemText(painter, textRect, Qt::AlignCenter | Qt::TextShowMnemonic, button->palette, enabled,
                          text, QPalette::ButtonText);
}

void KitStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &pal,
                            bool enabled, const QString &text, QPalette::ColorRole textRole) const {
    QProxyStyle::drawItemText(painter, rect, flags & ~(Qt::TextShowMnemonic | Qt::TextHideMnemonic), pal,
                              enabled, text, textRole);
}

QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                 const QWidget *widget) const {
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The base measured these labels with their "&" taken as a mark.
    QString measured;
    if (type == CT_CheckBox || type == CT_RadioButton) {
        if (const auto *b = qstyleoption_cast<const QStyleOptionButton *>(option))
            measured = b->text;
    } else if (type == CT_TabBarTab) {
        if (const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option))
            measured = tab->text;
    }
    if (const qsizetype marks = measured.count(u'&'))
        s.rwidth() +=
            int(marks) *
            QFontMetrics(widget ? widget->font() : QApplication::font()).horizontalAdvance(QLatin1Char('&'));
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (type != CT_PushButton || !button || button->text.isEmpty() ||
        (button->features & QStyleOptionButton::Flat))
        return s;
    // The base style measures the label with a rounded-down advance and
    // pads it by a few pixels: an Arabic label ran into the pill's edge.
    constexpr int kPad = 16;
    int content = labelWidth(widget ? widget->font() : QApplication::font(), button->text);
    if (!button->icon.isNull())
        content += button->iconSize.width() + 6;
    s.setWidth(std::max(s.width(), content + 2 * kPad));
    return s;
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const {
    switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_ScrollBar_Transient:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

} // namespace Kit
