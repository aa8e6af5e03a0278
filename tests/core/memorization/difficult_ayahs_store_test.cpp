#include "core/memorization/difficult_ayahs_store.h"
#include "core/memorization/ordered_json.h"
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
    // What a pull leaves: the list received, no entries of its own yet.
    void pull(const QString &list) {
        for (const QString &key : prefs.keys())
            if (key.startsWith(DifficultAyahsStore::kEntryPrefix))
                prefs.remove(key);
        prefs.setString(DifficultAyahsStore::kKey, list);
        store.reloadFromSync();
    }
    QStringList keptElements() {
        QStringList kept;
        for (const QString &key : prefs.keys())
            if (key.startsWith(QLatin1String(DifficultAyahsStore::kEntryPrefix) + "kept-"))
                kept << *prefs.getString(key);
        kept.sort();
        return kept;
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
    // Each entry is stored alone, its fields in their written order.
    EXPECT_EQ(prefs.getString("difficult_ayah:10"),
              QString(R"({"uq":10,"surah":2,"ayah":3,"page":2,"text":"نص","iv":0,"due":0,"reps":0})"));
    EXPECT_EQ(prefs.getString("difficult_ayah:20"),
              QString(R"({"uq":20,"surah":2,"ayah":13,"page":2,"text":"نص","iv":0,"due":0,"reps":0})"));
    EXPECT_FALSE(prefs.contains("difficult_ayah:300"));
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

// A change writes the entry it changes, whatever the count held; an unknown
// or missing ayah writes nothing.
TEST_F(DifficultAyahsStoreTest, AChangeWritesItsOwnEntryOnly) {
    for (int uq = 1; uq <= 500; ++uq)
        store.toggle(ayah(uq));
    QStringList writes;
    QObject::connect(&prefs, &PreferenceStore::valueChanged, [&](const QString &key) { writes << key; });
    store.recordReview(30, true);
    store.toggle(ayah(600));
    store.toggle(ayah(5));
    store.remove(7);
    store.recordReview(999, true);
    store.remove(999);
    EXPECT_EQ(writes, (QStringList{"difficult_ayah:30", "difficult_ayah:600", "difficult_ayah:5",
                                   "difficult_ayah:7"}));
    EXPECT_EQ(DifficultAyahsStore(&prefs).all(), store.all());
}

// The whole list an older build kept moves once into an entry a key, with
// nothing lost; a list written again later (an older build on the same
// data) joins the entries, replacing the same ayah's, without doubling them.
TEST_F(DifficultAyahsStoreTest, AnOlderListMovesOnceIntoEntries) {
    QList<DifficultAyah> older;
    QStringList texts;
    for (int uq = 300; uq >= 1; --uq) {
        older.prepend(ayah(uq));
        texts << QString::fromUtf8(OrderedJson::writeObject(ayah(uq).toMembers()));
    }
    prefs.setString(DifficultAyahsStore::kKey, QLatin1Char('[') + texts.join(',') + QLatin1Char(']'));
    EXPECT_EQ(store.all(), older);
    EXPECT_FALSE(prefs.contains(DifficultAyahsStore::kKey));
    EXPECT_EQ(DifficultAyahsStore(&prefs).all(), older);

    DifficultAyah reviewed = ayah(3);
    reviewed.reps = 2;
    prefs.setString(
        DifficultAyahsStore::kKey,
        QStringLiteral("[%1,%2]").arg(QString::fromUtf8(OrderedJson::writeObject(reviewed.toMembers())),
                                      QString::fromUtf8(OrderedJson::writeObject(ayah(400).toMembers()))));
    QList<DifficultAyah> expected = older;
    expected[2] = reviewed;
    expected << ayah(400);
    DifficultAyahsStore next(&prefs);
    EXPECT_EQ(next.all(), expected);
    EXPECT_EQ(DifficultAyahsStore(&prefs).all(), expected);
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
    // Elements that cannot be read stay as they were written, in keys of their own.
    EXPECT_FALSE(prefs.contains("difficult_ayahs_v1"));
    EXPECT_EQ(keptElements(), (QStringList{"5", R"({"uq":"5"})", R"({"uq":0})", R"({"uq":6237})"}));
    pull(R"([{"uq":8}])");
    ASSERT_EQ(store.all().size(), 1);
    EXPECT_EQ(store.all()[0].page, 1);
    EXPECT_EQ(store.all()[0].text, QString());

    // A list that is no list is kept as it is.
    for (const char *bad : {"{}", "not json", "\"x\""}) {
        pull(bad);
        EXPECT_TRUE(store.all().isEmpty()) << bad;
        EXPECT_EQ(prefs.getString("difficult_ayahs_v1"), QString(bad));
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
