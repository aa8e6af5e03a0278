// The keyboard side of the kit: Return presses the focused control only,
// cards and rows are controls, content built again keeps the keyboard, and a
// field walks the list it filters.
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "widgets/action_button.h"
#include "widgets/card.h"
#include "widgets/filter_keys.h"
#include "widgets/focus_ring.h"
#include "widgets/key_press.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"
#include "widgets/layout_clear.h"
#include "widgets/modal_overlay.h"
#include "widgets/scroll_column.h"
#include "widgets/segmented_row.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {
class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        Kit::applyAppearance(AppTheme::light(), 1.0);
    }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }
    static void activate(QWidget &window) {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// Return and Enter press whichever button holds the focus, whatever its kind,
// and only that one: never a default button beside it, never one held down.
TEST_F(KeyboardTest, ReturnPressesTheFocusedButtonOnly) {
    struct Case {
        const char *name;
        std::function<QAbstractButton *()> make;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool autoRepeat;
        int presses;
    } const cases[] = {
        {"a plain button", [] { return new QPushButton("b"); }, Qt::Key_Return, {}, false, 1},
        {"the kit's button", [] { return new ActionButton("b"); }, Qt::Key_Return, {}, false, 1},
        {"Enter of the keypad", [] { return new ActionButton("b"); }, Qt::Key_Enter, Qt::KeypadModifier,
         false, 1},
        {"a tool button", [] { return new QToolButton; }, Qt::Key_Return, {}, false, 1},
        {"a chip", [] { return new Chip("c"); }, Qt::Key_Return, {}, false, 1},
        {"a switch", [] { return new QCheckBox("s"); }, Qt::Key_Return, {}, false, 1},
        {"held down: once", [] { return new QPushButton("b"); }, Qt::Key_Return, {}, true, 0},
        {"with Ctrl: not a press", [] { return new QPushButton("b"); }, Qt::Key_Return, Qt::ControlModifier,
         false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        auto *other = new QPushButton("default");
        other->setDefault(true);
        QAbstractButton *focused = c.make();
        focused->setFocusPolicy(Qt::StrongFocus);
        col->addWidget(other);
        col->addWidget(focused);
        activate(window);
        int presses = 0, otherPresses = 0;
        QObject::connect(focused, &QAbstractButton::clicked, [&] { ++presses; });
        QObject::connect(other, &QAbstractButton::clicked, [&] { ++otherPresses; });
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focused->hasFocus());
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QStringLiteral("\r"), c.autoRepeat);
        QApplication::sendEvent(focused, &press);
        EXPECT_EQ(presses, c.presses);
        EXPECT_EQ(otherPresses, 0);
    }
}

// An alert's two actions: Tab reaches the one not focused and Return takes it.
TEST_F(KeyboardTest, TabAndReturnTakeTheAlertActionReached) {
    for (const bool toCancel : {false, true}) {
        QWidget window;
        window.resize(600, 500);
        // Under the barrier: Tab never goes there while the alert is open.
        auto *behind = new QPushButton("behind", &window);
        activate(window);
        ModalOverlay *alert = makeAlert(&window, "Title", "Message", "No", "Yes");
        std::optional<bool> result;
        QObject::connect(alert, &Sheet::closed, [&](bool r) { result = r; });
        alert->exec();
        auto *cancel = alert->findChild<QPushButton *>("alertCancel");
        auto *confirm = alert->findChild<QPushButton *>("alertConfirm");
        QWidget *target = toCancel ? cancel : confirm;
        for (int i = 0; i < 6 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_NE(QApplication::focusWidget(), behind);
        }
        ASSERT_EQ(QApplication::focusWidget(), target);
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(alert->isAncestorOf(QApplication::focusWidget()));
        }
        for (int i = 0; i < 6 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), target);
        EXPECT_EQ(FocusRing::target(), target);
        QTest::keyClick(target, Qt::Key_Return);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, !toCancel);
    }
}

// A card or row made tappable is reached by Tab and pressed by Return,
// Enter, Space or a click; a click leaves the keyboard where it was.
TEST_F(KeyboardTest, ATappableWidgetIsAControl) {
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    auto *before = new QPushButton("before");
    auto *row = new QFrame;
    row->setMinimumSize(200, 40);
    auto *inside = new QLabel("a row", row);
    inside->move(5, 5);
    col->addWidget(before);
    col->addWidget(row);
    int taps = 0;
    KeyPress::makeTappable(row, [&] { ++taps; });
    activate(window);
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(row->hasFocus());
    EXPECT_EQ(FocusRing::target(), row);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(row, key);
    EXPECT_EQ(taps, 3);
    before->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(inside, Qt::LeftButton);
    EXPECT_EQ(taps, 4);
    EXPECT_TRUE(before->hasFocus());
}

