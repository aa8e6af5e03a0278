#pragma once

#include <QImage>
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

    explicit SplashScreen(std::function<QWidget *()> next, QWidget *parent = nullptr);

    QVariantAnimation *controller() const { return _c; }
    bool navigated() const { return m_navigated; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    struct _Particle {
        double x, radius, phase, speed;
    };
    void onCompleted();
    void buildLayers();
    double value() const;

    std::function<QWidget *()> m_next;
    QVariantAnimation *_c;
    QList<_Particle> _particles;
    bool m_navigated = false;
    QImage m_background;
    QImage m_content;
};
