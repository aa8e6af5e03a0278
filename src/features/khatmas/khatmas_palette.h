#pragma once

#include <QtGlobal>

// The accents the group khatma and the circles carry in the menus.
namespace KhatmasPalette {
inline constexpr quint32 kGroupKhatma = 0xFF1B6B52;
inline constexpr quint32 kCircles = 0xFF5B2E9D;
} // namespace KhatmasPalette
