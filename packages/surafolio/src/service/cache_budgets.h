#pragma once

#include <QtGlobal>

// Every cache of the mushaf is bounded by bytes, and the bounds are here.
namespace surafolio::CacheBudgets {
// Drawn pages: three full pages at 1920x1080, six at 1200x800.
inline constexpr qsizetype kPagePixmapBytes = 24 * 1024 * 1024;
// The page on screen and its neighbours are always kept, whatever their size.
inline constexpr int kPagePixmapMinPages = 3;
// Loaded page fonts with everything they hold (bytes, layers, outlines as
// read); the least recent fonts give up their outlines first.
inline constexpr qsizetype kPageFontBytes = 16 * 1024 * 1024;
// The pages around the one shown are kept even past the bound, so prewarming
// never drops what it has just loaded.
inline constexpr int kPageFontMinPages = 12;
// Memory the caches let go of goes back to the system once they have been
// quiet this long.
inline constexpr int kHeapReleaseIdleMs = 1500;
// Without the reader's input this long, every cache goes down to its floor:
// a reader who looks at one page for a while gets the memory back well
// within half a minute, and the next turn draws one page ahead again.
inline constexpr int kIdleReleaseMs = 20 * 1000;
// Glyphs drawn ahead as images.
inline constexpr qsizetype kGlyphImageBytes = 16 * 1024 * 1024;
// Surah headers drawn as images at the fitted page's size.
inline constexpr qsizetype kHeaderImageBytes = 2 * 1024 * 1024;
// Ayah numbers drawn as images at the fitted page's size (a few pages' worth).
inline constexpr qsizetype kMarkImageBytes = 1024 * 1024;
} // namespace surafolio::CacheBudgets
