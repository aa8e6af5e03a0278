#pragma once

#include <QPointer>
#include <QSlider>
#include <QWidget>

class QScrollArea;

// "Design your app": primary and accent colours, ready palettes and the
// interface's font scale, stored in AppSettings; the root view restyles the
// whole interface at once. Built again on every settings change.
class DesignScreen : public QWidget {
    Q_OBJECT
  public:
    explicit DesignScreen(QWidget *parent = nullptr);

    struct Palette {
        const char *ar, *en;
        quint32 primary, accent;
    };
    static const QList<Palette> &palettes();
    static const QList<quint32> &primarySwatches();
    static const QList<quint32> &accentSwatches();
    // "85%" .. "130%"
    static QString scaleText(double scale);

  private:
    void scheduleRebuild();
    void rebuild();

    QScrollArea *m_scroll;
    QWidget *m_resetSlot;
    bool m_pending = false;
    QPointer<QSlider> m_slider;
};
