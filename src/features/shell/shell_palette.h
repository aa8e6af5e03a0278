#pragma once

#include <QColor>

// The home's tab pill: a card of its own above the flowing art, lighter
// than any surface in the light theme and a deep violet in the dark one.
namespace ShellPalette {
inline QColor pillNav(bool dark) {
    return dark ? QColor::fromRgba(0xFF241638) : QColor(Qt::white);
}
} // namespace ShellPalette