// A scrolling page is no Tab stop (it showed no focus anywhere): Tab goes
// round its controls only, and scrolls to each.
TEST_F(KeyboardTest, TabGoesRoundAPagesControlsNotThePage) {
    const std::vector<std::pair<const char *, std::function<QWidget *(QWidget *, QVBoxLayout **)>>> pages{
        {"scroll column",
         [](QWidget *parent, QVBoxLayout **column) {
             auto *page = new ScrollColumn(parent);
             *column = page->column();
             return page;
         }},
        {"plain scroll",
         [](QWidget *parent, QVBoxLayout **column) {
             QScrollArea *scroll = Kit::plainScroll(parent);
             auto *body = new QWidget;
             *column = new QVBoxLayout(body);
             scroll->setWidget(body);
             return scroll;
         }},
        {"a feature's own scroll area",
         [](QWidget *parent, QVBoxLayout **column) {
             auto *scroll = new QScrollArea(parent);
             scroll->setWidgetResizable(true);
             auto *body = new QWidget;
             *column = new QVBoxLayout(body);
             scroll->setWidget(body);
             return scroll;
         }},
    };
    for (const auto &[name, make] : pages) {
        SCOPED_TRACE(name);
        QWidget window;
        auto *outer = new QVBoxLayout(&window);
        QVBoxLayout *column = nullptr;
        outer->addWidget(make(&window, &column));
        QList<QPushButton *> buttons;
        for (int i = 0; i < 3; ++i) {
            buttons.append(new QPushButton(QStringLiteral("button %1").arg(i)));
            buttons.last()->setMinimumHeight(200);
            column->addWidget(buttons.last());
        }
        window.resize(300, 300);
        activate(window);
        buttons.first()->setFocus(Qt::TabFocusReason);
        for (int i = 1; i <= 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            ASSERT_EQ(now, buttons.at(i % 3)) << i << " " << (now ? now->metaObject()->className() : "none");
            EXPECT_TRUE(now->visibleRegion().boundingRect().height() > 0) << i;
        }
    }
}

// A page of text alone (no control to Tab to) stays a Tab stop and shows
// the ring, so that the keys scroll it.
TEST_F(KeyboardTest, APageOfTextAloneIsATabStopWithTheRing) {
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *back = new QPushButton(QStringLiteral("back"));
    outer->addWidget(back);
    auto *page = new ScrollColumn(&window);
    auto *text = new QLabel(QStringLiteral("credits"));
    text->setMinimumHeight(2000);
    page->column()->addWidget(text);
    outer->addWidget(page);
    window.resize(300, 300);
    activate(window);
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Tab);
    QWidget *now = QApplication::focusWidget();
    ASSERT_TRUE(now && now != back && page->isAncestorOf(now));
    EXPECT_EQ(FocusRing::target(), now);
}

// Content built again after a press from the keyboard keeps the keyboard on
// the control of the same name, with its ring.
TEST_F(KeyboardTest, ContentBuiltAgainKeepsTheKeyboard) {
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    std::function<void()> rebuild = [&] {
        LayoutUtil::clear(col);
        for (const char *name : {"first", "second", "third"}) {
            auto *b = new QPushButton(name);
            b->setObjectName(name);
            QObject::connect(b, &QPushButton::clicked, &window, [&] { rebuild(); });
            col->addWidget(b);
        }
    };
    rebuild();
    activate(window);
    window.findChild<QPushButton *>("first")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "second");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "second" &&
                   QApplication::focusWidget()->isVisible();
        },
        3000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
        << " active " << (QApplication::activeWindow() == &window) << " found "
        << window.findChildren<QPushButton *>("second").size() << " visible "
        << window.findChild<QPushButton *>("second")->isVisible() << " has "
        << window.findChild<QPushButton *>("second")->hasFocus() << " wfocus "
        << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : "-");
    EXPECT_EQ(FocusRing::target(), QApplication::focusWidget());
}

