/*
 * Works out the default colours, sizes and text looks of the style records from a StyleContext and
 * the dark flag, and holds the contrast arithmetic that adjusts a colour to its background. A
 * context is read from a widget first, then handed to a record's factory, which returns a plain
 * value with no tie to the widget. Later palette or window changes therefore reach a record only
 * when it is built again.
 */
#include "core/theme/styles.h"

#include "core/theme/screen_scale.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace surafolio {

// The palette is the widget's own, but the size is that of its top-level window. A null widget
// takes the primary screen's available size and the built-in colours; a widget whose window is
// still empty keeps the built-in 375 x 812.
StyleContext StyleContext::of(const QWidget *w) {
    StyleContext ctx;
    if (w) {
        const QColor hl = w->palette().color(QPalette::Highlight);
        if (hl.isValid())
            ctx.primary = hl;
        ctx.onPrimary = w->palette().color(QPalette::HighlightedText);
        const QWidget *win = w->window();
        if (win && !win->size().isEmpty())
            ctx.window = win->size();
    } else if (auto *screen = QGuiApplication::primaryScreen()) {
        ctx.window = screen->availableSize();
    }
    return ctx;
}

QFont TextLook::font() const {
    QFont f;
    if (!family.isEmpty())
        f.setFamilies({family});
    // Qt requires a pixel size above zero, hence the floor of 1. Fractions are rounded, so 23.55
    // becomes 24.
    f.setPixelSize(std::max(1, qRound(size)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

namespace {
QColor ink(bool dark) { return dark ? QColor(Qt::white) : QColor(Qt::black); }
const QString kNaskh = QStringLiteral("naskh");
const QString kCairo = QStringLiteral("cairo");
} // namespace

SnackBarStyle SnackBarStyle::defaults(const StyleContext &ctx, bool isDark) {
    SnackBarStyle s;
    s.backgroundColor = QColor::fromRgba(isDark ? 0xFF2C2C2C : 0xFFE8DECB);
    s.textStyle = {kNaskh, 23.55, 400, ink(isDark)};
    // The order is left, top, right, bottom: a window 812 high gets a bottom margin of 712,
    // leaving 100 above it.
    s.margin = QMargins(16, 0, 16, int(ctx.window.height() - 100));
    return s;
}

SurahInfoStyle SurahInfoStyle::defaults(const StyleContext &ctx, bool isDark) {
    SurahInfoStyle s;
    s.backgroundColor = isDark ? kDarkSurface : kLightSurface;
    s.surahNameColor = s.surahNumberColor = s.textColor = ink(isDark);
    // The ornament keeps the fixed teal, whereas the accent below follows the context's primary
    // colour.
    s.ornamentColor = withAlpha(kTeal, 0.6);
    s.accentColor = s.indicatorColor = withAlpha(ctx.primary, 0.2);
    s.sheetWidth = ctx.window.width();
    s.sheetHeight = 0.9 * ctx.window.height();
    return s;
}

DisplayModeBarStyle DisplayModeBarStyle::defaults(const StyleContext &ctx, bool isDark) {
    DisplayModeBarStyle s;
    s.barBackground = withAlpha(isDark ? Grey::s800 : Grey::s200, 0.85);
    s.selectedIconColor = ctx.onPrimary;
    s.unselectedIconColor = isDark ? Grey::s400 : Grey::s600;
    s.selectedButtonBackground = withAlpha(ctx.primary, 0.8);
    s.tooltipBackground = isDark ? Grey::s700 : Grey::s800;
    return s;
}

AutoScrollStyle AutoScrollStyle::defaults(const StyleContext &ctx, bool isDark) {
    AutoScrollStyle s;
    s.activeTrack = s.thumb = s.playIconColor = ctx.primary;
    s.inactiveTrack = withAlpha(ctx.primary, 0.3);
    s.background = withAlpha(isDark ? kDarkSurface : kLightSurface, 0.92);
    s.closeIconColor = ink(isDark);
    s.speedLabel = {kCairo, 14, 700, ctx.primary};
    return s;
}

QuranTopBarStyle QuranTopBarStyle::defaults(const StyleContext &ctx, bool isDark) {
    QuranTopBarStyle s;
    s.primaryColor = ctx.primary;
    s.shadowColor = withAlpha(Qt::black, 0.2);
    // The fifth value fills lineHeight; the other looks here stop at the colour and keep its 0.
    s.tabLabelStyle = {kCairo, 12, 700, ink(isDark), 1.3};
    return s;
}

WordInfoBottomSheetStyle WordInfoBottomSheetStyle::defaults(const StyleContext &ctx, bool isDark) {
    WordInfoBottomSheetStyle s;
    const QColor text = ink(isDark);
    s.sheetBackground = isDark ? kDarkSurface : kLightSurface;
    s.handleColor = Grey::s500;
    s.tabIndicatorColor = withAlpha(ctx.primary, 0.2);
    s.tabBarTint = withAlpha(kTeal, 0.1);
    s.selectedTabColor = text;
    s.unselectedTabColor = withAlpha(text, 0.6);
    s.cardBackground = isDark ? QColor::fromRgba(0xFF151515) : QColor(Qt::white);
    s.cardShadow = withAlpha(Grey::s500, 0.1);
    s.darkAccent = kTeal700;
    s.titleStyle = {kCairo, 20, 700, text};
    s.tabLabelStyle = {kCairo, 16, 700, text};
    s.bodyStyle = {kCairo, 16, 400, text};
    return s;
}

AyahMenuStyle AyahMenuStyle::defaults(const StyleContext &ctx, bool isDark) {
    AyahMenuStyle s;
    s.backgroundColor = isDark ? kDarkSurface : kLightSurface;
    s.borderColor = s.dividerColor = withAlpha(ctx.primary, 0.1);
    s.copyIconColor = s.tafsirIconColor = s.playFromHereIconColor = s.playIconColor = ctx.primary;
    return s;
}

BasmalaStyle BasmalaStyle::downloadFonts(const StyleContext &ctx, bool isDark) {
    // The scale comes from the context's window and not from the process-wide layer, so the result
    // depends on the arguments alone. At 812 x 375 the font factor is held at 0.5 and the size is
    // 80 * 0.5 = 40; in portrait at 375 x 812 it is 20.
    const ScreenScale scale(ctx.window);
    BasmalaStyle s;
    s.color = ink(isDark);
    s.fontSize = scale.sp(scale.isLandscape() ? 80 : 20);
    s.verticalPadding = 0;
    return s;
}

BannerStyle BannerStyle::downloadFonts(const StyleContext &ctx, bool isDark) {
    const ScreenScale scale(ctx.window);
    BannerStyle b;
    b.picture = isDark ? QStringLiteral(":/surafolio/banner_dark") : QStringLiteral(":/surafolio/banner");
    // Width and height scale separately, so proportions shift with the window: 812 x 375 gives 250
    // * 2 = 500 by 170 * 0.5 = 85.
    b.width = scale.w(scale.isLandscape() ? 250 : 120);
    b.height = scale.h(scale.isLandscape() ? 170 : 35);
    return b;
}

namespace {
// Undoes the sRGB curve for each channel before weighting, as WCAG defines it. Alpha is ignored.
qreal luminance(const QColor &c) {
    auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

// Sorting the two makes the argument order irrelevant, and the 0.05 terms keep black from dividing
// by zero: white on black is 1.05 / 0.05 = 21.
qreal contrastRatio(const QColor &a, const QColor &b) {
    const qreal la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &fg, const QColor &bg, qreal minRatio) {
    if (!fg.isValid() || !bg.isValid() || contrastRatio(fg, bg) >= minRatio)
        return fg;
    // Near 0.18 black and white contrast about equally. White on anything darker gives over 1.05 /
    // 0.23 = 4.56 and black on the rest at least 0.23 / 0.05 = 4.6, so the default ratio of 4.5
    // can be reached on every opaque background.
    const QColor target = luminance(bg) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // Moves towards the target by 5% at a time and stops at the first shade that passes, which
    // keeps as much of the original hue as the steps allow. Alpha is carried over unchanged.
    for (int step = 1; step <= 20; ++step) {
        const qreal t = step / 20.0;
        QColor c = QColor::fromRgbF(fg.redF() + (target.redF() - fg.redF()) * t,
                                    fg.greenF() + (target.greenF() - fg.greenF()) * t,
                                    fg.blueF() + (target.blueF() - fg.blueF()) * t, fg.alphaF());
        if (contrastRatio(c, bg) >= minRatio)
            return c;
    }
    // Reached only when minRatio asks for more than the full target colour can give on this
    // background.
    return target;
}

} // namespace surafolio
