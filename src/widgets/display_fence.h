#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Tells, without waiting, whether the display server has taken every
// request sent before arm(). On X11 it sends a round trip and polls for its
// answer; elsewhere nothing is ever pending.
class DisplayFence {
  public:
    DisplayFence() = default;
    ~DisplayFence();
    DisplayFence(const DisplayFence &) = delete;
    DisplayFence &operator=(const DisplayFence &) = delete;

    // After a frame has gone to the server.
    void arm();
    bool pending();

  private:
    unsigned int m_sequence = 0;
    bool m_armed = false;
};

// Paces a window's frames to the display server: a repaint asked for before
// the server has taken the last frame would stop the UI thread inside the
// paint until it has (a full window is megabytes to copy); it is held and
// made once the server has caught up, while events go on being handled.
class FramePacer : public QObject {
  public:
    explicit FramePacer(QWidget *window);
    ~FramePacer() override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    DisplayFence m_fence;
    bool m_held = false;
};
