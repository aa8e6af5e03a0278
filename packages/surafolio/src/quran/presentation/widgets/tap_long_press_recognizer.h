#pragma once

#include <QPointF>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace surafolio {

class AutoScrollCtrl;

// A one-shot delay the recogniser can cancel; injectable so tests move time by hand.
class PressTimer {
  public:
    virtual ~PressTimer() = default;
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};
using PressTimerFactory = std::function<std::unique_ptr<PressTimer>()>;
PressTimerFactory qtPressTimers();

// The word gesture: a hold of 150 ms selects, a release after the hold opens
// the word sheet, a hold of 500 ms is the long press; every other release is
// a tap on the page.
class TapLongPressRecognizer {
  public:
    int holdDelay = 150;
    int longPressDelay = 500;
    std::function<void()> onHoldStart;
    std::function<void()> onHoldTap;
    std::function<void(QPointF globalPos)> onLongPressStart;
    std::function<void()> onPagePress;
    // Without onPagePress a tap toggles the mushaf's controls.
    std::function<void()> toggleControls;
    // Auto-scroll whose pause a page tap toggles; the registered one when null.
    AutoScrollCtrl *autoScroll = nullptr;

    explicit TapLongPressRecognizer(PressTimerFactory timers = qtPressTimers());
    ~TapLongPressRecognizer();

    void pointerDown(QPointF globalPos);
    void pointerUp();
    void cancel();
    void dispose();

    bool holdBegun() const { return _holdBegun; }
    bool longPressFired() const { return _longPressFired; }

  private:
    void _cancelTimers();

    std::unique_ptr<PressTimer> _hold, _long;
    std::optional<QPointF> _down;
    bool _holdBegun = false;
    bool _longPressFired = false;
};

} // namespace surafolio
