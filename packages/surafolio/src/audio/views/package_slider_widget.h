#pragma once

#include "core/utils/host_language.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

namespace surafolio {

namespace CustomWidgets {
// A packaged SVG icon drawn `height` high (width by its aspect ratio) and
// tinted with `color` in source-in mode.
QPixmap customSvgWithColor(const QString &asset, const QColor &color, qreal height,
                           qreal devicePixelRatio = 1);
} // namespace CustomWidgets

// The recitation seek bar, running in the interface's direction (0 at the
// right in Arabic, at the left in English): the playback position
// against the duration with a release-to-seek callback, or a download's
// progress as a value against a maximum labelled "جارِ التحميل".
class PackageSliderWidget : public QWidget {
    Q_OBJECT
  public:
    struct Colors {
        std::optional<QColor> activeTrackColor, inactiveTrackColor, thumbColor, timeContainerColor;
    };

    static PackageSliderWidget *player(qint64 positionMs, qint64 durationMs,
                                       std::function<void(qint64)> onChangeEnd, Colors colors,
                                       QWidget *parent = nullptr);
    static PackageSliderWidget *downloading(qint64 value, qint64 max, Colors colors,
                                            QWidget *parent = nullptr);

    // New fields from the stream or the transfer; each rebuilds the bar.
    void setPlayerValues(qint64 positionMs, qint64 durationMs);
    void setDownloadingValues(qint64 value, qint64 max);
    bool isDownloadingForm() const { return _max.has_value(); }

    // The slider value shown (clamped to [0, maximum]) and the maximum.
    double sliderValue() const { return _sliderValue; }
    double maximum() const;
    // Label texts, the position's first (one label in the downloading form).
    QStringList labels() const;
    // What a release at `value` does (the drag's end).
    void releaseAt(double value);

    // Time label: minutes and seconds, hours only when not zero, the
    // fraction dropped, digits of the language.
    static QString timeLabel(qint64 ms, const QString &languageCode = QStringLiteral("ar"));
    static QString downloadingText() {
        return HostLanguage::pick(QStringLiteral("جارِ التحميل"), QStringLiteral("Downloading"));
    }

    QSize sizeHint() const override { return {300, 64}; }
    QSize minimumSizeHint() const override { return {120, 64}; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    explicit PackageSliderWidget(QWidget *parent);
    void rebuild();
    QRectF trackRect() const;
    double valueAt(qreal x) const;
    QColor primary() const;
    // Read when drawn, so a language switch turns a bar already shown.
    static bool rightToLeft();

    std::optional<qint64> _positionMs, _durationMs;
    std::function<void(qint64)> _onChangeEnd;
    Colors _colors;
    double _value = 0;
    std::optional<double> _max;
    double _sliderValue = 0;
    bool _dragging = false;
};

} // namespace surafolio
