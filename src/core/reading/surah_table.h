#pragma once

#include <QString>
#include <QStringView>
#include <array>

// One surah as the application names and sizes it without the mushaf data.
struct SurahInfo {
    int number;
    QStringView arabicName; // without the word "سورة"
    QStringView englishName;
    int ayahCount;
};

// The 114 surahs in mushaf order: row n - 1 holds surah n. Ayah counts are
// the Kufan count of the Hafs mushaf.
extern const std::array<SurahInfo, 114> surahTable;
