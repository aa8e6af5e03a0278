#pragma once

#include "core/theme/styles.h"

#include <QLinearGradient>
#include <QObject>
#include <QPointer>
#include <memory>

class QPainter;
class QScrollArea;

namespace surafolio {

// Pictograms of the recitation views, painted as vector shapes.
enum class AudioIcon { SkipNext, SkipPrevious, ArrowDown, Check, StopCircle, Delete, Download };
void paintAudioIcon(QPainter &p, AudioIcon icon, const QRectF &box, const QColor &color);

// A thin scroll bar without arrows for the recitation lists.
void useThinScrollBar(QScrollArea *area, const QColor &handle);

// The package's Cairo style: the facade's base text look (size 18, black).
TextLook cairoStyle(qreal size = 18, int weight = 400, QColor color = Qt::black, qreal lineHeight = 0);

// Colours, sizes and texts of the ayah audio bar, its seek bar and the reciter picker.
struct AyahAudioStyle {
    qreal playIconHeight = 38;
    QColor playIconColor;
    qreal pauseIconHeight = 38;
    qreal previousIconSize = 38;
    qreal nextIconSize = 38;
    qreal readerNameInItemFontSize = 14;
    qreal currentReaderFontSize = 16;
    QColor seekBarThumbColor, seekBarActiveTrackColor, seekBarInactiveTrackColor;
    QColor backgroundColor, dialogBackgroundColor;
    qreal dialogBorderRadius = 12;
    qreal dialogWidth = 0, dialogHeight = 0;
    QLinearGradient dialogHeaderBackgroundGradient;
    QColor dialogHeaderTitleColor;
    QString dialogHeaderTitle = QStringLiteral("تغيير القارئ");
    QColor dialogCloseIconColor, dialogSelectedReaderColor, dialogUnSelectedReaderColor, dialogReaderTextColor;
    QColor seekBarTimeContainerColor, tabIndicatorColor, tabLabelColor, tabUnselectedLabelColor;
    TextLook tabLabelStyle;
    QString readersTabText = QStringLiteral("القراء");
    QString loadedSurahsTabText = QStringLiteral("السور المحملة");
    QString noInternetConnectionText = QStringLiteral("لا يوجد اتصال بالإنترنت");
    QColor currentReaderColor;
    // The line that says why a recitation could not start.
    QColor messageColor;

    static AyahAudioStyle defaults(const StyleContext &ctx, bool isDark);
};

// Colours, sizes, icons and texts of the ayah download manager sheet.
struct AyahDownloadManagerStyle {
    QString titleText = QStringLiteral("إدارة تحميل آيات السور");
    TextLook titleTextStyle;
    QColor handleColor;
    qreal handleBorderRadius = 8;
    AudioIcon stopIcon = AudioIcon::StopCircle;
    QColor stopIconColor, stopButtonBackgroundColor, dividerColor;
    qreal tileHorizontalPadding = 16, tileVerticalPadding = 8;
    TextLook surahNameStyle, countTextStyle;
    QColor avatarCompletedColor, avatarUnCompletedColor;
    TextLook avatarTextStyle;
    QColor progressColor, progressBackgroundColor;
    qreal progressBarHeight = 70, progressBarRadius = 8;
    AudioIcon deleteIcon = AudioIcon::Delete;
    QColor deleteButtonColor;
    AudioIcon downloadIcon = AudioIcon::Download;
    QColor iconColor, downloadButtonColor, backgroundColor, surahNumberOrnamentColor;
    // Why a batch left files missing.
    QColor failureColor;

    static AyahDownloadManagerStyle defaults(const StyleContext &ctx, bool isDark);
};

// Holds a download manager style for the widgets below its host; views
// take the nearest one, else the defaults.
class AyahDownloadManagerTheme : public QObject {
    Q_OBJECT
  public:
    AyahDownloadManagerTheme(std::shared_ptr<const AyahDownloadManagerStyle> style, QWidget *host);
    std::shared_ptr<const AyahDownloadManagerStyle> style() const { return _style; }
    // Replacing with the same object notifies nobody; any other object does.
    void setStyle(std::shared_ptr<const AyahDownloadManagerStyle> style);
    // The nearest holder on the widget or an ancestor, or null.
    static AyahDownloadManagerTheme *of(const QWidget *context);

  signals:
    void styleChanged();

  private:
    std::shared_ptr<const AyahDownloadManagerStyle> _style;
};

} // namespace surafolio
