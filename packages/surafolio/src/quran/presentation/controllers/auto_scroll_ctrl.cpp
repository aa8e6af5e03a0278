#include "quran/presentation/controllers/auto_scroll_ctrl.h"

#include "preference_store.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcAutoScroll, "AutoScrollCtrl")

namespace surafolio {

namespace {

const QString kSpeedKey = QStringLiteral("AUTO_SCROLL_SPEED");
const QString kStopKey = QStringLiteral("AUTO_SCROLL_STOP_CONDITION");
const QString kCountKey = QStringLiteral("AUTO_SCROLL_PAGE_COUNT");

AutoScrollCtrl *gInstance = nullptr;

class TimerTicker : public FrameTicker {
  public:
    explicit TimerTicker(QObject *owner) : _timer(owner) {
        _timer.setInterval(16);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qreal ms = _clock.isValid() ? _clock.restart() : 16.0;
            if (_onFrame)
                _onFrame(ms);
        });
    }
    void start(std::function<void(qreal)> onFrame) override {
        _onFrame = std::move(onFrame);
        _clock.start();
        _timer.start();
    }
    void stop() override { _timer.stop(); }
    bool isRunning() const override { return _timer.isActive(); }

  private:
    QTimer _timer;
    QElapsedTimer _clock;
    std::function<void(qreal)> _onFrame;
};

} // namespace

std::unique_ptr<FrameTicker> makeTimerTicker(QObject *owner) {
    return std::make_unique<TimerTicker>(owner);
}

AutoScrollCtrl::AutoScrollCtrl(AutoScrollHost *host, PreferenceStore *box, QObject *parent)
    : SurafolioController(parent), _host(host), _box(box) {
    _tickerFactory = [this] { return makeTimerTicker(this); };
    _nextFrame = [this](std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); };
    if (_box) {
        _state.speed = std::clamp(_box->getDouble(kSpeedKey).value_or(1.5), kMinSpeed, kMaxSpeed);
        const qint64 stop = _box->getInt(kStopKey).value_or(3);
        _state.stopCondition =
            stop >= 0 && stop <= 3 ? AutoScrollStopCondition(stop) : AutoScrollStopCondition::manual;
        _state.pageCount = int(std::clamp<qint64>(_box->getInt(kCountKey).value_or(10), 1, 604));
    }
}

AutoScrollCtrl::~AutoScrollCtrl() {
    // A running auto-scroll stops on its page; the hand-scrolled list has told
    // its page already, and a closing view must not move the others again.
    if (_state.isActive && !_state.isManualScroll)
        stopAutoScroll();
    else
        _disposeTicker();
    if (gInstance == this)
        gInstance = nullptr;
}

AutoScrollCtrl *AutoScrollCtrl::instance() {
    if (!gInstance)
        qCWarning(lcAutoScroll) << "looked up before it was registered";
    return gInstance;
}

AutoScrollCtrl *AutoScrollCtrl::instanceOrNull() {
    return gInstance;
}

void AutoScrollCtrl::setInstance(AutoScrollCtrl *ctrl) {
    gInstance = ctrl;
}

int AutoScrollCtrl::targetPageFor(int page) const {
    switch (_state.stopCondition) {
    case AutoScrollStopCondition::nextHizb: {
        const auto q = _host ? _host->highestHizbQuarterOnPage(page) : std::nullopt;
        if (!q)
            return 604;
        const int n = ((*q - 1) / 4) * 4 + 5;
        if (n > 240)
            return 604;
        const int start = _host->hizbStartPage(n);
        return start < 1 ? 604 : start;
    }
    case AutoScrollStopCondition::nextJuz: {
        const int j = _host ? _host->juzOfPage(page) : 30;
        return j < 30 ? _host->juzStartPage(j + 1) : 604;
    }
    case AutoScrollStopCondition::pageCount:
        return std::clamp(page + _state.pageCount, 1, 604);
    case AutoScrollStopCondition::manual:
        break;
    }
    return 0;
}

void AutoScrollCtrl::startAutoScroll(int page) {
    page = std::clamp(page, 1, 604);
    _backToManual = _backToManual || (_state.isActive && _state.isManualScroll);
    _state.startPage = _state.currentPage = page;
    _state.isManualScroll = false;
    _state.isActive = true;
    _state.isPaused = false;
    if (_host)
        _host->setShowControl(false, false);
    _state.targetPage = targetPageFor(page);
    _changed();
    emit listReset();
    _nextFrame([this] {
        if (_state.isActive && !_state.isPaused && !_state.isManualScroll)
            _startTicker();
    });
}

void AutoScrollCtrl::_startTicker() {
    _disposeTicker();
    _ticker = _tickerFactory();
    _ticker->start([this](qreal ms) { tick(ms); });
}

void AutoScrollCtrl::_disposeTicker() {
    if (_ticker) {
        _ticker->stop();
        _ticker.reset();
    }
}

