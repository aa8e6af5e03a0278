#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class PreferenceStore;

namespace DesktopWindow {
inline constexpr auto kStateKey = "desktop_window_state";
inline constexpr auto kCloseHintKey = "tray_close_hint_shown";
inline constexpr auto kNoTrayNoticeKey = "no_tray_close_notice_shown";
inline constexpr int kDefaultWidth = 1200;
inline constexpr int kDefaultHeight = 800;
inline constexpr int kMinimumWidth = 900;
inline constexpr int kMinimumHeight = 640;
inline constexpr int kSaveDelayMs = 400;
QString title();
// Whether the tray already told the user that closing the window keeps the
// application running (told once).
bool closeHintShown(PreferenceStore *store = nullptr);
void setCloseHintShown(PreferenceStore *store = nullptr);
// Whether the window already told the user, on a desktop without a tray, that
// closing it ends the application (told once).
bool noTrayNoticeShown(PreferenceStore *store = nullptr);
void setNoTrayNoticeShown(PreferenceStore *store = nullptr);
} // namespace DesktopWindow

struct WindowPlacement {
    QSizeF size{DesktopWindow::kDefaultWidth, DesktopWindow::kDefaultHeight};
    std::optional<QPointF> position; // none: centred
    bool maximized = false;
};

// A stored window state read leniently: a broken size gives the defaults, a
// broken position keeps the size.
WindowPlacement decodeWindowState(const std::optional<QString> &json);
// The placement last saved under "desktop_window_state".
WindowPlacement storedWindowPlacement(PreferenceStore *store = nullptr);
// Bounds restored onto the screens there are now: kept when enough of the
// top edge shows on one of `available` to grab the window, else moved onto
// the nearest screen and fitted into it.
QRect placeOnScreens(const QRect &bounds, const QList<QRect> &available);

// The inner bounds of a window opened without a stored position: the wanted
// size, made smaller where the screen's available area cannot hold it with
// its frame, and centred in that area frame included.
QRect firstWindowBounds(const QSize &wanted, const QRect &available, const QMargins &frame);

// Inner bounds whose frame lies wholly inside `available`: made smaller where
// the area cannot hold the window with its frame, then moved only as far as
// the frame needs.
QRect fitFrameInside(const QRect &inner, const QRect &available, const QMargins &frame);

// {"w","h","x","y","max"} in this order.
QString encodeWindowState(const QRect &bounds, bool maximized);

// Saves the window's bounds and maximised state once it has been still for
// 400 ms.
class WindowStatePersister : public QObject {
    Q_OBJECT
  public:
    struct Snapshot {
        QRect bounds;
        bool maximized = false;
    };
    using Probe = std::function<std::optional<Snapshot>()>;

    explicit WindowStatePersister(Probe probe, PreferenceStore *store = nullptr, QObject *parent = nullptr);

    // A resize, move, maximise or unmaximise.
    void windowChanged();
    bool savePending() const { return m_timer.isActive(); }
    // Saves at once what a pending save would (tests, and nothing else).
    void flushPending();

  private:
    void save();

    Probe m_probe;
    PreferenceStore *m_store;
    QTimer m_timer;
};
