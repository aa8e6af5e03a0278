#pragma once

#include <QList>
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

// The numbers of the surahs a typed query finds, in table order: the query
// trimmed; all for an empty one; else a surah whose number is the query read
// as ASCII digits, whose Arabic name contains it as typed, or whose English
// name contains it in any case.
QList<int> surahsMatching(const QString &query);
