#include "tests/packages/surafolio_views/views_fakes.h"

#include "preference_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace surafolio;
using namespace surafolio::testing;

namespace {

struct Recorder {
    QStringList events;
    void wire(TapLongPressRecognizer &r, bool withPagePress) {
        r.onHoldStart = [this] { events << "hold"; };
        r.onHoldTap = [this] { events << "holdTap"; };
        r.onLongPressStart = [this](QPointF p) { events << QStringLiteral("long@%1").arg(p.x()); };
        if (withPagePress)
            r.onPagePress = [this] { events << "page"; };
        r.toggleControls = [this] { events << "toggle"; };
    }
};

} // namespace

TEST(TapLongPress, TimingsDecideWhatAReleaseMeans) {
    struct Case {
        const char *name;
        qint64 heldMs;
        bool pagePress;
        QStringList expected;
    } cases[] = {
        {"quick tap goes to the page", 100, true, {"page"}},
        {"quick tap without a host toggles the controls", 100, false, {"toggle"}},
        {"just before the hold", 149, true, {"page"}},
        {"hold then release opens the word, then the page tap", 150, true, {"hold", "holdTap", "page"}},
        {"release just before the long press", 499, false, {"hold", "holdTap", "toggle"}},
        {"long press swallows the release", 500, true, {"hold", "long@7"}},
        {"long press held longer", 2000, true, {"hold", "long@7"}},
    };
    for (const auto &c : cases) {
        ManualClock clock;
        AutoScrollCtrl none(nullptr, nullptr);
        TapLongPressRecognizer r(clock.factory());
        r.autoScroll = &none;
        Recorder rec;
        rec.wire(r, c.pagePress);
        r.pointerDown({7, 3});
        clock.advance(c.heldMs);
        r.pointerUp();
        clock.advance(1000); // nothing fires after the release
        EXPECT_EQ(rec.events, c.expected) << c.name;
    }
}

TEST(TapLongPress, CancelAndRepressResetTheState) {
    ManualClock clock;
    AutoScrollCtrl none(nullptr, nullptr);
    TapLongPressRecognizer r(clock.factory());
    r.autoScroll = &none;
    Recorder rec;
    rec.wire(r, true);
    r.pointerDown({1, 1});
    clock.advance(300);
    r.cancel();
    clock.advance(1000);
    EXPECT_EQ(rec.events, QStringList{"hold"});
    EXPECT_FALSE(r.holdBegun());
    // A new press restarts both delays from zero.
    r.pointerDown({2, 2});
    clock.advance(400);
    r.pointerUp();
    EXPECT_EQ(rec.events, (QStringList{"hold", "hold", "holdTap", "page"}));
}

TEST(TapLongPress, PageTapTogglesRunningAutoScrollInsteadOfThePage) {
    ManualClock clock;
    FakeHost host;
    AutoScrollCtrl scroll(&host, nullptr);
    scroll.setNextFrame([](std::function<void()>) {});
    TapLongPressRecognizer r(clock.factory());
    r.autoScroll = &scroll;
    Recorder rec;
    rec.wire(r, true);
    scroll.startAutoScroll(5);
    r.pointerDown({0, 0});
    r.pointerUp();
    EXPECT_TRUE(scroll.state().isPaused);
    EXPECT_TRUE(rec.events.isEmpty());
    scroll.enableManualScroll(5); // the hand-scrolled list lets taps through
    r.pointerDown({0, 0});
    r.pointerUp();
    EXPECT_EQ(rec.events, QStringList{"page"});
}

class AutoScrollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        box = std::make_unique<PreferenceStore>(dir.filePath("box.sqlite"));
    }
    std::unique_ptr<AutoScrollCtrl> make() {
        auto c = std::make_unique<AutoScrollCtrl>(&host, box.get());
        c->setNextFrame([this](std::function<void()> f) { frames.push_back(std::move(f)); });
        c->setTickerFactory([this] {
            auto t = std::make_unique<FakeTicker>();
            ticker = t.get();
            return t;
        });
        c->attachSurface(&surface);
        return c;
    }
    void runFrames() {
        auto pending = std::move(frames);
        frames.clear();
        for (auto &f : pending)
            f();
    }
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> box;
    FakeHost host;
    FakeSurface surface;
    FakeTicker *ticker = nullptr;
    QVector<std::function<void()>> frames;
};

TEST_F(AutoScrollTest, StoredSettingsAreClampedOnLoadAndOnUpdate) {
    box->setDouble("AUTO_SCROLL_SPEED", 7.5);
    box->setInt("AUTO_SCROLL_STOP_CONDITION", 4);
    box->setInt("AUTO_SCROLL_PAGE_COUNT", 900);
    auto c = make();
    EXPECT_DOUBLE_EQ(c->state().speed, 5.0);
    EXPECT_EQ(c->state().stopCondition, AutoScrollStopCondition::manual);
    EXPECT_EQ(c->state().pageCount, 604);
    for (auto [in, out] : {std::pair{0.01, 0.05}, {9.0, 5.0}, {2.5, 2.5}}) {
        c->updateSpeed(in);
        EXPECT_DOUBLE_EQ(box->getDouble("AUTO_SCROLL_SPEED").value_or(-1), out);
    }
    EXPECT_EQ(box->getInt("AUTO_SCROLL_STOP_CONDITION"), 3);
    EXPECT_EQ(box->getInt("AUTO_SCROLL_PAGE_COUNT"), 604);
}