void AutoScrollCtrl::tick(qreal elapsedMs) {
    if (!_surface || !_surface->isAttached())
        return;
    const qreal o = _surface->offset();
    const qreal m = _surface->maxExtent();
    if (o >= m) {
        pauseAutoScroll();
        return;
    }
    std::optional<int> p = _surface->pageAtCenter();
    const qreal v = _surface->viewportHeight();
    if (!p && v > 0)
        p = _state.startPage + int(std::floor(o / v));
    if (p) {
        const int page = std::clamp(*p, 1, 604);
        if (page != _state.currentPage) {
            _state.currentPage = page;
            _changed();
        }
        if (_state.targetPage >= 1 && *p >= _state.targetPage) {
            pauseAutoScroll();
            return;
        }
    }
    const qreal step = _state.speed * kReferenceFps * std::max<qreal>(0, elapsedMs) / 1000.0;
    _surface->jumpTo(std::clamp(o + step, 0.0, m));
}

void AutoScrollCtrl::pauseAutoScroll() {
    if (!_state.isActive)
        return;
    _state.isPaused = true;
    if (_ticker)
        _ticker->stop();
    if (_host)
        _host->setShowControl(true, true);
    _changed();
}

void AutoScrollCtrl::resumeAutoScroll() {
    if (!_state.isActive)
        return;
    _state.isPaused = false;
    if (_host)
        _host->setShowControl(false, true);
    _state.targetPage = targetPageFor(_state.currentPage);
    _changed();
    _startTicker();
}

void AutoScrollCtrl::togglePause() {
    if (_state.isPaused)
        resumeAutoScroll();
    else
        pauseAutoScroll();
}

void AutoScrollCtrl::stopAutoScroll() {
    const int page = _state.currentPage;
    const bool wasActive = _state.isActive;
    if (std::exchange(_backToManual, false) && wasActive && !_state.isManualScroll) {
        if (_host)
            _host->setCurrentPageNumber(page);
        enableManualScroll(page);
        return;
    }
    _state.isActive = false;
    _state.isPaused = false;
    _disposeTicker();
    // The list reported each page it passed; the page views open where it stopped.
    if (wasActive && page >= 1 && _host) {
        _host->setCurrentPageNumber(page);
        QPointer<AutoScrollCtrl> self(this);
        _nextFrame([self, page] {
            if (self && self->_host)
                self->_host->jumpToPage(page - 1);
        });
    }
    if (wasActive)
        _changed();
}

void AutoScrollCtrl::updateSpeed(double speed) {
    if (!std::isfinite(speed))
        return;
    _state.speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
    _store();
    _changed();
}

void AutoScrollCtrl::_store() {
    if (!_box)
        return;
    _box->setDouble(kSpeedKey, _state.speed);
    _box->setInt(kStopKey, int(_state.stopCondition));
    _box->setInt(kCountKey, _state.pageCount);
}

void AutoScrollCtrl::enableManualScroll(int page) {
    _state.startPage = std::clamp(page, 1, 604);
    _state.currentPage = _state.startPage;
    _state.isManualScroll = true;
    _state.isPaused = false;
    _state.isActive = true;
    if (_host) {
        // The list is read at the reader's own text size: a stored size
        // dropped here would draw the page smaller than the settings say.
        _host->restoreScaleFactor();
        _host->setShowControl(false, false);
    }
    _disposeTicker();
    _changed();
    emit listReset();
}

void AutoScrollCtrl::onListScrolled() {
    if (!_state.isManualScroll || !_surface)
        return;
    const auto p = _surface->pageAtCenter();
    if (!p)
        return;
    const int page = std::clamp(*p, 1, 604);
    if (page != _state.currentPage) {
        _state.currentPage = page;
        if (_host)
            _host->setCurrentPageNumber(page);
        _changed();
    }
}

void AutoScrollCtrl::disableManualScroll() {
    if (!_state.isManualScroll && !_state.isActive)
        return;
    const bool wasManual = _state.isManualScroll;
    const int page = _state.currentPage;
    _state.isManualScroll = _state.isPaused = _state.isActive = false;
    _backToManual = false;
    _disposeTicker();
    if (_host)
        _host->restoreScaleFactor();
    if (wasManual && page >= 1 && _host)
        _host->setCurrentPageNumber(page);
    _changed();
}

void AutoScrollCtrl::jumpToPageInManualMode(int page) {
    if (!_state.isManualScroll)
        return;
    page = std::clamp(page, 1, 604);
    _state.startPage = _state.currentPage = page;
    // The list reports the page it is reset to, which settles it.
    if (_host)
        _host->setCurrentPageNumber(page);
    _changed();
    emit listReset();
    QPointer<AutoScrollCtrl> self(this);
    _nextFrame([self] {
        if (self && self->_surface && self->_surface->isAttached())
            self->_surface->jumpTo(0);
    });
}

void AutoScrollCtrl::attachSurface(ScrollSurface *surface) {
    _surface = surface;
}

} // namespace surafolio
