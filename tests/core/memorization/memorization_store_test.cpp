#include "core/memorization/memorization_store.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class MemorizationStoreTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};

    std::unique_ptr<MemorizationStore> loaded(const QString &status, const QString &order = {}) {
        if (!status.isNull())
            prefs.setString("memo_status_json", status);
        if (!order.isNull())
            prefs.setString("memo_order_json", order);
        auto store = std::make_unique<MemorizationStore>(&prefs);
        store->load();
        return store;
    }
};

TEST_F(MemorizationStoreTest, LoadSkipsBadEntriesOneByOne) {
    prefs.setString("memo_status_json", R"({"7":"2","0":2,"115":1,"abc":1,"5":3,"9":2.0,"12":1})");
    prefs.setString("memo_order_json", R"([3, 3, 200, "x", 5, 2.5])");
    MemorizationStore store(&prefs);
    int spy = 0;
    QObject::connect(&store, &MemorizationStore::changed, [&spy] { ++spy; });
    store.load();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(spy, 1);
    EXPECT_EQ(store.statusOf(7), MemoStatus::memorized);
    EXPECT_EQ(store.statusOf(12), MemoStatus::learning);
    for (int surah : {5, 9, 115, 1})
        EXPECT_EQ(store.statusOf(surah), MemoStatus::none) << surah;
    EXPECT_EQ(store.order(), QList<int>({3, 5}));
    EXPECT_EQ(store.memorizedSurahCount(), 1);
    EXPECT_EQ(store.learningSurahCount(), 1);

    // Loading again does nothing: the stored text is not read twice.
    prefs.setString("memo_status_json", R"({"1":2})");
    store.load();
    EXPECT_EQ(store.statusOf(1), MemoStatus::none);
}

TEST_F(MemorizationStoreTest, UnreadableStatusesCountAsEmpty) {
    for (const char *bad : {"[1,2]", "{broken", "\"text\"", ""}) {
        prefs.setString("memo_status_json", bad);
        prefs.setString("memo_order_json", "[4]");
        MemorizationStore store(&prefs);
        store.load();
        EXPECT_TRUE(store.isLoaded()) << bad;
        EXPECT_EQ(store.memorizedSurahCount() + store.learningSurahCount(), 0) << bad;
        EXPECT_EQ(store.order(), QList<int>({4})) << bad;
        // The stored text stays until the next write.
        EXPECT_EQ(prefs.getString("memo_status_json"), QString(bad));
    }
}

TEST_F(MemorizationStoreTest, SetStatusKeepsMapOrderAndMovesToFrontOfOrder) {
    MemorizationStore store(&prefs);
    store.load();
    int spy = 0;
    QObject::connect(&store, &MemorizationStore::changed, [&spy] { ++spy; });
    store.setStatus(112, MemoStatus::learning);
    store.setStatus(18, MemoStatus::learning);
    store.setStatus(1, MemoStatus::memorized);
    store.setStatus(18, MemoStatus::memorized);
    EXPECT_EQ(spy, 4);
    EXPECT_EQ(prefs.getString("memo_status_json"), QString(R"({"112":1,"18":2,"1":2})"));
    EXPECT_EQ(prefs.getString("memo_order_json"), QString("[18,1,112]"));

    store.setStatus(112, MemoStatus::none);
    EXPECT_EQ(prefs.getString("memo_status_json"), QString(R"({"18":2,"1":2})"));
    EXPECT_EQ(prefs.getString("memo_order_json"), QString("[18,1]"));
    EXPECT_EQ(store.memorizedSurahCount(), 2);

    // Clearing a surah without a status still writes both keys.
    prefs.remove("memo_order_json");
    store.setStatus(50, MemoStatus::none);
    EXPECT_EQ(prefs.getString("memo_order_json"), QString("[18,1]"));
    EXPECT_EQ(spy, 6);

    // A reopened store reads back the same order.
    MemorizationStore again(&prefs);
    again.load();
    EXPECT_EQ(again.order(), QList<int>({18, 1}));
    again.setStatus(7, MemoStatus::learning);
    EXPECT_EQ(prefs.getString("memo_status_json"), QString(R"({"18":2,"1":2,"7":1})"));
}

TEST_F(MemorizationStoreTest, ExplicitNoneIsNotCounted) {
    const auto store = loaded(R"({"3":0,"4":1,"5":2})");
    EXPECT_EQ(store->statusOf(3), MemoStatus::none);
    EXPECT_EQ(store->memorizedSurahCount(), 1);
    EXPECT_EQ(store->learningSurahCount(), 1);
}

TEST_F(MemorizationStoreTest, ReloadFromSyncForgetsMemory) {
    MemorizationStore store(&prefs);
    store.load();
    store.setStatus(2, MemoStatus::memorized);
    store.setStatus(3, MemoStatus::learning);
    // Another device removed surah 2.
    prefs.setString("memo_status_json", R"({"3":1})");
    prefs.setString("memo_order_json", "[3]");
    int spy = 0;
    QObject::connect(&store, &MemorizationStore::changed, [&spy] { ++spy; });
    store.reloadFromSync();
    EXPECT_EQ(spy, 1);
    EXPECT_EQ(store.statusOf(2), MemoStatus::none);
    EXPECT_EQ(store.statusOf(3), MemoStatus::learning);
    EXPECT_EQ(store.order(), QList<int>({3}));
}

TEST_F(MemorizationStoreTest, InstanceIsReplaceable) {
    MemorizationStore mine(&prefs);
    MemorizationStore::setInstance(&mine);
    EXPECT_EQ(&MemorizationStore::instance(), &mine);
    MemorizationStore::setInstance(nullptr);
    EXPECT_NE(&MemorizationStore::instance(), &mine);
}
} // namespace
