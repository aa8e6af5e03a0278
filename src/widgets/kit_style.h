#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QFont>
#include <QProxyStyle>
#include <QString>
#include <optional>

class QWidget;

// The one owner of the interface's look. Colours are roles of the current
// theme (AppTheme, light or dark, seeded with the design colours); sizes are
// text styles scaled by the text scale. The root view installs both for the
// whole application (Kit::applyAppearance) whenever the theme, the theme
// mode or the text scale changes, so everything that takes its look from
// here follows such a change in place:
//
//  - Stock Qt widgets (push buttons, check boxes, radio buttons, tab bars,
//    scroll bars, combo boxes, line edits, sliders, progress bars, menus,
//    tool tips) are styled by KitStyle and the application style sheet:
//    nothing to do.
//  - A label or button that needs a size or a colour other than the body
//    text: Kit::setTextStyle / Kit::setTone (a property the application
//    style sheet matches), never setStyleSheet with a literal.
//  - A widget that paints itself reads Kit::color(role, this) and
//    Kit::font(style, this) in its paintEvent, never in its constructor.
//  - Anything else computed from the theme (a pixmap of an icon in a role's
//    colour) is redone in changeEvent on QEvent::PaletteChange (theme) and
//    QEvent::FontChange (text scale); see live_text.h for the language.
//
// A colour literal in a feature is data (bookmark swatches, tajweed, the
// catalogue's per-entry accents), never style.
namespace Kit {

// The colour roles of the interface.
enum class Role {
    Primary,
    OnPrimary,
    PrimaryContainer,
    OnPrimaryContainer,
    Accent, // the design accent (secondary), the brand gold by default
    OnAccent,
    AccentContainer,
    OnAccentContainer,
    Surface,              // the screens' background
    SurfaceContainer,     // cards
    SurfaceContainerHigh, // cards on cards, dialogs
    SurfaceVariant,
    Sheet,     // sheets and dialogs above the screens
    OnSurface, // text
    Muted,     // secondary text, icons of rows (on-surface-variant)
    Outline,
    OutlineVariant, // dividers, card borders
    Error,
    OnError,
    Success,
    OnSuccess,
    BrandViolet,
    BrandGold,
    InverseSurface, // snack bars, tool tips
    OnInverseSurface,
};

// The theme of the widget's application scope (the current one without a widget).
const ThemeData &theme(const QWidget *widget = nullptr);
bool isDark(const QWidget *widget = nullptr);
QColor color(Role role, const QWidget *widget = nullptr);
QColor color(Role role, const ColorScheme &scheme);
// A colour at an opacity (0..1, multiplied with its own).
QColor alpha(const QColor &color, double opacity);
// rgba(...) text of a colour, for style sheets built from roles.
QString css(const QColor &color);
// A colour as an icon shows it on the theme's surfaces: a data colour
// (a catalogue accent) lightened where it is too dark to read on dark ones.
QColor iconColor(const QColor &color, const QWidget *widget = nullptr);
// The brand gradient (violet to deep violet), diagonal, as a style-sheet
// background or for painting.
QString brandGradientCss();
QLinearGradient brandGradient(const QRectF &rect);

// Gives a widget and everything in it the other brightness of the theme
// (a dark sheet over a light screen, as over the night page): palette,
// tones and the colours Kit::color answers below it, through every later
// theme change (a brand panel stays light under the dark theme). Without a
// brightness the widget follows the application again.
void setThemeOverride(QWidget *widget, std::optional<bool> dark);

// Text styles in logical pixels at text scale 1.
enum class TextStyle {
    Display,    // 26, extra bold: numbers and brand words
    Headline,   // 22, bold: screen headings, dialog titles
    Title,      // 18, bold: sheet titles, card headings
    Subtitle,   // 16, semi-bold
    Body,       // 14: the default of every widget
    BodyStrong, // 14, semi-bold: row titles, buttons
    Small,      // 13: subtitles of rows
    Caption,    // 12: notes, dates
    Overline,   // 11, bold: group labels
};
double pixelSize(TextStyle style);
int weight(TextStyle style);

// Tags a widget so the application style sheet gives it the style's size
// and weight (scaled) and the role's colour. Changing them later re-polishes.
void setTextStyle(QWidget *widget, TextStyle style);
void setTone(QWidget *widget, Role role);
// Both, for labels: style, colour role and word wrap.
void styleLabel(QWidget *label, TextStyle style, Role tone = Role::OnSurface);

// The current text scale (the design font scale).
double textScale(const QWidget *widget = nullptr);
// A UI font for painting: the style's size times the text scale.
QFont font(TextStyle style, const QWidget *widget = nullptr);
QFont font(double px, int weight, const QWidget *widget = nullptr);
// The width a one-line label needs to be painted whole in `font`: its advance
// rounded up with a pixel to spare (the rounded-down width elides it).
int labelWidth(const QFont &font, const QString &text);
// A button's text as it is shown: every character, "&" included. The
// application marks no shortcut letters (a label's "&" is the word "and"),
// so the kit's style draws no mnemonics and key sequences take none.
QString shownText(const QString &buttonText);

// The application style sheet for a theme and text scale: the stock
// widgets, the button variants, the kit's pieces and the text-style and
// tone properties.
QString appStyleSheet(const ThemeData &theme, double textScale);
// Installs the look on the application: the palette of the roles, the
// application style sheet and the UI font at the text scale. The root view
// calls it on every change of the theme or the text scale; tests call it to
// switch the look.
void applyAppearance(const ThemeData &theme, double textScale);
// The theme and scale last applied (the light theme at 1.0 before any).
const ThemeData &currentTheme();
double currentTextScale();

// Fusion, drawn with the theme's roles: rounded tonal push buttons, rounded
// check boxes and radio buttons in the primary colour, no focus frames.
// Reads the palette at paint time, so it follows a theme change.
class KitStyle : public QProxyStyle {
    Q_OBJECT
  public:
    KitStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    // A push button's icon and label side by side in the middle, in the
    // direction of the button.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    // Every text as written: an "&" is drawn, never taken as a shortcut mark.
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &pal, bool enabled,
                      const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    // A push button is as wide as its label and icon need, with the padding
    // of the kit's pill on both sides; check boxes, radio buttons and tabs
    // keep room for the "&" their base measures without.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
};

} // namespace Kit
