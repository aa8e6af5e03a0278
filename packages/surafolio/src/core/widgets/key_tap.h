#pragma once

#include <functional>

class QWidget;

namespace surafolio {

// Makes a view that reacts to a click a control for the keyboard too:
// reached by Tab (a click leaves the keyboard where it was) and pressed by
// Return, Enter or Space, as the click presses it; held down, once; with a
// modifier, not at all.
void installKeyTap(QWidget *widget, std::function<void()> tap);

} // namespace surafolio
