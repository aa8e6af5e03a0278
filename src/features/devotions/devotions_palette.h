#pragma once

#include <QtGlobal>

// The devotions pages' data colours: the adhkar categories' icons and
// colours, the accents of single items and the catalogue's accents.
namespace DevotionsPalette {
struct Look {
    char16_t icon;
    quint32 color;
};
// The adhkar category's look, by its place in the table.
Look lookOf(int category);

inline constexpr quint32 kAmber = 0xFFE8A317;     // the streak's fire, the journal's hint
inline constexpr quint32 kSavedStar = 0xFFD4A017; // a saved hadith
inline constexpr quint32 kDialLight = 0xFF7B4BC0; // the counter dial's lit side
inline constexpr quint32 kOnDial = 0xFFFFFFFF;    // the count on the dial
inline constexpr quint32 kGreen = 0xFF2E8B57;
inline constexpr quint32 kViolet = 0xFF5B2E9D;
inline constexpr quint32 kDeepGreen = 0xFF1B6B52;
inline constexpr quint32 kIndigo = 0xFF6C5CE7;
} // namespace DevotionsPalette
