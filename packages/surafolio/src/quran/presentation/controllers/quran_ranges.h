#pragma once

// Mushaf ranges used by every clamp.
namespace QuranRanges {
constexpr int pageCount = 604;
constexpr int surahCount = 114;
constexpr int juzCount = 30;
constexpr int hizbCount = 60;
constexpr int ayahCount = 6236;
} // namespace QuranRanges
