#pragma once

#include <QSizeF>
#include <QString>

namespace surafolio {

// Sizes of the views are given for a phone design of 375 x 812 and scaled to
// the window through the width, height and font factors. The factors are
// bounded so a large desktop window does not blow small marks up.
class ScreenScale {
  public:
    static constexpr qreal kDesignWidth = 375.0;
    static constexpr qreal kDesignHeight = 812.0;
    static constexpr qreal kMinFactor = 0.5;
    static constexpr qreal kMaxFactor = 2.0;

    explicit ScreenScale(QSizeF window = {kDesignWidth, kDesignHeight});

    qreal widthFactor() const { return _w; }
    qreal heightFactor() const { return _h; }
    qreal fontFactor() const { return _f; }
    qreal w(qreal v) const { return v * _w; }
    qreal h(qreal v) const { return v * _h; }
    qreal sp(qreal v) const { return v * _f; }
    QSizeF window() const { return _window; }
    bool isLandscape() const { return _window.width() > _window.height(); }

    // The process-wide layer, set by the screen whenever its size changes.
    static const ScreenScale &current();
    static void setWindowSize(QSizeF window);

  private:
    QSizeF _window;
    qreal _w, _h, _f;
};

// Latin digits to Arabic-Indic digits ("10" -> "١٠").
QString toArabicDigits(const QString &latin);
inline QString toArabicDigits(int n) { return toArabicDigits(QString::number(n)); }

} // namespace surafolio
