#pragma once

#include <QtGlobal>

// The accents the prayer tools carry in the menus (catalogue), on the home
// tiles and in the worship tracker.
namespace PrayerPalette {
inline constexpr quint32 kPrayerTimes = 0xFF3A7BD5;
inline constexpr quint32 kQiblaCatalogue = 0xFFB8860B;
inline constexpr quint32 kQiblaTile = 0xFF8E44AD;
inline constexpr quint32 kHijri = 0xFF6C5CE7;
inline constexpr quint32 kFasting = 0xFF3A7BD5;
inline constexpr quint32 kZakat = 0xFF2E8B57;
inline constexpr quint32 kMosques = 0xFF8E44AD;
} // namespace PrayerPalette