// Content built again without the control that had the keyboard (the
// button that led to it is gone) keeps the keyboard in the content, not on a
// control elsewhere in the window.
TEST_F(KeyboardTest, ContentBuiltWithoutTheControlKeepsTheKeyboardInIt) {
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *elsewhere = new QPushButton("elsewhere", &window);
    elsewhere->setObjectName("elsewhere");
    row->addWidget(elsewhere);
    auto *content = new QWidget(&window);
    row->addWidget(content);
    auto *col = new QVBoxLayout(content);
    auto *gone = new QPushButton("gone");
    gone->setObjectName("gone");
    col->addWidget(gone);
    activate(window);
    gone->setFocus(Qt::TabFocusReason);
    LayoutUtil::clear(col);
    auto *fresh = new QPushButton("fresh");
    fresh->setObjectName("fresh");
    col->addWidget(fresh);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fresh->hasFocus(); }, 3000))
        << "the keyboard is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "nothing");
}

// A field over a column of rows: Down goes in, Up and Down walk the rows
// shown, Up on the first comes back, typing goes on in the field, Return in
// the field takes the first row shown.
TEST_F(KeyboardTest, AFieldWalksTheRowsItFilters) {
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    col->addWidget(field);
    QList<QWidget *> rows;
    QStringList taken;
    for (const char *name : {"alpha", "beta", "gamma", "delta"}) {
        auto *b = new QPushButton(name);
        b->setObjectName(name);
        QObject::connect(b, &QPushButton::clicked, [&taken, name] { taken << name; });
        col->addWidget(b);
        rows << b;
    }
    QObject::connect(field, &QLineEdit::textChanged, [&](const QString &t) {
        for (QWidget *r : rows)
            r->setVisible(r->objectName().contains(t));
    });
    FilterKeys::attach(
        field, [&] { return rows; }, [](QWidget *r) { static_cast<QPushButton *>(r)->click(); });
    activate(window);
    field->setFocus();
    QTest::keyClicks(field, "a");
    rows.at(1)->hide(); // "beta" filtered out by hand: the walk skips it
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows.at(0));
    EXPECT_EQ(FocusRing::target(), rows.at(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows.at(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(taken, QStringList{"gamma"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClicks(QApplication::focusWidget(), "lt");
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), "alt");
    field->clear();
    QTest::keyClicks(field, "de");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(taken, (QStringList{"gamma", "delta"}));
}

// The same over a list view: its activation is what taking a row means.
TEST_F(KeyboardTest, AFieldWalksTheListItFilters) {
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *list = new QListWidget;
    col->addWidget(field);
    col->addWidget(list);
    for (const char *name : {"one", "two", "three"})
        list->addItem(name);
    list->item(0)->setHidden(true);
    QStringList taken;
    QObject::connect(list, &QListWidget::itemActivated, [&](QListWidgetItem *i) { taken << i->text(); });
    FilterKeys::attach(field, list);
    activate(window);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(taken, QStringList{"two"});
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(taken, (QStringList{"two", "three"}));
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClicks(list, "x");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), "x");
}
} // namespace

// Tab into a segmented row lands on its chosen segment, in either language,
// and Tab on leaves the row; the arrows move the choice as the row is drawn
// (its first segment at the right in Arabic) and hold at its ends.
TEST_F(KeyboardTest, TabLandsOnTheChosenSegmentAndTheArrowsMoveTheChoice) {
    struct Case {
        const char *lang;
        int chosen;
        Qt::Key key;
        int after;
    } const cases[] = {
        {"en", 1, Qt::Key_Right, 2}, {"en", 2, Qt::Key_Left, 1},  {"en", 2, Qt::Key_Right, 2},
        {"ar", 1, Qt::Key_Left, 2},  {"ar", 2, Qt::Key_Right, 1}, {"ar", 0, Qt::Key_Right, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " chosen " + std::to_string(c.chosen));
        const bool arabic = QByteArray(c.lang) == "ar";
        l10n::setCurrentLocale(QLocale(QString::fromLatin1(c.lang)));
        QWidget window;
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        auto *column = new QVBoxLayout(&window);
        auto *before = new QPushButton("before", &window);
        auto *row = new SegmentedRow("s", {{"a"}, {"b"}, {"c"}}, c.chosen, &window);
        auto *after = new QPushButton("after", &window);
        column->addWidget(before);
        column->addWidget(row);
        column->addWidget(after);
        QList<int> picked;
        QObject::connect(row, &SegmentedRow::picked, row, [&picked](int i) { picked << i; });
        activate(window);
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), row->segment(c.chosen));
        EXPECT_EQ(FocusRing::target(), row->segment(c.chosen));

        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(QApplication::focusWidget(), row->segment(c.after));
        EXPECT_EQ(row->chosen(), c.after);
        EXPECT_TRUE(row->segment(c.after)->isChecked());
        EXPECT_EQ(picked, c.after == c.chosen ? QList<int>{} : QList<int>{c.after});

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), row->segment(c.after));
    }
}
