#pragma once

#include "quran/presentation/controllers/controller_ports.h"
#include "quran/presentation/controllers/controller_registry.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class PreferenceStore;

namespace surafolio {

enum class AutoScrollStopCondition { nextHizb = 0, nextJuz = 1, pageCount = 2, manual = 3 };

// What auto-scroll needs from the mushaf controller and its lookups.
class AutoScrollHost {
  public:
    virtual ~AutoScrollHost() = default;
    // Highest hizb quarter among the ayahs of a page; nullopt when the page has none.
    virtual std::optional<int> highestHizbQuarterOnPage(int page) const = 0;
    virtual int hizbStartPage(int quarter) const = 0;
    virtual int juzOfPage(int page) const = 0;
    virtual int juzStartPage(int juz) const = 0;
    virtual void setShowControl(bool show, bool notify) = 0;
    virtual void setCurrentPageNumber(int page) = 0;
    virtual void jumpToPage(int index) = 0;
    virtual qreal scaleFactor() const = 0;
    virtual void setScaleFactor(qreal s) = 0;
    // The pages' own scale once the hand-scrolled list is left: the stored
    // preference, and at least 1.0.
    virtual void restoreScaleFactor() {
        if (scaleFactor() < 1.0)
            setScaleFactor(1.0);
    }
};

// The continuous list the controller moves (implemented by the list view).
class ScrollSurface {
  public:
    virtual ~ScrollSurface() = default;
    virtual bool isAttached() const = 0;
    virtual qreal offset() const = 0;
    virtual qreal maxExtent() const = 0;
    virtual qreal viewportHeight() const = 0;
    virtual void jumpTo(qreal offset) = 0;
    // The page whose item spans the viewport's centre line, if laid out.
    virtual std::optional<int> pageAtCenter() const = 0;
};

// A per-frame clock: calls back with the milliseconds since the last frame.
class FrameTicker {
  public:
    virtual ~FrameTicker() = default;
    virtual void start(std::function<void(qreal elapsedMs)> onFrame) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};
std::unique_ptr<FrameTicker> makeTimerTicker(QObject *owner);

struct AutoScrollState {
    bool isActive = false;
    bool isPaused = false;
    bool isManualScroll = false;
    double speed = 1.5;
    AutoScrollStopCondition stopCondition = AutoScrollStopCondition::manual;
    int pageCount = 10;
    int startPage = 1;
    int currentPage = 1;
    int targetPage = 0;
};

class AutoScrollCtrl : public SurafolioController, public AutoScrollPort {
    Q_OBJECT
  public:
    static constexpr double kMinSpeed = 0.05;
    static constexpr double kMaxSpeed = 5.0;
    // The speed value is in pixels per frame at the reference rate of 60 Hz;
    // each frame moves speed * 60 * elapsed seconds, whatever the real rate.
    static constexpr double kReferenceFps = 60.0;

    using TickerFactory = std::function<std::unique_ptr<FrameTicker>()>;
    using NextFrame = std::function<void(std::function<void()>)>;

    AutoScrollCtrl(AutoScrollHost *host, PreferenceStore *box, QObject *parent = nullptr);
    ~AutoScrollCtrl() override;

    // The registered controller (the facade registers it); nullptr before.
    static AutoScrollCtrl *instance();
    // The registered controller without the warning (views that merely check it).
    static AutoScrollCtrl *instanceOrNull();
    static void setInstance(AutoScrollCtrl *ctrl);

    const AutoScrollState &state() const { return _state; }

    void startAutoScroll(int page);
    void pauseAutoScroll();
    void resumeAutoScroll();
    void togglePause();
    void stopAutoScroll();
    void updateSpeed(double speed);
    void enableManualScroll(int page);
    void disableManualScroll();
    void jumpToPageInManualMode(int page) override;
    bool isActive() const override { return _state.isActive; }
    bool isManualScroll() const override { return _state.isManualScroll; }
    int targetPageFor(int page) const;

    // The list the controller drives; the list view attaches itself.
    void attachSurface(ScrollSurface *surface);
    ScrollSurface *surface() const { return _surface; }
    // Called by the list on every scroll.
    void onListScrolled();
    // One frame of auto-scroll (public so tests can step it).
    void tick(qreal elapsedMs);

    // Test seams: frame ticker and "after the next frame".
    void setTickerFactory(TickerFactory f) { _tickerFactory = std::move(f); }
    void setNextFrame(NextFrame f) { _nextFrame = std::move(f); }

  signals:
    void stateChanged();
    // The list should restart at the state's start page.
    void listReset();

  private:
    void _startTicker();
    void _disposeTicker();
    void _store();
    void _changed() { emit stateChanged(); }

    AutoScrollHost *_host;
    PreferenceStore *_box;
    AutoScrollState _state;
    ScrollSurface *_surface = nullptr;
    std::unique_ptr<FrameTicker> _ticker;
    TickerFactory _tickerFactory;
    NextFrame _nextFrame;
    // Auto-scroll started over the hand-scrolled list goes back to it when stopped.
    bool _backToManual = false;
};

} // namespace surafolio
