#include "core/clock/app_clock.h"
#include "core/devotions/ibadah_journal.h"
#include "core/hadith/hadith_favorites.h"
#include "core/khatma/khatma_plan.h"
#include "core/l10n/l10n.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "core/memorization/memorization_store.h"
#include "features/settings/stats_screen.h"
#include "preference_store.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
const QStringList kFive{"fajr", "dhuhr", "asr", "maghrib", "isha"};

QString dayKey(const QDate &d) {
    return QStringLiteral("ibadah_%1_%2_%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

class StatsTest : public ::testing::Test {
  protected:
    void SetUp() override { l10n::setCurrentLocale(QLocale(QLocale::English)); }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }
    StatsSources sources() {
        StatsSources s;
        s.memorization = &memo;
        s.difficult = &difficult;
        s.khatma = &khatma;
        s.hadith = &hadith;
        s.prefs = &prefs;
        s.today = today;
        // The first four surahs' lengths; the rest do not matter here.
        s.ayahsOf = [](int surah) { return surah <= 4 ? QList<int>{7, 286, 200, 176}.at(surah - 1) : 0; };
        return s;
    }
    AllStats gather() { return QCoro::waitFor(AllStats::gather(sources())); }

    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
    MemorizationStore memo{&prefs};
    DifficultAyahsStore difficult{&prefs};
    QDate today{2026, 3, 10};
    KhatmaPlan khatma{&prefs, [this] { return QDateTime(today, QTime(9, 0)); }};
    HadithFavorites hadith{&prefs};
};
} // namespace

TEST_F(StatsTest, MemorizedShareOfAllAyahs) {
    const struct {
        int surahs;
        QString shown;
    } cases[] = {{0, "0.0%"}, {1, "0.1%"}, {3, "7.9%"}, {4, "11%"}};
    for (const auto &c : cases) {
        for (int s = 1; s <= 4; ++s)
            memo.setStatus(s, s <= c.surahs ? MemoStatus::memorized : MemoStatus::none);
        StatsScreen screen(sources());
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.ready(); }, 10000));
        EXPECT_EQ(screen.tileValues().at(3), c.shown) << c.surahs;
    }
    memo.setStatus(1, MemoStatus::none);
    memo.setStatus(4, MemoStatus::none);
    memo.setStatus(2, MemoStatus::memorized);
    memo.setStatus(3, MemoStatus::learning);
    const AllStats st = gather();
    EXPECT_NEAR(st.memorizedPercent, 286 * 100.0 / 6236, 1e-9);
    EXPECT_EQ(st.memorizedSurahs, 1);
    EXPECT_EQ(st.learningSurahs, 1);
}

TEST_F(StatsTest, WorshipStreakCountsWholeCalendarDays) {
    auto tick = [&](int daysBack, QStringList items = kFive) {
        prefs.setStringList(dayKey(today.addDays(-daysBack)), items);
    };
    for (int i = 1; i <= 6; ++i)
        tick(i);
    EXPECT_EQ(IbadahJournal::prayerStreak(prefs, today), 6); // today not finished yet
    tick(0, kFive + QStringList{"quran", "adhkar"});
    EXPECT_EQ(IbadahJournal::prayerStreak(prefs, today), 7);
    tick(1, {"fajr", "dhuhr"});
    EXPECT_EQ(IbadahJournal::prayerStreak(prefs, today), 1);

    // Half an hour into 26 April in Cairo, two days after the clocks went
    // forward at midnight of 24 April: five ticked days in a row are five.
    const QTimeZone cairo("Africa/Cairo");
    const QDate last(2026, 4, 26);
    for (int i = 0; i < 5; ++i)
        prefs.setStringList(dayKey(last.addDays(-i)), kFive);
    Clock cairoClock;
    cairoClock.zone = cairo;
    cairoClock.now = [cairo] { return QDateTime(QDate(2026, 4, 26), QTime(0, 30), cairo).toUTC(); };
    Clock::setApp(cairoClock);
    StatsSources s = sources();
    s.today.reset();
    EXPECT_EQ(QCoro::waitFor(AllStats::gather(s)).worshipStreak, 5);
    Clock::resetApp();
}

TEST_F(StatsTest, KhatmaTargetAndFreshInstallation) {
    StatsScreen fresh(sources());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.ready(); }, 10000));
    const QStringList values = fresh.tileValues();
    EXPECT_EQ(values.at(0), "Al-Fatihah"); // the surah by its name, in the interface language
    EXPECT_EQ(values.at(3), "0.0%");
    EXPECT_EQ(values.at(6), "0d");
    EXPECT_EQ(values.at(8), QStringLiteral("—"));
    EXPECT_TRUE(fresh.badgeLabels().isEmpty());
    l10n::setCurrentLocale(QLocale(QLocale::Arabic));
    StatsScreen arabic(sources());
    ASSERT_TRUE(QTest::qWaitFor([&] { return arabic.ready(); }, 10000));
    EXPECT_EQ(arabic.tileValues().at(0), QString::fromUtf8("الفاتحة"));
    l10n::setCurrentLocale(QLocale(QLocale::English));

    const struct {
        int days;
        QString shown;
    } plans[] = {{30, "3%"}, {365, "0%"}};
    for (const auto &p : plans) {
        khatma.setDays(p.days);
        khatma.restart();
        StatsScreen screen(sources());
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.ready(); }, 10000));
        EXPECT_EQ(screen.tileValues().at(8), p.shown) << p.days;
    }
}

TEST_F(StatsTest, BadgesFollowTheSnapshot) {
    memo.setStatus(1, MemoStatus::memorized);
    prefs.setStringList("fasting_days", {"2026-03-02"});
    for (int i = 0; i < 7; ++i)
        prefs.setStringList(dayKey(today.addDays(-i)), kFive);
    StatsScreen screen(sources());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.ready(); }, 10000));
    EXPECT_EQ(screen.badgeLabels(), (QStringList{"Memorizer", "Devoted", "Faster", "First Recitation"}));
}

TEST(StatsLayout, ColumnsFollowTheWidth) {
    const struct {
        int width, columns;
    } cases[] = {{400, 2}, {659, 2}, {660, 3}, {879, 3}, {880, 4}, {2000, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(StatsScreen::columnsFor(c.width), c.columns) << c.width;
}
