#include "core/ui/reading_bg.h"
#include "core/ui/responsive.h"
#include "core/ui/screen_awake.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

namespace {
TEST(Responsive, Breakpoints) {
    struct {
        double width;
        ScreenClass cls;
    } cases[] = {{0, ScreenClass::Phone},
                 {719.9, ScreenClass::Phone},
                 {720, ScreenClass::Tablet},
                 {1099, ScreenClass::Tablet},
                 {1100, ScreenClass::Desktop},
                 {4000, ScreenClass::Desktop},
                 {std::numeric_limits<double>::quiet_NaN(), ScreenClass::Desktop}};
    for (const auto &c : cases) {
        EXPECT_EQ(screenClass(c.width), c.cls) << c.width;
        EXPECT_EQ(isWide(c.width), c.cls == ScreenClass::Desktop) << c.width;
    }
}

TEST(Responsive, GridColumns) {
    struct {
        double width, cell;
        int max, expected;
    } cases[] = {{500, 220, 4, 2},  {2000, 220, 4, 4}, {100, 220, 4, 2}, {700, 220, 4, 3},
                 {1500, 300, 5, 5}, {1499, 300, 5, 4}, {0, 300, 5, 2},   {2000, 0, 4, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(gridColumnsFor(c.width, c.cell, c.max), c.expected) << c.width << " " << c.cell;
}

TEST(ReadingBackgrounds, ByIndexClamps) {
    EXPECT_EQ(ReadingBg::byIndex(9).labelEn, QStringLiteral("Night"));
    EXPECT_TRUE(ReadingBg::byIndex(9).isDark);
    EXPECT_EQ(ReadingBg::byIndex(-1).labelEn, QStringLiteral("Cream"));
    EXPECT_EQ(ReadingBg::byIndex(1).background.rgba(), 0xFFF4ECD8u);
    EXPECT_EQ(ReadingBg::byIndex(1).foreground.rgba(), 0xFF4B3826u);
    EXPECT_EQ(ReadingBg::byIndex(2).labelAr, QStringLiteral("أبيض"));
}

// One paper per theme: the user's choice, else night under the dark theme
// and cream under the light one.
TEST(ReadingBackgrounds, TheChoiceElseTheThemesOwn) {
    struct {
        int index;
        bool chosen, dark;
        int expected;
    } cases[] = {{0, false, false, 0}, {0, false, true, 3}, {2, false, true, 3}, {0, true, true, 0},
                 {1, true, true, 1},   {3, true, false, 3}, {9, true, false, 3}};
    for (const auto &c : cases) {
        EXPECT_EQ(ReadingBg::indexFor(c.index, c.chosen, c.dark), c.expected)
            << c.index << " chosen " << c.chosen << " dark " << c.dark;
        EXPECT_EQ(&ReadingBg::forTheme(c.index, c.chosen, c.dark), &ReadingBg::byIndex(c.expected));
    }
}

class ScreenAwakeTest : public ::testing::Test {
  protected:
    void SetUp() override { saved = ScreenAwake::apply; }
    void TearDown() override {
        settle();
        // The test's hook captured its locals: switch it off before cleaning up.
        ScreenAwake::apply = [](bool) -> QCoro::Task<> { co_return; };
        ScreenAwake::release("a");
        ScreenAwake::release("b");
        settle();
        ScreenAwake::apply = saved;
    }
    static void settle() {
        while (ScreenAwake::busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::function<QCoro::Task<>(bool)> saved;
};

TEST_F(ScreenAwakeTest, OwnersDecideAndSwitchesArriveInOrder) {
    QList<bool> seen;
    // A slow platform: each switch takes a moment, so later calls queue up.
    ScreenAwake::apply = [&](bool on) -> QCoro::Task<> {
        QTimer t;
        t.start(2);
        co_await t;
        seen << on;
    };
    ScreenAwake::acquire("a");
    ScreenAwake::acquire("b");
    ScreenAwake::release("a");
    EXPECT_TRUE(ScreenAwake::isHeld());
    ScreenAwake::release("b");
    ScreenAwake::release("missing");
    settle();
    EXPECT_EQ(seen, (QList<bool>{true, true, true, false, false}));
    EXPECT_FALSE(ScreenAwake::isHeld());
}

TEST_F(ScreenAwakeTest, AFailingSwitchDoesNotBlockTheNext) {
    QList<bool> seen;
    int calls = 0;
    ScreenAwake::apply = [&](bool on) -> QCoro::Task<> {
        if (++calls == 1)
            throw std::runtime_error("platform said no");
        seen << on;
        co_return;
    };
    ScreenAwake::acquire("a");
    ScreenAwake::release("a");
    ScreenAwake::_apply();
    settle();
    EXPECT_EQ(seen, (QList<bool>{false, false}));
}

TEST_F(ScreenAwakeTest, PlatformToggleWithoutAServiceGoesOn) {
    // No session bus in the test environment: the toggle logs once and completes.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    ScreenAwake::apply = &ScreenAwake::platformToggle;
    ScreenAwake::acquire("a");
    ScreenAwake::release("a");
    settle();
    SUCCEED();
}
} // namespace
