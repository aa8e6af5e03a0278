#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The home dashboard's rules that depend on the clock and the language.
namespace DayOf {
// Calendar days between 1 January 2024 and the local date, counted toward
// zero before it (31 December 2023 is 0, 30 December 2023 is 1), so a clock
// change never skips or repeats a day.
int dayCount(const QDateTime &localNow);
int verseIndex(const QDateTime &localNow);
// None when there are no entries.
std::optional<int> hadithIndex(const QDateTime &localNow, int entries);

// The verse of the day as a reference into the mushaf text: the words
// firstWord..lastWord (1-based) of the ayah.
struct Verse {
    int surah;
    int ayah;
    int firstWord;
    int lastWord;
    const char *explanationAr;
    const char *explanationEn;
};
inline constexpr int kVerseCount = 5;
const Verse &verse(int index);
// The words of a verse in a text split by single spaces ("" when out of range).
QString verseWords(const QString &ayahText, const Verse &verse);

// "صباح الخير" / "Good morning" and so on by the local hour.
QString greeting(int hour, bool arabic);
QString streakText(int days, bool arabic);
// Arabic-Indic digits.
QString arabicDigits(qint64 n);
} // namespace DayOf
