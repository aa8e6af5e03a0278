#pragma once

#include "core/theme/styles.h"
#include "quran/presentation/widgets/mushaf_port.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

namespace surafolio {

// What the tab bar needs of word study: whether the ten-readings data are on
// the device, and the study sheet over the context's window (completes once
// the sheet is closed, so a download made in it is seen).
struct ReadingsHooks {
    std::function<bool()> isTenReadingsAvailable;
    std::function<QCoro::Task<void>(const PageWord &word, bool isDark, QWidget *context)> showWordInfoSheet;
    static ReadingsHooks &instance();
};

// The two-tab switch over the page between the Quran and the ten readings.
class QuranOrTenRecitationsTabBar : public QWidget {
    Q_OBJECT
  public:
    QuranOrTenRecitationsTabBar(MushafState *session, QColor background, QuranTopBarStyle style, bool isDark,
                                QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The screen's look changed (theme, reading paper).
    void setLook(QColor background, QuranTopBarStyle style, bool isDark);
    void selectTab(int index);
    // A tab's label in the host's interface language, and its place: the
    // Quran tab leads in the interface's reading order.
    static QString tabLabel(int index);
    QRectF tabRect(int index) const;

  protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    MushafState *_session;
    QColor _background;
    QuranTopBarStyle _style;
    bool _dark;
};

} // namespace surafolio
