#include "tafsir/ayah_table.h"

namespace AyahTable {

int ayahsInSurah(int surah) {
    return surah >= 1 && surah <= 114 ? detail::kAyahsInSurah[surah - 1] : 0;
}

int runningNumber(int surah, int ayah) {
    if (ayah < 1 || ayah > ayahsInSurah(surah))
        return 0;
    int before = 0;
    for (int s = 1; s < surah; ++s)
        before += detail::kAyahsInSurah[s - 1];
    return before + ayah;
}

int pageOf(int surah, int ayah) {
    const int n = runningNumber(surah, ayah);
    return n > 0 ? detail::kPageOfAyah[n - 1] : 0;
}

} // namespace AyahTable
