#pragma once

#include "widgets/display_fence.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

// The animated splash shown at every start: 2.4 s, then it replaces itself
// with the screen the builder gives, through a 350 ms fade.
class SplashScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDurationMs = 2400;
    static constexpr int kFadeMs = 350;
    // Where in the run the whole screen starts fading out.
    static constexpr double kFadeOutFrom = 0.88;

    explicit SplashScreen(std::function<QWidget *()> next, QWidget *parent = nullptr);
    ~SplashScreen() override;

    QVariantAnimation *controller() const { return _c; }
    bool navigated() const { return m_navigated; }
    // While held, the run stops just before it fades out and goes on once
    // released: start-up has not finished what the next screen needs.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }

  signals:
    void firstFramePainted();

  protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

  private:
    struct _Particle {
        double x, radius, phase, speed;
    };
    void onCompleted();
    void buildLayers();
    double value() const;
    // Repaints what moves between the last frame and this one.
    void requestFrame();
    QRegion changedRegion(double t) const;
    QRect particleRect(const _Particle &pt, double t) const;
    QRectF loaderRect() const;

    std::function<QWidget *()> m_next;
    QVariantAnimation *_c;
    QList<_Particle> _particles;
    bool m_navigated = false;
    bool m_held = false;
    bool m_painted = false;
    int m_generation = 0; // of the content being drawn on a worker
    QImage m_background;
    QImage m_content;
    QRect m_contentBounds;   // the content's ink, in logical pixels
    double m_paintedAt = -1; // the run's value of the last frame painted
    bool m_fullFrame = true; // the whole screen changes (a resize, the content arriving)
    QPointer<FramePacer> m_pacer;
};
