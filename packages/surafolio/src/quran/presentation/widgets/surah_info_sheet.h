#pragma once

#include "core/theme/styles.h"
#include "quran/presentation/widgets/mushaf_port.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <optional>

class QStackedWidget;

namespace surafolio {

// A bottom sheet about one surah: number and name, revelation type and ayah
// count, and two tabs of justified text (its names, and about it).
class SurahInfoSheet : public QWidget {
    Q_OBJECT
  public:
    // The widest the text's lines run, in pixels: about 80 characters of
    // its 18 to 22 px text.
    static constexpr int kMeasurePx = 800;
    SurahInfoSheet(MushafPageSource *src, int surahIndex, bool isDark, std::optional<SurahInfoStyle> style,
                   std::optional<QSizeF> deviceWidth, QWidget *parent);
    // Empty when the entry is shown; else the message shown in its place.
    QString errorMessage() const { return _error; }
    QSizeF sheetSize() const { return _sheet; }
    int currentTab() const;
    void setCurrentTab(int i);
    static QString missingDataMessage();
    static QString outOfRangeMessage();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void closeEvent(QCloseEvent *) override;

  private:
    void build(const SurahInfoData &d, const SurahInfoStyle &style, std::optional<QSizeF> deviceWidth);
    QWidget *tabPage(const QString &main, const QString &book, const SurahInfoStyle &style);
    QWidget *_content = nullptr;
    QStackedWidget *_pages = nullptr;
    QVector<QAbstractButton *> _tabs;
    QString _error;
    QSizeF _sheet;
    bool _dark;
    QColor _background;
    QPointer<QWidget> _returnFocus; // had the keyboard before the sheet opened
};

namespace SurahInfoExtension {
// Opens the sheet over the window of `context` (or the active window when it
// is gone); returns the sheet, or null when there is no window to show it on.
SurahInfoSheet *surahInfoBottomSheetWidget(QWidget *context, MushafPageSource *src, int surahIndex,
                                           bool isDark, std::optional<SurahInfoStyle> style = std::nullopt,
                                           std::optional<QSizeF> deviceWidth = std::nullopt);
} // namespace SurahInfoExtension

} // namespace surafolio
