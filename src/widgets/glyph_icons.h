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

// Icons of the interface: glyphs of the Font Awesome 4.7 font (Debian's
// fonts-font-awesome, built into the program).
namespace Fa {
enum : char16_t {
    Home = 0xf015,
    Book = 0xf02d,
    Th = 0xf00a,
    ThLarge = 0xf009,
    Cog = 0xf013,
    Moon = 0xf186,
    Search = 0xf002,
    User = 0xf007,
    Comments = 0xf086,
    Bell = 0xf0f3,
    Microphone = 0xf130,
    EyeSlash = 0xf070,
    Child = 0xf1ae,
    Users = 0xf0c0,
    Heart = 0xf004,
    Hand = 0xf256,
    ListUl = 0xf0ca,
    Clock = 0xf017,
    Compass = 0xf14e,
    Sun = 0xf185,
    DotCircle = 0xf192,
    Star = 0xf005,
    Calendar = 0xf073,
    CalendarCheck = 0xf274,
    CheckSquare = 0xf046,
    Calculator = 0xf1ec,
    University = 0xf19c,
    QuoteRight = 0xf10e,
    Film = 0xf008,
    GraduationCap = 0xf19d,
    BarChart = 0xf080,
    LineChart = 0xf201,
    UserCircle = 0xf2bd,
    Shield = 0xf132,
    IdBadge = 0xf2c1,
    Fire = 0xf06d,
    ChevronLeft = 0xf053,
    ChevronRight = 0xf054,
    Times = 0xf00d,
    Play = 0xf04b,
    Bookmark = 0xf02e,
    Lightbulb = 0xf0eb,
    Expand = 0xf065,
    Leaf = 0xf06c,
    Sliders = 0xf1de,
    Magic = 0xf0d0,
    Clone = 0xf24d,
};
using GlyphIcons::family;
using GlyphIcons::icon;
using GlyphIcons::label;
using GlyphIcons::pixmap;
} // namespace Fa
