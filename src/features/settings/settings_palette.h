#pragma once

#include <QtGlobal>

// The settings area's data colours: the swatches one picks from
// (SettingsScreen::highlightPalette, DesignScreen's palettes and swatches,
// defined with these) and the stats tiles' accents.
namespace SettingsPalette {
inline constexpr quint32 kViolet = 0xFF5B2E9D;
inline constexpr quint32 kFlame = 0xFFE8581C;
inline constexpr quint32 kGreen = 0xFF2E8B57;
inline constexpr quint32 kGold = 0xFFCDAD80;
inline constexpr quint32 kBlue = 0xFF3A7BD5;
inline constexpr quint32 kPurple = 0xFF8E44AD;
// The check mark and ring on a chosen swatch, whatever its colour.
inline constexpr quint32 kOnSwatch = 0xFFFFFFFF;
} // namespace SettingsPalette
