#pragma once

#include "core/theme/styles.h"

#include <QLabel>
#include <QLinearGradient>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

namespace surafolio {

// A surah's name on one line. In a surah-name glyph font it is set by its
// ink, not by the font's line box (PackageFonts::drawInk), which a plain
// label sets off centre and clips in a row lower than the line; in any
// other font (the English names) it is a plain label.
class SurahNameLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;
};

// A download button: a progress bar behind an icon and a label.
class DownloadButtonWidget : public QWidget {
    Q_OBJECT
  public:
    DownloadButtonWidget(QWidget *parent = nullptr);
    void setDownloading(bool downloading);
    // 0..100; values beyond are clamped.
    void setProgress(qreal progress);
    void setColors(QColor background, QColor progress, QColor border);
    void setContent(Icon icon, const QString &label);
    std::function<void()> onTap;

    bool isDownloading() const { return _downloading; }
    // The filled part of the bar now (0..1), and where it is heading.
    qreal fillFraction() const { return _shown; }
    qreal targetFraction() const { return _target; }
    QSize sizeHint() const override { return {240, 55 + 12}; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    bool _downloading = false;
    qreal _target = 0, _shown = 0, _phase = 0;
    QColor _background = kLightSurface, _progress = kTeal, _border = withAlpha(kTeal, 0.5);
    Icon _icon = Icon::PlaylistPlay;
    QString _label;
    QVariantAnimation _fill;
    QTimer _indeterminate;
};

// The title strip of the package's dialogs with a close button at the start edge.
class HeaderDialogWidget : public QWidget {
    Q_OBJECT
  public:
    HeaderDialogWidget(const QString &title, QLinearGradient gradient, QColor titleColor, QColor closeColor,
                       std::optional<TextLook> titleStyle = std::nullopt, QWidget *parent = nullptr);
    TextLook effectiveTitleStyle() const;
    QSize sizeHint() const override { return {300, 45}; }

  signals:
    void closeRequested();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    QRectF closeRect() const;
    QString _title;
    QLinearGradient _gradient;
    QColor _titleColor, _closeColor;
    std::optional<TextLook> _titleStyle;
};

// A short message at the bottom of the context's window with one action
// (Undo), gone after `durationMs` or once the action is used. Returns the bar.
QWidget *showActionSnackBar(QWidget *context, const QString &text, const QString &actionLabel,
                            std::function<void()> action, int durationMs = 4000);

} // namespace surafolio
