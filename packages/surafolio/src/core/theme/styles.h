/*
 * Defines the value records that describe how the views look, with the colours and text looks they
 * share. Most of the view records offer a static defaults(ctx, isDark), the signature that styleOf
 * calls when no style was passed and no holder has one. Colours without an initializer stay
 * invalid until such a factory fills them, so a record built by hand has to set them itself. The
 * records are plain data and can be copied and edited freely.
 */
#pragma once

#include "core/theme/icons.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class QWidget;

namespace surafolio {

// The ayah a menu action is about.
struct MenuAyah {
    // The zero defaults lie outside all four ranges, so an untouched record names no ayah.
    int uq = 0;     // running number 1..6236
    int surah = 0;  // 1..114
    int ayah = 0;   // number in its surah
    int page = 0;   // 1..604
    QString text;
    QString surahNameAr;
};

// What a style's defaults read from where the view sits.
struct StyleContext {
    // These values stand in for whatever StyleContext::of can't read, and describe the teal theme
    // on the 375 x 812 design size.
    QColor primary = QColor::fromRgba(0xFF009688);
    QColor onPrimary = Qt::white;
    QSizeF window{375, 812};
    static StyleContext of(const QWidget *w);
};

// Takes the colour by value, so shared constants such as Grey::s500 are not altered.
inline QColor withAlpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

namespace Grey {
// The literals are read as 0xAARRGGBB, so the leading FF makes each shade opaque.
inline const QColor s200 = QColor::fromRgba(0xFFEEEEEE);
inline const QColor s400 = QColor::fromRgba(0xFFBDBDBD);
inline const QColor s500 = QColor::fromRgba(0xFF9E9E9E);
inline const QColor s600 = QColor::fromRgba(0xFF757575);
inline const QColor s700 = QColor::fromRgba(0xFF616161);
inline const QColor s800 = QColor::fromRgba(0xFF424242);
} // namespace Grey

// WCAG contrast of two opaque colours (1 to 21).
qreal contrastRatio(const QColor &a, const QColor &b);
// `fg` when it reads on `bg` at `minRatio`; otherwise the nearest shade of it,
// lighter on dark paper and darker on light paper, that does.
QColor readableOn(const QColor &fg, const QColor &bg, qreal minRatio = 4.5);

inline const QColor kTeal = QColor::fromRgba(0xFF009688);
inline const QColor kTeal700 = QColor::fromRgba(0xFF00796B);
inline const QColor kLightSurface = QColor::fromRgba(0xFFFAF7F3);
inline const QColor kDarkSurface = QColor::fromRgba(0xFF1E1E1E);
inline const QColor kFrameColor = QColor::fromRgba(0xFF77554B);

// A text look: family, pixel size, weight, colour.
struct TextLook {
    // The factories fill this struct with positional braces, so the order of the fields is part of
    // its interface: family, size, weight, colour, line height.
    QString family;
    qreal size = 14;
    int weight = 400;
    QColor color = Qt::black;
    // Neither this nor the colour is carried by font(), since a QFont holds neither; code that
    // paints the text has to apply both.
    qreal lineHeight = 0; // 0: the font's own
    QFont font() const;
};

struct SnackBarStyle {
    QColor backgroundColor;
    TextLook textStyle;
    int durationMs = 3000;
    QMargins margin;
    static SnackBarStyle defaults(const StyleContext &ctx, bool isDark);
};

struct SurahInfoStyle {
    QColor backgroundColor, surahNameColor, surahNumberColor, ornamentColor, accentColor, textColor,
        indicatorColor;
    QString ayahCountLabel = QStringLiteral("عدد الآيات");
    QString aboutLabel = QStringLiteral("عن السورة");
    QString namesLabel = QStringLiteral("أسماء السورة");
    // Matches the factory's result at the design size, where 0.9 * 812 is about 730.
    qreal sheetWidth = 375, sheetHeight = 730;
    static SurahInfoStyle defaults(const StyleContext &ctx, bool isDark);
};

struct DisplayModeBarStyle {
    QColor barBackground, selectedIconColor, unselectedIconColor, selectedButtonBackground, tooltipBackground;
    qreal iconSize = 24, cornerRadius = 16, elevation = 4, buttonSpacing = 4;
    QMargins padding{8, 12, 8, 12};
    static DisplayModeBarStyle defaults(const StyleContext &ctx, bool isDark);
};

struct AutoScrollStyle {
    QColor activeTrack, inactiveTrack, thumb, background, closeIconColor, playIconColor;
    qreal cornerRadius = 16;
    TextLook speedLabel;
    static AutoScrollStyle defaults(const StyleContext &ctx, bool isDark);
};

struct TopBottomQuranStyle {
    QString juzLabel = QStringLiteral("الجزء");
    QString sajdaLabel = QStringLiteral("سجدة");
    QString hizbLabel = QStringLiteral("الحزب");
    QColor juzColor = kFrameColor, surahNameColor = kFrameColor, pageNumberColor = kFrameColor,
           hizbColor = kFrameColor, sajdaColor = kFrameColor;
    // Ignores both arguments, as light and dark share the same frame colour. The parameters are
    // there so that styleOf can call it like the others.
    static TopBottomQuranStyle defaults(const StyleContext & = {}, bool = false) { return {}; }
};

struct QuranTopBarStyle {
    QColor primaryColor, shadowColor;
    TextLook tabLabelStyle;
    static QuranTopBarStyle defaults(const StyleContext &ctx, bool isDark);
};

struct WordInfoBottomSheetStyle {
    QColor sheetBackground, handleColor, tabIndicatorColor, tabBarTint, selectedTabColor, unselectedTabColor,
        cardBackground, cardShadow, darkAccent;
    TextLook titleStyle, tabLabelStyle, bodyStyle;
    static WordInfoBottomSheetStyle defaults(const StyleContext &ctx, bool isDark);
};

// Records whose views this system does not contain.
struct IndexTabStyle {
    // The record has no fields but is still a distinct type, which is what the theme keys its
    // records by, and the two-argument form lets styleOf accept it.
    static IndexTabStyle defaults(const StyleContext & = {}, bool = false) { return {}; }
};
struct SearchTabStyle {
    static SearchTabStyle defaults(const StyleContext & = {}, bool = false) { return {}; }
};
struct TajweedMenuStyle {
    static TajweedMenuStyle defaults(const StyleContext & = {}, bool = false) { return {}; }
};

using AyahAction = std::function<void(const MenuAyah &)>;

struct AyahMenuStyle {
    QColor backgroundColor, borderColor;
    qreal borderWidth = 2, innerRadius = 6, outerRadius = 8;
    // These are raw 0xAARRGGBB values: an alpha of AA is 170 of 255, about two thirds opaque. They
    // have to be read with QColor::fromRgba, because the QColor constructor taking a QRgb drops
    // the alpha.
    QVector<quint32> bookmarkColors{0xAAFFD354, 0xAAF36077, 0xAA00CD00};
    QColor copyIconColor, tafsirIconColor, playFromHereIconColor, playIconColor, dividerColor;
    QColor shadowColor = withAlpha(Grey::s500, 0.3);
    qreal shadowSpread = 5, shadowBlur = 10;
    QPointF shadowOffset{0, 5};
    QMargins innerPadding{6, 2, 6, 2};
    QMargins margin{4, 4, 4, 4};
    qreal menuHeight = 80, iconSize = 24, bookmarkSpacing = 8, itemWidth = 40;
    Icon bookmarkIcon = Icon::Bookmark, copyIcon = Icon::Copy, tafsirIcon = Icon::TextSnippet,
         playFromHereIcon = Icon::PlaylistPlay, playIcon = Icon::Play;
    qreal edgeMargin = 10;

