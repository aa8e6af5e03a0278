#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// The keyboard side of every control of the kit.
namespace KeyPress {
// Return and Enter press the focused button (any QAbstractButton: push,
// tool, chip, switch), as Space does: buttons outside a dialog ignore them
// by themselves, and a dialog would press its default button instead of the
// focused one. Only the focused control is ever pressed. Once; later calls
// do nothing.
void install();

// Makes a widget that reacts to a click (a card, a row) a control: reached
// by Tab, marked by the focus ring, pressed by a click, Return, Enter or
// Space (held down, once; with a modifier, not at all: the rule every
// tappable view keeps, KeyTapRule). A click leaves the keyboard where it
// was. The filter lives as long as the widget.
void makeTappable(QWidget *widget, std::function<void()> onTap);

// Gives the keyboard to a control once it shows: the control itself while
// it is there, else the control of that object name inside area (content
// built again meanwhile). It waits a few turns of the event loop for new
// content to show, and gives up when wanted() says no.
void focusWhenShown(QWidget *area, const QString &name, bool ring, QWidget *control = nullptr,
                    std::function<bool()> wanted = {});

// Links the Tab stops inside parts into one run of the window's Tab chain:
// the parts in the order given, each keeping its own order within. Null
// parts, and parts in another window than the first, are passed over.
void chainTabStops(const QList<QWidget *> &parts);

// A screen's keyboard home: where the keyboard goes when a sheet opened from
// inside the screen closes, in place of the control that opened it (a
// reader's page, which the keys turn). focusHome gives it the keyboard.
void setKeyboardHome(QWidget *screen, std::function<void()> focusHome);
// The nearest screen around w (w included) that has a keyboard home.
QWidget *keyboardHomeScreen(QWidget *w);
// Gives the keyboard to the home of that screen; false when it has none.
bool focusKeyboardHome(QWidget *screen);

// Keeps the keyboard on the same control while a container's content is
// built again: the focused control's object name is noted when made, and
// the control of that name in the new content takes the focus (with the
// ring when the old one showed it) once the new content is shown.
class KeepFocus {
  public:
    explicit KeepFocus(QWidget *container);
    ~KeepFocus();
    KeepFocus(const KeepFocus &) = delete;
    KeepFocus &operator=(const KeepFocus &) = delete;

  private:
    QPointer<QWidget> m_container;
    QString m_name;
    bool m_ring = false;
};
} // namespace KeyPress
