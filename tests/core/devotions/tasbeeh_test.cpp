#include "core/devotions/tasbeeh.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class TasbeehTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    void store(qint64 count, qint64 cycles, qint64 phrase, qint64 target) {
        prefs.setInt(TasbeehCounter::kCount, count);
        prefs.setInt(TasbeehCounter::kCycles, cycles);
        prefs.setInt(TasbeehCounter::kDhikr, phrase);
        prefs.setInt(TasbeehCounter::kTarget, target);
    }
};

TEST_F(TasbeehTest, LoadingClampsEachValue) {
    struct Case {
        qint64 count, cycles, phrase, target;
        int wantCount, wantCycles, wantPhrase, wantTarget;
    };
    const Case cases[] = {
        {-4, -1, 9, 0, 0, 0, 0, 33},
        {40, 2, 6, 33, 40, 2, 6, 33}, // a count past the target is left as stored
        {5, 1, -1, 50, 5, 1, 0, 50},  // a target off the chips is used
        {5, 1, 3, -7, 5, 1, 3, 33},
        {qint64(1) << 40, 0, 0, qint64(1) << 40, std::numeric_limits<int>::max(), 0, 0,
         std::numeric_limits<int>::max()},
    };
    for (const Case &c : cases) {
        store(c.count, c.cycles, c.phrase, c.target);
        TasbeehCounter t(prefs);
        t.load();
        EXPECT_EQ(t.count(), c.wantCount);
        EXPECT_EQ(t.cycles(), c.wantCycles);
        EXPECT_EQ(t.phrase(), c.wantPhrase);
        EXPECT_EQ(t.target(), c.wantTarget);
    }
    // Nothing stored: the first phrase, 33, nothing counted, a sliver of ring.
    QTemporaryDir fresh;
    PreferenceStore empty(fresh.filePath("p.sqlite"));
    TasbeehCounter t(empty);
    t.load();
    EXPECT_EQ(t.phrase(), 0);
    EXPECT_EQ(t.target(), 33);
    EXPECT_EQ(t.count(), 0);
    EXPECT_DOUBLE_EQ(t.progress(), 0.001);
}

TEST_F(TasbeehTest, TheTargetTapCompletesARound) {
    TasbeehCounter t(prefs);
    t.load();
    for (int i = 1; i < 33; ++i)
        ASSERT_EQ(t.increment(), Haptic::Light) << i;
    EXPECT_EQ(t.count(), 32);
    EXPECT_EQ(t.increment(), Haptic::Heavy);
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.cycles(), 1);
    EXPECT_EQ(prefs.getInt(TasbeehCounter::kCycles), 1);
    EXPECT_EQ(prefs.getInt(TasbeehCounter::kCount), 0);

    // A stored count past the target shows a full ring; the next tap rounds.
    store(40, 0, 0, 33);
    t.load();
    EXPECT_DOUBLE_EQ(t.progress(), 1.0);
    EXPECT_EQ(t.increment(), Haptic::Heavy);
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.cycles(), 1);
}

TEST_F(TasbeehTest, ChipsAndResets) {
    store(50, 2, 0, 100);
    TasbeehCounter t(prefs);
    t.load();
    t.chooseTarget(1000);
    EXPECT_EQ(t.count(), 50);
    t.chooseTarget(33);
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.cycles(), 2);
    t.increment();
    t.choosePhrase(4);
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(t.phrase(), 4);
    t.resetCount();
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.cycles(), 2);
    t.resetAll();
    EXPECT_EQ(t.cycles(), 0);
    EXPECT_EQ(t.phrase(), 4);
    EXPECT_EQ(t.target(), 33);
    EXPECT_EQ(prefs.getInt(TasbeehCounter::kDhikr), 4);
}

TEST_F(TasbeehTest, AChangeStartsFromTheStoredValues) {
    store(10, 3, 2, 99);
    TasbeehCounter t(prefs);
    t.load();
    // "Delete my data" while the page is open, then a tap.
    prefs.clear();
    t.increment();
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(t.cycles(), 0);
    EXPECT_EQ(t.target(), 33);
    // A sync pull brings other values.
    store(20, 7, 1, 99);
    t.increment();
    EXPECT_EQ(t.count(), 21);
    EXPECT_EQ(t.cycles(), 7);
}
} // namespace
