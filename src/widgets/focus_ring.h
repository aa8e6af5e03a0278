#pragma once

#include "widgets/kit_style.h"

class QWidget;

// A ring around the control that holds the keyboard focus, shown only when
// the focus came by the keyboard (Tab, Backtab, a shortcut): the styled
// buttons draw no focus of their own, and a click should show none.
namespace FocusRing {
// The ring's colour.
inline constexpr Kit::Role kRole = Kit::Role::Primary;
// Follows the application's focus from now on (once; later calls do nothing).
void install();
// The control the ring is drawn around, or null when none is shown.
QWidget *target();
} // namespace FocusRing
