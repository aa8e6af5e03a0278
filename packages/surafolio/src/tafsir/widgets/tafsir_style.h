#pragma once

#include "core/theme/styles.h"

#include <QLinearGradient>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace surafolio {

// Colours, sizes, texts and text looks of the tafsir sheet, its tajweed tab
// and the tafsir chooser.
struct TafsirStyle {
    QString tafsirTitle;
    TextLook tafsirTitleStyle;
    QString translationsHeading;
    QString tafsirsHeading;
    QColor chooserArrowColor;
    QColor headingBackgroundColor;
    QColor selectionColor;
    QColor itemBackgroundColor;
    QColor selectedBorderColor;
    QColor borderColor;
    QColor backgroundColor;
    QColor textColor;
    // Why a download failed.
    QColor errorColor;
    QColor cardColor;
    QColor dividerColor;
    QString footnotesTitle;
    qreal horizontalMargin = 8;
    qreal verticalMargin = 4;
    QString previousAyahsNotice;
    qreal heightOfBottomSheet = 0;
    std::optional<qreal> widthOfBottomSheet;
    qreal dialogMaxHeight = 0;
    qreal dialogMaxWidth = 0;
    QColor fontSizeIconColor;
    QColor fontSizeMenuColor;
    QColor sliderThumbColor;
    QColor sliderActiveTrackColor;
    QColor sliderInactiveTrackColor;
    qreal fontSizeIconSize = 34;
    QColor itemIconColor;
    QLinearGradient dialogHeaderGradient;
    QColor dialogTitleColor;
    QString changeTafsirTitle;
    QColor dialogCloseIconColor;
    QString surahNotFoundText;
    QString tajweedNotDownloadedText;
    QString downloadText;
    QString downloadingText;
    QString tajweedLoadErrorText;
    QString tajweedEmptyText;
    TextLook accentAyahStyle;
    TextLook accentTextStyle;
    TextLook tajweedMessageStyle;
    TextLook downloadButtonTextStyle;
    TextLook downloadProgressTextStyle;
    TextLook tajweedContentStyle;
    TextLook tabLabelStyle;
    TextLook tabUnselectedLabelStyle;
    TextLook dialogTitleStyle;
    TextLook headingTextStyle;
    TextLook itemTitleStyle;
    TextLook selectedTafsirNameStyle;
    QColor dialogBackgroundColor;

    static TafsirStyle defaults(const StyleContext &ctx, bool isDark);
};

// The label of a download button while the download runs, with how far it
// has come ("42" for 42 %).
QString downloadingLabel(const TafsirStyle &style, const QString &percent);

// Hands one style down to the views below a widget. A view asks `of`, which
// walks up its parents to the nearest holder.
class TafsirTheme {
  public:
    static void set(QWidget *holder, std::shared_ptr<const TafsirStyle> style);
    static std::shared_ptr<const TafsirStyle> of(const QWidget *w);
    // The given style, else the nearest holder's, else the defaults; `source`
    // says which ("passed", "theme", "defaults").
    static TafsirStyle resolve(const QWidget *w, const std::optional<TafsirStyle> &passed, bool isDark,
                               QString *source = nullptr);
};

} // namespace surafolio
