#include "core/reading/reading_progress.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
class ReadingProgressTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    QDateTime now{QDate(2026, 3, 7), QTime(10, 0), QTimeZone("Europe/Berlin")};
    ReadingProgress progress{&prefs, [this] { return now; }};

    QStringList storedPages() {
        return prefs.getStringList("reading_pages_this_khatma").value_or(QStringList{"absent"});
    }
};

TEST_F(ReadingProgressTest, OutOfRangePagesChangeNothing) {
    for (int page : {0, 605, -3}) {
        EXPECT_FALSE(progress.recordPage(page));
        EXPECT_TRUE(prefs.keys().isEmpty()) << page;
    }
    EXPECT_EQ(progress.streak(), 0);
}

TEST_F(ReadingProgressTest, StreakCountsLocalCalendarDays) {
    struct Step {
        QDateTime at;
        int streak;
    };
    const QTimeZone berlin("Europe/Berlin");
    // Clocks go forward in Berlin on 2026-03-29 (a 23-hour day) and back on
    // 2026-10-25 (25 hours).
    const Step steps[] = {
        {QDateTime(QDate(2026, 3, 28), QTime(0, 30), berlin), 1},
        {QDateTime(QDate(2026, 3, 28), QTime(23, 50), berlin), 1}, // same day
        {QDateTime(QDate(2026, 3, 29), QTime(23, 30), berlin), 2}, // 47 h later, next day
        {QDateTime(QDate(2026, 3, 30), QTime(0, 10), berlin), 3},
        {QDateTime(QDate(2026, 4, 1), QTime(9, 0), berlin), 1}, // a day was missed
        {QDateTime(QDate(2026, 10, 24), QTime(0, 20), berlin), 1},
        {QDateTime(QDate(2026, 10, 25), QTime(23, 40), berlin), 2}, // more than 47 h later
        {QDateTime(QDate(2026, 10, 26), QTime(0, 5), berlin), 3},
    };
    int page = 1;
    for (const Step &s : steps) {
        now = s.at;
        progress.recordPage(page++);
        EXPECT_EQ(progress.streak(), s.streak) << s.at.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(progress.lastDay(), ReadingProgress::dayKey(s.at.date()));
        EXPECT_EQ(prefs.getInt("reading_streak"), s.streak);
    }
    EXPECT_EQ(prefs.getString("reading_last_day"), QString("2026-10-26"));
}

TEST_F(ReadingProgressTest, SamePageTwiceRewritesKeysUnchanged) {
    progress.recordPage(5);
    prefs.remove("reading_khatma_count");
    EXPECT_FALSE(progress.recordPage(5));
    EXPECT_EQ(storedPages(), QStringList{"5"});
    EXPECT_EQ(prefs.getInt("reading_khatma_count"), 0);
    EXPECT_EQ(progress.streak(), 1);
}

TEST_F(ReadingProgressTest, The604thDistinctPageCompletesAKhatma) {
    int notified = 0;
    QObject::connect(&progress, &ReadingProgress::changed, [&] { ++notified; });
    for (int page = 604; page >= 2; --page)
        EXPECT_FALSE(progress.recordPage(page));
    EXPECT_FALSE(progress.recordPage(300)); // already read
    EXPECT_EQ(progress.uniquePagesRead(), 603);
    EXPECT_TRUE(progress.recordPage(1));
    EXPECT_EQ(progress.khatmaCount(), 1);
    EXPECT_EQ(progress.uniquePagesRead(), 0);
    EXPECT_EQ(storedPages(), QStringList());
    EXPECT_EQ(prefs.getInt("reading_khatma_count"), 1);
    EXPECT_EQ(notified, 605);
    EXPECT_FALSE(progress.recordPage(9));
    EXPECT_EQ(storedPages(), QStringList{"9"});
    EXPECT_DOUBLE_EQ(progress.khatmaProgress(), 1.0 / 604);
}

TEST_F(ReadingProgressTest, LoadDropsBadPagesAndClampsCounts) {
    struct Case {
        qint64 stored;
        int loaded;
    };
    const Case cases[] = {{5, 5}, {-4, 0}, {(1LL << 30) + 7, 1 << 30}, {1LL << 40, 1 << 30}};
    for (const Case &c : cases) {
        prefs.setStringList("reading_pages_this_khatma", {"12", "abc", "700", "12", "0", "604"});
        prefs.setInt("reading_streak", c.stored);
        prefs.setInt("reading_khatma_count", c.stored);
        progress.load();
        EXPECT_EQ(progress.pages(), QList<int>({12, 604}));
        EXPECT_EQ(progress.streak(), c.loaded) << c.stored;
        EXPECT_EQ(progress.khatmaCount(), c.loaded) << c.stored;
    }
    // A sync pull that removed the keys resets everything.
    prefs.clear();
    progress.load();
    EXPECT_EQ(progress.uniquePagesRead(), 0);
    EXPECT_EQ(progress.streak(), 0);
    EXPECT_EQ(progress.lastDay(), std::nullopt);
}

TEST(ReadingDayKey, PadsYearMonthAndDay) {
    EXPECT_EQ(ReadingProgress::dayKey(QDate(2026, 3, 7)), "2026-03-07");
    EXPECT_EQ(ReadingProgress::dayKey(QDate(987, 12, 31)), "0987-12-31");
}
} // namespace