TEST_F(AutoScrollTest, TargetPagesByStopCondition) {
    host.highestQuarter = {{3, 4}, {590, 240}};
    host.quarterStart = {{5, 11}};
    struct Case {
        AutoScrollStopCondition cond;
        int count, page, target;
    } cases[] = {
        {AutoScrollStopCondition::nextHizb, 10, 3, 11},    // quarter 4 -> first quarter of hizb 2
        {AutoScrollStopCondition::nextHizb, 10, 590, 604}, // beyond quarter 240
        {AutoScrollStopCondition::nextHizb, 10, 7, 604},   // a page without ayahs
        {AutoScrollStopCondition::nextJuz, 10, 1, 22},      {AutoScrollStopCondition::nextJuz, 10, 600, 604},
        {AutoScrollStopCondition::pageCount, 10, 600, 604}, {AutoScrollStopCondition::pageCount, 10, 5, 15},
        {AutoScrollStopCondition::manual, 10, 5, 0},
    };
    for (const auto &c : cases) {
        box->setInt("AUTO_SCROLL_STOP_CONDITION", int(c.cond));
        box->setInt("AUTO_SCROLL_PAGE_COUNT", c.count);
        EXPECT_EQ(make()->targetPageFor(c.page), c.target) << int(c.cond) << " p" << c.page;
    }
}

TEST_F(AutoScrollTest, SpeedFollowsElapsedTimeNotFrameCount) {
    auto c = make();
    c->updateSpeed(2.0);
    c->startAutoScroll(1);
    runFrames();
    ASSERT_TRUE(ticker && ticker->running);
    // One second at 60 Hz and one second at 144 Hz move the list equally.
    for (int i = 0; i < 60; ++i)
        ticker->frame(1000.0 / 60);
    const qreal at60 = surface.pos;
    surface.pos = 0;
    for (int i = 0; i < 144; ++i)
        ticker->frame(1000.0 / 144);
    EXPECT_NEAR(surface.pos, at60, 0.01);
    EXPECT_NEAR(at60, 2.0 * 60, 0.01);
}

TEST_F(AutoScrollTest, PausesAtTheTargetAndAtTheEnd) {
    box->setInt("AUTO_SCROLL_STOP_CONDITION", int(AutoScrollStopCondition::pageCount));
    box->setInt("AUTO_SCROLL_PAGE_COUNT", 10);
    auto c = make();
    surface.startPage = 5;
    c->startAutoScroll(5);
    EXPECT_FALSE(host.showControl);
    runFrames();
    EXPECT_EQ(c->state().targetPage, 15);
    surface.pos = 9.6 * surface.pageHeight; // page 15 reaches the centre line
    ticker->frame(16);
    EXPECT_TRUE(c->state().isPaused);
    EXPECT_FALSE(ticker->running);
    EXPECT_TRUE(host.showControl);
    EXPECT_EQ(c->state().currentPage, 15);

    box->setInt("AUTO_SCROLL_STOP_CONDITION", int(AutoScrollStopCondition::manual));
    auto m = make();
    m->startAutoScroll(5);
    runFrames();
    surface.pos = surface.maxExtent();
    ticker->frame(16);
    EXPECT_TRUE(m->state().isPaused);
}

TEST_F(AutoScrollTest, StopMovesThePageViewOnlyWhenItWasRunning) {
    auto c = make();
    c->stopAutoScroll();
    runFrames();
    EXPECT_EQ(host.current, 0);
    EXPECT_EQ(host.jumpedIndex, -1);

    c->startAutoScroll(20);
    runFrames();
    surface.startPage = 20;
    surface.pos = 2 * surface.pageHeight;
    ticker->frame(16);
    c->stopAutoScroll();
    EXPECT_EQ(host.current, 22);
    EXPECT_EQ(host.jumpedIndex, -1); // only after the next frame
    runFrames();
    EXPECT_EQ(host.jumpedIndex, 21);
    EXPECT_FALSE(c->state().isActive);
}

TEST_F(AutoScrollTest, HandScrolledListFollowsTheCentreAndClearsOnDisable) {
    auto c = make();
    c->enableManualScroll(0);
    EXPECT_EQ(c->state().startPage, 1);
    EXPECT_TRUE(c->state().isManualScroll);
    surface.pos = 3 * surface.pageHeight;
    c->onListScrolled();
    EXPECT_EQ(host.current, 4);
    host.scale = 0.6;
    c->disableManualScroll();
    EXPECT_FALSE(c->state().isManualScroll);
    EXPECT_FALSE(c->state().isActive);
    EXPECT_DOUBLE_EQ(host.scale, 1.0);
    EXPECT_EQ(host.current, 4);

    c->jumpToPageInManualMode(50); // not hand-scrolled: nothing
    EXPECT_EQ(c->state().startPage, 1);
}

TEST_F(AutoScrollTest, AutoScrollOverTheHandScrolledListReturnsToItWhenStopped) {
    auto c = make();
    c->enableManualScroll(40);
    c->startAutoScroll(40);
    runFrames();
    EXPECT_FALSE(c->state().isManualScroll);
    c->stopAutoScroll();
    EXPECT_TRUE(c->state().isActive);
    EXPECT_TRUE(c->state().isManualScroll);
    EXPECT_EQ(c->state().startPage, 40);
    // Started over the paged view, a stop ends it.
    c->disableManualScroll();
    c->startAutoScroll(40);
    runFrames();
    c->stopAutoScroll();
    EXPECT_FALSE(c->state().isActive);
    EXPECT_FALSE(c->state().isManualScroll);
}
