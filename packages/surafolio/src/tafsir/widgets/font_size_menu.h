#pragma once

#include "tafsir/widgets/tafsir_style.h"

#include <QToolButton>
#include <optional>

class QSlider;
class TafsirCtrl;

namespace surafolio {

// The text-size button of the tafsir views: a pop-up with one slider, 20 to
// 50, that sets and stores the tafsir text size as it moves.
class FontSizeDropDown : public QToolButton {
    Q_OBJECT
  public:
    FontSizeDropDown(TafsirCtrl &ctrl, bool isDark, std::optional<TafsirStyle> style = std::nullopt,
                     QWidget *parent = nullptr);
    QSlider *slider() const { return m_slider; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    TafsirCtrl &m_ctrl;
    bool m_dark;
    std::optional<TafsirStyle> m_style;
    QSlider *m_slider = nullptr;
};

} // namespace surafolio
