#pragma once

#include <functional>

class QKeyEvent;
class QWidget;

// How a view that reacts to a click is pressed by key: Return, Enter (also
// the keypad's) or Space, with no modifier. Held down, it presses once; with
// a modifier (Ctrl+Return, Shift+Space) the key is left to whatever else
// takes it.
namespace KeyTapRule {
// One of the press keys, with no modifier (auto-repeated or not).
bool isPress(const QKeyEvent *e);
// Makes widget a Tab stop pressed by those keys: tap runs on the first press
// of a key, never on its repeats. The rule lives as long as the widget.
void install(QWidget *widget, std::function<void()> tap);
} // namespace KeyTapRule
