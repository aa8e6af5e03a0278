// The mouse wheel over controls in a scrolling page scrolls the page until
// the user engages a control.
#include "widgets/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

class WheelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WheelGuard::install();
        area.setWidgetResizable(true);
        auto *content = new QWidget;
        auto *col = new QVBoxLayout(content);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        combo->setCurrentIndex(1);
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(50);
        spin = new QSpinBox;
        spin->setValue(5);
        tabs = new QTabBar;
        tabs->addTab(QStringLiteral("one"));
        tabs->addTab(QStringLiteral("two"));
        tabs->addTab(QStringLiteral("three"));
        tabs->setCurrentIndex(1);
        plain = new QPushButton(QStringLiteral("elsewhere"));
        col->addWidget(plain);
        for (QWidget *w : {static_cast<QWidget *>(combo), static_cast<QWidget *>(slider),
                           static_cast<QWidget *>(spin), static_cast<QWidget *>(tabs)})
            col->addWidget(w);
        col->addSpacing(3000);
        area.setWidget(content);
        area.resize(400, 300);
        area.show();
        QApplication::setActiveWindow(&area);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    }

    static void wheel(QWidget *w, int notches) {
        const QPoint pos = w->rect().center();
        QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &e);
    }
    int valueOf(QWidget *w) const {
        if (w == combo)
            return combo->currentIndex();
        if (w == slider)
            return slider->value();
        if (w == spin)
            return spin->value();
        return tabs->currentIndex();
    }

    QScrollArea area;
    QComboBox *combo = nullptr;
    QSlider *slider = nullptr;
    QSpinBox *spin = nullptr;
    QTabBar *tabs = nullptr;
    QPushButton *plain = nullptr;
};

TEST_F(WheelTest, TheWheelScrollsPastControlsUntilOneIsEngaged) {
    for (QWidget *control : {static_cast<QWidget *>(combo), static_cast<QWidget *>(slider),
                             static_cast<QWidget *>(spin), static_cast<QWidget *>(tabs)}) {
        const char *name = control->metaObject()->className();
        plain->setFocus();
        area.verticalScrollBar()->setValue(0);
        const int before = valueOf(control);
        wheel(control, 1);
        EXPECT_EQ(valueOf(control), before) << name << " changed by a passing wheel";
        EXPECT_GT(area.verticalScrollBar()->value(), 0) << name << " kept the wheel from the page";
        EXPECT_FALSE(control->hasFocus()) << name << " took the focus from the wheel";

        // Focused by the keyboard, the control takes the wheel.
        control->setFocus(Qt::TabFocusReason);
        const int scrolled = area.verticalScrollBar()->value();
        wheel(control, 1);
        EXPECT_NE(valueOf(control), before) << name << " ignored the wheel while focused";
        EXPECT_EQ(area.verticalScrollBar()->value(), scrolled) << name;
    }
    // A control that takes no focus answers the wheel after a click on it.
    slider->setFocusPolicy(Qt::NoFocus);
    plain->setFocus();
    QTest::mouseClick(plain, Qt::LeftButton);
    const int before = slider->value();
    wheel(slider, 1);
    EXPECT_EQ(slider->value(), before);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(2, slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(2, slider->height() / 2));
    const int clicked = slider->value();
    wheel(slider, 1);
    EXPECT_NE(slider->value(), clicked);
}

} // namespace
