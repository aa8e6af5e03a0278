#include "core/memorization/difficult_ayahs_store.h"
#include "preference_store.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
class DifficultAyahsStoreTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    qint64 now = 1'700'000'000'000;
    DifficultAyahsStore store{&prefs, [this] { return now; }};

    static DifficultAyah ayah(int uq, const QString &text = "نص") {
        return {uq, 2, uq - 7, 2, text, 0, 0, 0};
    }
    QList<int> uqs(const QList<DifficultAyah> &list) {
        QList<int> out;
        for (const auto &a : list)
            out << a.uq;
        return out;
    }
};

TEST_F(DifficultAyahsStoreTest, ToggleAddsThenRemovesByUqAndListsInMushafOrder) {
    EXPECT_TRUE(store.toggle(ayah(300)));
    EXPECT_TRUE(store.toggle(ayah(10)));
    EXPECT_TRUE(store.contains(300));
    // Same uq, other fields differ: still removed.
    DifficultAyah other = ayah(300, "آخر");
    other.reps = 4;
    EXPECT_FALSE(store.toggle(other));
    EXPECT_FALSE(store.contains(300));
    EXPECT_TRUE(store.toggle(ayah(20)));
    EXPECT_EQ(uqs(store.all()), QList<int>({10, 20}));
    // A new entry is due at once.
    EXPECT_EQ(store.dueCount(), 2);
    EXPECT_EQ(prefs.getString("difficult_ayahs_v1"),
              QString(R"([{"uq":10,"surah":2,"ayah":3,"page":2,"text":"نص","iv":0,"due":0,"reps":0},)"
                      R"({"uq":20,"surah":2,"ayah":13,"page":2,"text":"نص","iv":0,"due":0,"reps":0}])"));
}

TEST_F(DifficultAyahsStoreTest, ReviewScheduleFollowsTheIntervalTable) {
    struct Case {
        int repsBefore;
        bool success;
        int iv;
        int repsAfter;
    };
    const Case cases[] = {{0, true, 1, 1},  {1, true, 3, 2},  {2, true, 7, 3},  {3, true, 16, 4},
                          {4, true, 30, 5}, {5, true, 60, 6}, {7, true, 60, 8}, {4, false, 1, 0}};
    for (const Case &c : cases) {
        store.remove(42);
        DifficultAyah a = ayah(42);
        a.reps = c.repsBefore;
        store.toggle(a);
        store.recordReview(42, c.success);
        const DifficultAyah after = store.all().at(0);
        EXPECT_EQ(after.iv, c.iv) << c.repsBefore << c.success;
        EXPECT_EQ(after.reps, c.repsAfter) << c.repsBefore << c.success;
        EXPECT_EQ(after.due, now + c.iv * 86'400'000LL);
    }
    // Due exactly at its millisecond, not before.
    const qint64 due = store.all().at(0).due;
    now = due - 1;
    EXPECT_EQ(store.dueCount(), 0);
    now = due;
    EXPECT_EQ(store.dueCount(), 1);
}

TEST_F(DifficultAyahsStoreTest, ReviewKeepsPlaceAndUnknownUqChangesNothing) {
    store.toggle(ayah(30));
    store.toggle(ayah(5));
    store.recordReview(30, true);
    const QString stored = *prefs.getString("difficult_ayahs_v1");
    EXPECT_TRUE(stored.startsWith(R"([{"uq":30,)")) << stored.toStdString();
    prefs.remove("difficult_ayahs_v1");
    store.recordReview(999, true);
    EXPECT_FALSE(prefs.contains("difficult_ayahs_v1"));
    // A removal of a missing uq still saves.
    store.remove(999);
    EXPECT_TRUE(prefs.contains("difficult_ayahs_v1"));
}

TEST_F(DifficultAyahsStoreTest, LoadKeepsReadableEntriesAndSkipsBadOnes) {
    prefs.setString(
        "difficult_ayahs_v1",
        R"([{"uq":7,"surah":1,"ayah":7,"text":null}, 5, {"uq":0}, {"uq":6237}, {"uq":"5"},)"
        R"( {"uq":9.8,"due":12.5,"page":3,"text":"a"}, {"uq":7,"surah":1,"ayah":7,"page":1,"text":"b"}])");
    const QList<DifficultAyah> all = store.all();
    ASSERT_EQ(uqs(all), QList<int>({7, 9}));
    EXPECT_EQ(all[0].text, "b"); // a later duplicate replaces the value in place
    EXPECT_EQ(all[1].page, 3);
    EXPECT_EQ(all[1].due, 12);
    prefs.setString("difficult_ayahs_v1", R"([{"uq":8}])");
    store.reloadFromSync();
    ASSERT_EQ(store.all().size(), 1);
    EXPECT_EQ(store.all()[0].page, 1);
    EXPECT_EQ(store.all()[0].text, QString());

    for (const char *bad : {"{}", "not json", "\"x\""}) {
        prefs.setString("difficult_ayahs_v1", bad);
        store.reloadFromSync();
        EXPECT_TRUE(store.all().isEmpty()) << bad;
    }
}

TEST_F(DifficultAyahsStoreTest, FailureDueSameTimeNextDay) {
    // 24-hour days from the review moment, as the review list has always
    // counted them.
    const QDateTime at(QDate(2026, 3, 28), QTime(21, 15), QTimeZone("Europe/Berlin"));
    now = at.toMSecsSinceEpoch();
    store.toggle(ayah(1));
    store.recordReview(1, false);
    EXPECT_EQ(store.all()[0].due - now, 86'400'000LL);
}
} // namespace
