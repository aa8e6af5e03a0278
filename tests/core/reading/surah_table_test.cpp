#include "core/reading/surah_table.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(SurahTable, RowsAreNumberedInOrderAndSumToTheMushaf) {
    int total = 0;
    for (size_t i = 0; i < surahTable.size(); ++i) {
        EXPECT_EQ(surahTable[i].number, int(i) + 1);
        EXPECT_GT(surahTable[i].ayahCount, 0);
        EXPECT_FALSE(surahTable[i].arabicName.isEmpty());
        EXPECT_FALSE(surahTable[i].englishName.isEmpty());
        total += surahTable[i].ayahCount;
    }
    EXPECT_EQ(surahTable.size(), 114u);
    EXPECT_EQ(total, 6236);
}

TEST(SurahTable, KnownRows) {
    struct Row {
        int number;
        const char16_t *arabic;
        const char *english;
        int ayahs;
    };
    const Row rows[] = {
        {1, u"الفاتحة", "Al-Fatihah", 7},     {2, u"البقرة", "Al-Baqarah", 286}, {3, u"آل عمران", "Aal-E-Imran", 200},
        {9, u"التوبة", "At-Tawbah", 129},     {20, u"طه", "Taha", 135},          {26, u"الشعراء", "Ash-Shu'ara", 227},
        {34, u"سبأ", "Saba", 54},             {80, u"عبس", "Abasa", 42},         {82, u"الانفطار", "Al-Infitar", 19},
        {112, u"الإخلاص", "Al-Ikhlas", 4},   {114, u"الناس", "An-Nas", 6},
    };
    for (const Row &r : rows) {
        const SurahInfo &s = surahTable[r.number - 1];
        EXPECT_EQ(s.arabicName, QStringView(r.arabic)) << r.number;
        EXPECT_EQ(s.englishName.toString(), QString::fromLatin1(r.english)) << r.number;
        EXPECT_EQ(s.ayahCount, r.ayahs) << r.number;
    }
}
