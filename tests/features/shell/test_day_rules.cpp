#include "features/shell/day_of.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
QDateTime local(int y, int m, int d, int h = 12, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

TEST(DayRules, VerseIndexByCalendarDay) {
    struct Case {
        QDateTime at;
        int index;
    };
    const Case cases[] = {
        {local(2024, 1, 1, 0, 0), 0},
        {local(2024, 1, 2), 1},
        {local(2024, 1, 3), 2},
        {local(2024, 1, 4), 3},
        {local(2024, 1, 5, 23, 59), 4},
        {local(2024, 1, 6), 0},
        // Before 2024 the count runs toward zero.
        {local(2023, 12, 31, 23, 0), 0},
        {local(2023, 12, 30, 1, 0), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DayOf::verseIndex(c.at), c.index) << c.at.toString().toStdString();
}

// Cairo moved its clocks on 26 April 2024 (00:00 -> 01:00) and on 31 October
// 2024 (24:00 -> 23:00): every hour of the days around each change belongs to
// its own calendar day, so no day is skipped or repeated.
TEST(DayRules, ClockChangesNeitherSkipNorRepeatADay) {
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Africa/Cairo"));
    for (const QDate &first : {QDate(2024, 4, 24), QDate(2024, 10, 29)}) {
        int previous = -1;
        for (int day = 0; day < 5; ++day) {
            const QDate date = first.addDays(day);
            for (int minute = 0; minute < 24 * 60; minute += 20) {
                const QDateTime at(date, QTime(minute / 60, minute % 60));
                if (!at.isValid())
                    continue; // the hour that does not exist in spring
                const int count = DayOf::dayCount(at);
                EXPECT_EQ(count, QDate(2024, 1, 1).daysTo(date)) << at.toString().toStdString();
                if (minute == 0 && previous >= 0)
                    EXPECT_EQ(count, previous + 1);
                previous = count;
            }
        }
    }
}

TEST(DayRules, HadithOfTheDayMovesOnePerDayAndWraps) {
    EXPECT_FALSE(DayOf::hadithIndex(local(2024, 3, 1), 0).has_value());
    EXPECT_EQ(DayOf::hadithIndex(local(2024, 1, 1), 42), 0);
    EXPECT_EQ(DayOf::hadithIndex(local(2024, 2, 11), 42), 41);
    EXPECT_EQ(DayOf::hadithIndex(local(2024, 2, 12), 42), 0);
}

TEST(DayRules, GreetingAndStreakTexts) {
    EXPECT_EQ(DayOf::greeting(11, false), "Good morning");
    EXPECT_EQ(DayOf::greeting(12, false), "Good afternoon");
    EXPECT_EQ(DayOf::greeting(17, true), QString("مساء الخير"));
    EXPECT_EQ(DayOf::greeting(18, false), "Good evening");
    EXPECT_EQ(DayOf::greeting(0, true), QString("صباح الخير"));
    const std::pair<int, const char *> words[] = {{0, "يوماً"}, {1, "يوم"},   {2, "يومين"},
                                                  {3, "أيام"}, {10, "أيام"}, {11, "يوماً"}};
    for (const auto &[n, word] : words)
        EXPECT_TRUE(DayOf::streakText(n, true).endsWith(QString::fromUtf8(word))) << n;
    EXPECT_EQ(DayOf::streakText(4, false), "4-day streak");
}

TEST(DayRules, VerseWordsComeFromTheAyahText) {
    const DayOf::Verse &v = DayOf::verse(1); // the last four words of its ayah
    EXPECT_EQ(DayOf::verseWords("a b c d e f g h i j k l m n o p q", v), "n o p q");
    EXPECT_EQ(DayOf::verseWords("too short", v), QString());
    EXPECT_EQ(DayOf::arabicDigits(152), QString("١٥٢"));
}
} // namespace
