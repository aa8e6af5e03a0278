#pragma once

// Counts and pages of the mushaf's ayahs, taken from the bundled Quran data
// (tools/content_hosts/ayah_pages.py writes them): what a downloaded tafsir
// is checked against and where its rows' pages come from.
namespace AyahTable {
namespace detail {
extern const unsigned short kAyahsInSurah[114];
extern const unsigned short kPageOfAyah[6236];
} // namespace detail

// Ayahs of a surah (1..114); 0 for any other number.
int ayahsInSurah(int surah);
// Running number 1..6236 of an ayah; 0 when it is not one.
int runningNumber(int surah, int ayah);
// Mushaf page 1..604 of an ayah; 0 when it is not one.
int pageOf(int surah, int ayah);
} // namespace AyahTable
