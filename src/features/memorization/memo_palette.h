#pragma once

#include <QtGlobal>

// The memorisation screens' data colours.
namespace MemoPalette {
inline constexpr quint32 kRecord = 0xFF1B6B52;    // the record button at rest
inline constexpr quint32 kMemorized = 0xFF2E8B57; // a memorised surah's status
inline constexpr quint32 kOnConfirm = 0xFFFFFFFF; // the microphone on the test's start button
// The catalogue's accents.
inline constexpr quint32 kViolet = 0xFF5B2E9D;
inline constexpr quint32 kGold = 0xFFCDAD80;
inline constexpr quint32 kDeepGreen = 0xFF1B6B52;
inline constexpr quint32 kPink = 0xFFE91E63;
} // namespace MemoPalette
