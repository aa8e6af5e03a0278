#include "features/onboarding/onboarding_screen.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The introduction pages are walked with the keyboard as well as the pointer:
// the arrows in the reading direction, Return for Next.
TEST(OnboardingKeys, ArrowsAndReturnTurnPagesInTheReadingDirection) {
    struct {
        const char *name;
        Qt::LayoutDirection direction;
        QList<Qt::Key> keys;
        int expected;
    } cases[] = {
        {"ltr: right goes forward", Qt::LeftToRight, {Qt::Key_Right}, 1},
        {"ltr: left goes back", Qt::LeftToRight, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}, 1},
        {"rtl: left goes forward", Qt::RightToLeft, {Qt::Key_Left}, 1},
        {"rtl: right on the first page stays", Qt::RightToLeft, {Qt::Key_Right}, 0},
        {"return is next", Qt::LeftToRight, {Qt::Key_Return, Qt::Key_Return}, 2},
        {"past the last page stays", Qt::LeftToRight, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingScreen screen;
        screen.setLayoutDirection(c.direction);
        screen.resize(600, 500);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        for (Qt::Key key : c.keys) {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &screen;
            QTest::keyClick(target, key);
            // Each key's page turn runs to its end before the next key.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.turning(); }, 20000));
        }
        EXPECT_EQ(screen.currentPage(), c.expected);
    }
}

TEST(OnboardingKeys, NextHasTheFocusAndReturnPressesTheFocusedButton) {
    OnboardingScreen screen;
    screen.resize(600, 500);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    screen.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.nextButton()->hasFocus(); }, 20000));
    int skips = 0;
    QObject::connect(screen.skipButton(), &QPushButton::clicked, [&] { ++skips; });
    screen.skipButton()->setFocus();
    QTest::keyClick(screen.skipButton(), Qt::Key_Return);
    EXPECT_EQ(skips, 1);
    EXPECT_EQ(screen.currentPage(), 0);
}
} // namespace
