#pragma once

class QWidget;

// How Tab moves inside a layer over the window (a sheet, a modal panel):
// the focus chain runs through the whole window, so Tab and Backtab go to
// the next of the layer's own Tab stops after the one holding the keyboard,
// going round, and never to the window behind.
namespace TabCycle {
// Moves the keyboard to the next (or previous) Tab stop inside scope; true
// always, so the move goes no further up.
bool moveWithin(QWidget *scope, bool next);
} // namespace TabCycle