    struct HostAction {
        bool show = false;
        // An empty optional tells "not given" apart from any real colour or icon.
        std::optional<QColor> color;
        std::optional<Icon> icon;
        AyahAction callback;
        // Both conditions are needed: an action that is shown but has no callback counts as
        // disabled, since a tap on it could do nothing.
        bool enabled() const { return show && bool(callback); }
    };
    HostAction share, saveRecitation, markDifficult;

    // Ranges from 0 to 3. With share shown and given a callback, and markDifficult shown without
    // one, the result is 1.
    int enabledHostActions() const {
        return int(share.enabled()) + int(saveRecitation.enabled()) + int(markDifficult.enabled());
    }
    static AyahMenuStyle defaults(const StyleContext &ctx, bool isDark);
};

// Built by their callers; no holder.
struct SurahNameStyle {
    QColor color = Qt::black;
    qreal fontSize = 34;
};

// Has no defaults(), so styleOf can't be instantiated for it; the same goes for SurahNameStyle and
// BannerStyle.
struct BasmalaStyle {
    QColor color = Qt::black;
    qreal fontSize = 20;
    // Unset differs from 0: downloadFonts sets 0 to ask for no padding, while a record built by
    // hand leaves the value open.
    std::optional<qreal> verticalPadding;
    static BasmalaStyle downloadFonts(const StyleContext &ctx, bool isDark);
};

struct BannerStyle {
    QString bannerText;
    qreal maxWidth = 0; // 0: unbounded
    qreal size = 50;
    bool isImage = false;
    QString picture; // empty: the light banner
    qreal width = 120, height = 35;
    static BannerStyle downloadFonts(const StyleContext &ctx, bool isDark);
    // Only the height changes, so the width does not follow to keep the proportions. The record it
    // is called on stays as it was.
    BannerStyle copyWith(qreal newHeight) const {
        BannerStyle b = *this;
        b.height = newHeight;
        return b;
    }
};

} // namespace surafolio
