#include "core/devotions/ibadah_journal.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QStringList kPrayers{"fajr", "dhuhr", "asr", "maghrib", "isha"};

class JournalTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    const QDate today{2026, 3, 7};
    void day(int back, const QStringList &ids) { prefs.setStringList(IbadahJournal::dayKey(today.addDays(-back)), ids); }
};

TEST_F(JournalTest, DayKeys) {
    EXPECT_EQ(IbadahJournal::dayKey(QDate(2026, 3, 7)), QStringLiteral("ibadah_2026_03_07"));
    EXPECT_EQ(IbadahJournal::dayKey(QDate(2026, 12, 31)), QStringLiteral("ibadah_2026_12_31"));
    EXPECT_EQ(IbadahJournal::dayKey(QDate(987, 1, 1)), QStringLiteral("ibadah_987_01_01"));
}

TEST_F(JournalTest, NothingStored) {
    const IbadahSummary s = IbadahJournal::summarize(prefs, today);
    EXPECT_EQ(s.streak, 0);
    EXPECT_EQ(s.strip, QList<double>(14, 0.0));
    EXPECT_FALSE(s.mostMissed);
    EXPECT_EQ(s.todayDone(), 0);
    EXPECT_EQ(s.todayKey, QStringLiteral("ibadah_2026_03_07"));
}

TEST_F(JournalTest, Streak) {
    for (int i = 0; i <= 6; ++i)
        day(i, kPrayers);
    EXPECT_EQ(IbadahJournal::summarize(prefs, today).streak, 7);
    day(0, {"fajr", "dhuhr", "asr", "maghrib"});
    EXPECT_EQ(IbadahJournal::summarize(prefs, today).streak, 6);
    day(1, {"dhuhr", "asr", "maghrib", "isha"});
    EXPECT_EQ(IbadahJournal::summarize(prefs, today).streak, 0);
    day(0, kPrayers);
    EXPECT_EQ(IbadahJournal::summarize(prefs, today).streak, 1);
}

TEST_F(JournalTest, StripCountsOnlyKnownItems) {
    day(13, kPrayers);
    day(1, kPrayers + QStringList{"quran", "adhkar"});
    // Unknown and repeated ids do not count towards k/7.
    day(0, {"fajr", "fajr", "tahajjud", "quran"});
    const IbadahSummary s = IbadahJournal::summarize(prefs, today);
    ASSERT_EQ(s.strip.size(), 14);
    EXPECT_DOUBLE_EQ(s.strip[0], 5.0 / 7.0);
    EXPECT_DOUBLE_EQ(s.strip[12], 1.0);
    EXPECT_DOUBLE_EQ(s.strip[13], 2.0 / 7.0);
    EXPECT_EQ(s.todayDone(), 2);
}

TEST_F(JournalTest, MostMissed) {
    // Fajr and Isha each missed on 4 of the previous days, first on the
    // same day: Fajr, the earlier in the table.
    for (int i = 1; i <= 13; ++i)
        day(i, i >= 10 ? QStringList{"dhuhr", "asr", "maghrib"} : kPrayers);
    EXPECT_EQ(IbadahJournal::summarize(prefs, today).mostMissed, QStringLiteral("fajr"));
    // Isha first missed on an earlier day than Fajr.
    day(13, {"fajr", "dhuhr", "asr", "maghrib"});
    day(12, {"fajr", "dhuhr", "asr", "maghrib"});
    EXPECT_EQ(IbadahJournal::summarize(prefs, today).mostMissed, QStringLiteral("isha"));
    // Days without a list are not misses.
    for (int i = 1; i <= 13; ++i)
        prefs.remove(IbadahJournal::dayKey(today.addDays(-i)));
    day(1, {});
    day(2, {});
    EXPECT_FALSE(IbadahJournal::summarize(prefs, today).mostMissed);
    // Two misses at most: no hint; today's misses never count.
    for (int i = 1; i <= 13; ++i)
        day(i, i <= 2 ? QStringList{"dhuhr"} : kPrayers);
    day(0, {});
    EXPECT_FALSE(IbadahJournal::summarize(prefs, today).mostMissed);
}

TEST_F(JournalTest, ToggleRereadsTheStoredList) {
    EXPECT_TRUE(IbadahJournal::toggle(prefs, today, "asr"));
    EXPECT_TRUE(IbadahJournal::toggle(prefs, today, "fajr"));
    EXPECT_EQ(prefs.getStringList("ibadah_2026_03_07"), QStringList({"asr", "fajr"}));
    EXPECT_TRUE(IbadahJournal::toggle(prefs, today, "asr"));
    EXPECT_TRUE(IbadahJournal::toggle(prefs, today, "asr"));
    EXPECT_EQ(prefs.getStringList("ibadah_2026_03_07"), QStringList({"fajr", "asr"}));
    // A list that came in by sync is what the next tick updates.
    day(0, {"isha"});
    IbadahJournal::toggle(prefs, today, "quran");
    EXPECT_EQ(prefs.getStringList("ibadah_2026_03_07"), QStringList({"isha", "quran"}));
}

TEST(JournalLabels, FallBackToFajr) {
    EXPECT_EQ(IbadahJournal::prayerLabel("isha", true), QStringLiteral("العشاء"));
    EXPECT_EQ(IbadahJournal::prayerLabel("quran", false), QStringLiteral("Fajr"));
    EXPECT_EQ(IbadahJournal::prayerLabel("nope", false), QStringLiteral("Fajr"));
}
} // namespace
