#pragma once

class QWidget;

// The mouse wheel scrolls the view under the pointer. A drop-down, slider,
// spin box or tab bar in that view changes by the wheel only once the user
// has engaged it: clicked it or given it the keyboard focus. Until then the
// wheel goes on to the scrolling view around it, so a sheet or settings page
// scrolls past its controls without changing them.
namespace WheelGuard {
// Installs the rule for the whole application (once; later calls do nothing).
void install();
// Whether the widget is a control the rule holds back.
bool isGuarded(const QWidget *widget);
} // namespace WheelGuard
