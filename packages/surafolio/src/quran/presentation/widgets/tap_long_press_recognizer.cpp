#include "quran/presentation/widgets/tap_long_press_recognizer.h"

#include "quran/presentation/controllers/auto_scroll_ctrl.h"

#include <QTimer>

namespace surafolio {

namespace {
class QtPressTimer : public PressTimer {
  public:
    QtPressTimer() {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            if (_fire)
                _fire();
        });
    }
    void start(int ms, std::function<void()> fire) override {
        _fire = std::move(fire);
        _timer.start(ms);
    }
    void cancel() override { _timer.stop(); }

  private:
    QTimer _timer;
    std::function<void()> _fire;
};
} // namespace

PressTimerFactory qtPressTimers() {
    return [] { return std::make_unique<QtPressTimer>(); };
}

TapLongPressRecognizer::TapLongPressRecognizer(PressTimerFactory timers) : _hold(timers()), _long(timers()) {}

TapLongPressRecognizer::~TapLongPressRecognizer() { dispose(); }

void TapLongPressRecognizer::_cancelTimers() {
    if (_hold)
        _hold->cancel();
    if (_long)
        _long->cancel();
}

void TapLongPressRecognizer::pointerDown(QPointF globalPos) {
    _down = globalPos;
    _holdBegun = _longPressFired = false;
    _cancelTimers();
    _hold->start(holdDelay, [this] {
        _holdBegun = true;
        if (onHoldStart)
            onHoldStart();
    });
    _long->start(longPressDelay, [this] {
        _longPressFired = true;
        if (_down && onLongPressStart)
            onLongPressStart(*_down);
    });
}

void TapLongPressRecognizer::pointerUp() {
    _cancelTimers();
    const bool wasLong = _longPressFired;
    if (_holdBegun && !_longPressFired && onHoldTap)
        onHoldTap();
    _down.reset();
    _holdBegun = _longPressFired = false;
    if (wasLong)
        return;
    AutoScrollCtrl *scroll = autoScroll ? autoScroll : AutoScrollCtrl::instanceOrNull();
    if (scroll && scroll->state().isActive && !scroll->state().isManualScroll) {
        scroll->togglePause();
        return;
    }
    if (onPagePress)
        onPagePress();
    else if (toggleControls)
        toggleControls();
}

void TapLongPressRecognizer::cancel() {
    _cancelTimers();
    _down.reset();
    _holdBegun = _longPressFired = false;
}

void TapLongPressRecognizer::dispose() { cancel(); }

} // namespace surafolio
