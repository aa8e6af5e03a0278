#include "tests/packages/surafolio_ctrl/ctrl_test_support.h"

namespace {

// One mask operation on a prepared state, what it leaves and whether it rebuilt the pages.
struct MaskCase {
    const char *name;
    std::function<void(QuranCtrl &)> prepare;
    std::function<void(QuranCtrl &)> operation;
    QSet<int> revealed;
    QSet<int> struggled;
    QHash<int, int> wordCounts;
    bool rebuilds;
};

class MaskTest : public QuranCtrlTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTest, OperationChangesStateAndRebuildsOnlyOnChange) {
    const MaskCase &c = GetParam();
    QuranCtrl &q = makeCtrl(false);
    q.hifzStart(2, 1.0);
    if (c.prepare)
        c.prepare(q);
    ChannelLog log(q);
    c.operation(q);
    EXPECT_EQ(q.hifzRevealedAyahs, c.revealed);
    EXPECT_EQ(q.hifzStruggledAyahs, c.struggled);
    EXPECT_EQ(q.hifzRevealedWordCounts, c.wordCounts);
    EXPECT_EQ(log.channels, c.rebuilds ? (QStringList{"_pageViewBuild", QString()}) : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Operations, MaskTest,
    ::testing::Values(
        MaskCase{"revealWordsKeepsTheHigherCount",
                 [](QuranCtrl &q) { q.hifzRevealWords(10, 3); },
                 [](QuranCtrl &q) { q.hifzRevealWords(10, 2); },
                 {},
                 {},
                 {{10, 3}},
                 false},
        MaskCase{"revealWordsRaisesAndClearsStruggle",
                 [](QuranCtrl &q) { q.hifzStruggle(10); },
                 [](QuranCtrl &q) { q.hifzRevealWords(10, 2); },
                 {},
                 {},
                 {{10, 2}},
                 true},
        MaskCase{"revealWordsOnRevealedAyahDoesNothing",
                 [](QuranCtrl &q) { q.hifzReveal(10); },
                 [](QuranCtrl &q) { q.hifzRevealWords(10, 4); },
                 {10},
                 {},
                 {},
                 false},
        MaskCase{"revealWordsZeroDoesNothing",
                 nullptr,
                 [](QuranCtrl &q) { q.hifzRevealWords(10, 0); },
                 {},
                 {},
                 {},
                 false},
        MaskCase{"struggleHidesARevealedAyah",
                 [](QuranCtrl &q) { q.hifzReveal(10); },
                 [](QuranCtrl &q) { q.hifzStruggle(10); },
                 {},
                 {10},
                 {},
                 true},
        MaskCase{"struggleTwiceRebuildsOnce",
                 [](QuranCtrl &q) { q.hifzStruggle(10); },
                 [](QuranCtrl &q) { q.hifzStruggle(10); },
                 {},
                 {10},
                 {},
                 false},
        MaskCase{"revealDropsStruggleAndCount",
                 [](QuranCtrl &q) {
                     q.hifzRevealWords(10, 2);
                     q.hifzStruggle(10);
                 },
                 [](QuranCtrl &q) { q.hifzReveal(10); },
                 {10},
                 {},
                 {},
                 true},
        MaskCase{"revealAgainChangesNothing",
                 [](QuranCtrl &q) { q.hifzReveal(10); },
                 [](QuranCtrl &q) { q.hifzReveal(10); },
                 {10},
                 {},
                 {},
                 false},
        MaskCase{"revealAllOnce",
                 [](QuranCtrl &q) { q.hifzStruggle(11); },
                 [](QuranCtrl &q) {
                     q.hifzRevealAll({10, 11, 12});
                 },
                 {10, 11, 12},
                 {},
                 {},
                 true},
        MaskCase{"revealAllKeepsWordCounts",
                 [](QuranCtrl &q) {
                     q.hifzRevealAll({10});
                     q.hifzRevealWords(11, 2);
                 },
                 [](QuranCtrl &q) { q.hifzRevealAll({10}); },
                 {10},
                 {},
                 {{11, 2}},
                 false},
        MaskCase{"reHideRemovesEverything",
                 [](QuranCtrl &q) {
                     q.hifzRevealWords(10, 2);
                     q.hifzStruggle(10);
                     q.hifzReveal(11);
                 },
                 [](QuranCtrl &q) { q.hifzReHide(10); },
                 {11},
                 {},
                 {},
                 true},
        MaskCase{
            "reHideOfNothingDoesNothing", nullptr, [](QuranCtrl &q) { q.hifzReHide(10); }, {}, {}, {}, false},
        MaskCase{"resetAllAlwaysRebuilds",
                 [](QuranCtrl &q) { q.hifzReveal(3); },
                 [](QuranCtrl &q) { q.hifzResetAll(); },
                 {},
                 {},
                 {},
                 true},
        MaskCase{"restartEmptiesAndRebuilds",
                 [](QuranCtrl &q) {
                     q.hifzReveal(3);
                     q.hifzRevealWords(4, 2);
                 },
                 [](QuranCtrl &q) { q.hifzStart(3, 0.5); },
                 {},
                 {},
                 {},
                 true},
        MaskCase{"stopEmptiesAndRebuilds",
                 [](QuranCtrl &q) { q.hifzStruggle(3); },
                 [](QuranCtrl &q) { q.hifzStop(); },
                 {},
                 {},
                 {},
                 true},
        MaskCase{"hiddenWordsAlwaysRebuild",
                 [](QuranCtrl &q) { q.hifzReveal(3); },
                 [](QuranCtrl &q) { q.hifzSetHiddenWords({}); },
                 {3},
                 {},
                 {},
                 true},
        MaskCase{"opacityAlwaysRebuilds",
                 nullptr,
                 [](QuranCtrl &q) { q.hifzSetMaskOpacity(1.0); },
                 {},
                 {},
                 {},
                 true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(QuranCtrlTest, StartAndOpacityAreClamped) {
    QuranCtrl &q = makeCtrl(false);
    q.hifzStart(2, 1.7);
    EXPECT_TRUE(q.hifzActive);
    EXPECT_EQ(q.hifzSurah, 2);
    EXPECT_DOUBLE_EQ(q.hifzMaskOpacity, 1.0);
    EXPECT_EQ(q.hifzMaskColor.rgba(), 0xFFF8F4E9u);
    q.hifzSetMaskOpacity(-0.2);
    EXPECT_DOUBLE_EQ(q.hifzMaskOpacity, 0.0);
    q.hifzSetMaskOpacity(std::nan(""));
    EXPECT_DOUBLE_EQ(q.hifzMaskOpacity, 0.0);
}

TEST_F(QuranCtrlTest, HiddenWordsSurviveResetAndStopEmptiesAll) {
    QuranCtrl &q = makeCtrl(false);
    q.hifzStart(std::nullopt, 1.0);
    q.hifzSetHiddenWords({{10, {2, 4}}, {11, {1}}});
    q.hifzReveal(11);
    q.hifzResetAll();
    EXPECT_EQ(q.hifzHiddenWords.value(10), (QSet<int>{2, 4}));
    EXPECT_TRUE(q.hifzIsWordHidden(2, 10, 2));
    EXPECT_FALSE(q.hifzIsWordHidden(2, 10, 3));

    ChannelLog log(q);
    q.hifzRevealHiddenWord(10, 3); // not hidden: nothing to rebuild
    EXPECT_TRUE(log.channels.isEmpty());
    q.hifzRevealHiddenWord(10, 2);
    EXPECT_FALSE(q.hifzIsWordHidden(2, 10, 2));
    EXPECT_FALSE(log.channels.isEmpty());

    q.hifzStruggle(5);
    q.hifzStop();
    EXPECT_FALSE(q.hifzActive);
    EXPECT_TRUE(q.hifzHiddenWords.isEmpty());
    EXPECT_TRUE(q.hifzStruggledAyahs.isEmpty());
    EXPECT_FALSE(q.hifzIsWordHidden(2, 10, 4));
}

TEST_F(QuranCtrlTest, ReciteFromMemoryHidesAllButRevealedWords) {
    QuranCtrl &q = makeCtrl(false);
    q.hifzStart(2, 1.0);
    q.hifzRevealWords(10, 2);
    q.hifzReveal(12);
    q.hifzStruggle(13);
    struct Case {
        int surah, uq, word;
        bool hidden;
    };
    for (Case c : {Case{2, 10, 2, false}, Case{2, 10, 3, true}, Case{2, 11, 1, true}, Case{2, 12, 9, false},
                   Case{2, 13, 1, false}, Case{3, 300, 1, false}})
        EXPECT_EQ(q.hifzIsWordHidden(c.surah, c.uq, c.word), c.hidden) << c.uq << "/" << c.word;
}

} // namespace
