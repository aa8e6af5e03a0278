// Every view that reacts to a click is pressed by key the one way: Return,
// Enter or Space press it once however long the key is held, and a key with
// a modifier is left to the view's parents.
#include "core/groups/group_khatma_service.h"
#include "core/l10n/l10n.h"
#include "core/widgets/key_tap.h"
#include "features/devotions/tasbeeh_screen.h"
#include "features/khatmas/group_khatma_screens.h"
#include "features/shell/nav_item.h"
#include "widgets/card.h"
#include "widgets/key_press.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Notes the keys that came up to it from a child.
class KeysSeen : public QWidget {
  public:
    int seen = 0;

  protected:
    void keyPressEvent(QKeyEvent *e) override {
        ++seen;
        e->accept();
    }
};

struct View {
    const char *name;
    // Makes the view inside parent; taps counts its presses.
    std::function<QWidget *(QWidget *parent, int *taps)> make;
};

struct Keys {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int repeats; // auto-repeated presses after the first
    int taps;
    bool passedOn; // the parent sees the key
};

void press(QWidget *w, const Keys &k) {
    const QString text = k.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    for (int i = 0; i <= k.repeats; ++i) {
        QKeyEvent e(QEvent::KeyPress, k.key, k.mods, text, i > 0);
        QApplication::sendEvent(w, &e);
    }
    QKeyEvent up(QEvent::KeyRelease, k.key, k.mods, text);
    QApplication::sendEvent(w, &up);
}

TEST(KeyTap, EveryTappableViewIsPressedByTheOneRule) {
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    const View views[] = {
        {"the kit's tappable row",
         [](QWidget *parent, int *taps) {
             auto *w = new QWidget(parent);
             KeyPress::makeTappable(w, [taps] { ++*taps; });
             return w;
         }},
        {"the kit's card",
         [](QWidget *parent, int *taps) {
             auto *c = new Card(parent);
             c->setTappable(true);
             QObject::connect(c, &Card::clicked, [taps] { ++*taps; });
             return c;
         }},
        {"the display package's view",
         [](QWidget *parent, int *taps) {
             auto *w = new QWidget(parent);
             surafolio::installKeyTap(w, [taps] { ++*taps; });
             return w;
         }},
        {"a sidebar or tab bar item",
         [](QWidget *parent, int *taps) {
             auto *n = new NavItem(u'x', parent);
             QObject::connect(n, &NavItem::clicked, [taps] { ++*taps; });
             return n;
         }},
        {"the tasbeeh dial",
         [](QWidget *parent, int *taps) {
             auto *d = new TasbeehDial(parent);
             QObject::connect(d, &TasbeehDial::tapped, [taps] { ++*taps; });
             return d;
         }},
        {"a juz of a collective khatma",
         [](QWidget *parent, int *taps) {
             auto *j = new JuzCell(GroupKhatmaPart{3, false, false, false}, parent);
             QObject::connect(j, &JuzCell::tapped, [taps] { ++*taps; });
             return j;
         }},
    };
    const Keys keys[] = {
        {"Return", Qt::Key_Return, {}, 0, 1, false},
        {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, 1, false},
        {"Space", Qt::Key_Space, {}, 0, 1, false},
        {"Return held down", Qt::Key_Return, {}, 5, 1, false},
        {"Space held down", Qt::Key_Space, {}, 5, 1, false},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0, 0, true},
        {"Alt+Enter", Qt::Key_Enter, Qt::AltModifier, 0, 0, true},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, 0, 0, true},
    };
    for (const View &v : views)
        for (const Keys &k : keys) {
            KeysSeen parent;
            int taps = 0;
            QWidget *w = v.make(&parent, &taps);
            EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << v.name << " is a Tab stop";
            press(w, k);
            EXPECT_EQ(taps, k.taps) << v.name << ", " << k.name;
            EXPECT_EQ(parent.seen > 0, k.passedOn) << v.name << ", " << k.name << " passed on";
        }
    l10n::setCurrentLocale(std::nullopt);
}
} // namespace
