#include "tests/features/memorization/memo_fakes.h"

#include "core/memorization/kids_stars.h"
#include "features/memorization/kids_learn_screen.h"
#include "features/memorization/memorization_test_screen.h"

#include <QComboBox>
#include <QPushButton>

namespace {

// ---- the hide-words test

TEST(HideWordsCount, BlanksPerLevel) {
    const struct {
        int words, easy, medium, hard;
    } cases[] = {{1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 2, 2}, {4, 1, 2, 3}, {10, 1, 2, 7}, {20, 1, 2, 14}};
    for (const auto &c : cases) {
        EXPECT_EQ(MemorizationTestScreen::hiddenCountFor(TestLevel::easy, c.words), c.easy) << c.words;
        EXPECT_EQ(MemorizationTestScreen::hiddenCountFor(TestLevel::medium, c.words), c.medium) << c.words;
        EXPECT_EQ(MemorizationTestScreen::hiddenCountFor(TestLevel::hard, c.words), c.hard) << c.words;
    }
}

class HideWordsTest : public MemoFixture {
  protected:
    MemorizationTestScreen *open(int surah) {
        auto *s = show(new MemorizationTestScreen);
        s->_open(surah);
        QTest::qWaitFor([s] { return !s->ayahIds().isEmpty(); }, 10000);
        EXPECT_FALSE(s->ayahIds().isEmpty());
        return s;
    }
    void startReciting(MemorizationTestScreen *s) {
        s->_toggleRecite();
        QTRY_VERIFY_WITH_TIMEOUT(s->reciting(), 10000);
    }
};

TEST_F(HideWordsTest, EveryAyahGetsItsLevelsBlanksOnTheMask) {
    auto *s = open(112);
    ASSERT_EQ(s->ayahIds().size(), 4);
    for (int i = 0; i < 4; ++i) {
        const int id = s->ayahIds().at(i);
        const int words = int(shipped_text::ayah(112, i + 1).words.size());
        const QSet<int> blanks = s->hidden().value(id);
        EXPECT_EQ(blanks.size(), MemorizationTestScreen::hiddenCountFor(TestLevel::hard, words)) << i + 1;
        for (int w : blanks)
            EXPECT_TRUE(w >= 1 && w <= words);
        EXPECT_EQ(ctrl.hifzHiddenWords.value(id), blanks);
    }
    EXPECT_TRUE(ctrl.hifzActive);
    EXPECT_EQ(s->progressLabel()->text(), "Ayah 0/4");
}

TEST_F(HideWordsTest, RecitationUncoversBlanksUpToTheWordHeard) {
    auto *s = open(67);
    const QList<int> ids = s->ayahIds();
    for (int id : ids)
        s->setHidden(id, {2, 4, 7});
    s->_onWord(67, 1, 5);
    EXPECT_EQ(s->hidden().value(ids[0]), QSet<int>{7});
    EXPECT_EQ(ctrl.hifzHiddenWords.value(ids[0]), QSet<int>{7});

    // Voice follow moving into ayah 3 uncovers ayahs 1 and 2 whole.
    startReciting(s);
    host.source->hear(recite(67, 1) + " " + recite(67, 2) + " " +
                      shipped_text::ayah(67, 3).words.mid(0, 2).join(' '));
    host.clock.advance(5000);
    QTRY_VERIFY_WITH_TIMEOUT(s->hidden().value(ids[1]).isEmpty(), 10000);
    EXPECT_TRUE(s->hidden().value(ids[0]).isEmpty());
    EXPECT_TRUE(ctrl.hifzRevealedAyahs.contains(ids[0]));
    EXPECT_FALSE(s->hidden().value(ids[2]).isEmpty()) << "word 7 of ayah 3 is still ahead";
    EXPECT_EQ(s->revealedCount(), 2);
    EXPECT_EQ(s->progressLabel()->text(), "Ayah 2/30");
}

TEST_F(HideWordsTest, AModelThatCannotStartGivesWayToTheSystemRecogniser) {
    host.modelSource = std::make_shared<ScriptedSource>();
    host.modelSource->initResult = false;
    auto *s = open(112);
    startReciting(s);
    EXPECT_EQ(host.modelSource->initCalls, 1);
    EXPECT_EQ(host.source->listenCalls, 1);
}

TEST_F(HideWordsTest, UncoveringByHandToTheEndAndStartingOver) {
    auto *s = open(112);
    const int first = s->ayahIds().at(0);
    s->setHidden(first, {1, 3});
    s->_revealNextWord();
    EXPECT_EQ(s->hidden().value(first), QSet<int>{3});
    EXPECT_EQ(s->revealedCount(), 0);
    s->_revealNextWord();
    EXPECT_EQ(s->revealedCount(), 1);
    EXPECT_TRUE(ctrl.hifzRevealedAyahs.contains(first));
    s->_revealRestOfAyah();
    EXPECT_EQ(s->revealedCount(), 2);

    s->_revealAll();
    EXPECT_EQ(s->control("revealBlank")->text(), "Done");
    for (const char *name : {"recite", "revealBlank", "revealAyah", "newBlanks"})
        EXPECT_FALSE(s->control(name)->isEnabled()) << name;
    EXPECT_TRUE(s->control("hideAll")->isEnabled());

    s->_hideAll();
    EXPECT_EQ(s->revealedCount(), 0);
    EXPECT_TRUE(ctrl.hifzRevealedAyahs.isEmpty());
    for (int id : s->ayahIds())
        EXPECT_FALSE(s->hidden().value(id).isEmpty());
}

TEST_F(HideWordsTest, ChangingTheLevelStopsRecitingAndDealsAgain) {
    auto *s = open(112);
    startReciting(s);
    s->_revealRestOfAyah();
    s->_setLevel(TestLevel::easy);
    EXPECT_FALSE(s->reciting());
    EXPECT_EQ(s->revealedCount(), 0);
    for (int id : s->ayahIds())
        EXPECT_EQ(s->hidden().value(id).size(), 1);
}

// ---- the children's lessons

class KidsTest : public MemoFixture {
  protected:
    KidsLearnScreen *open() {
        auto *s = show(new KidsLearnScreen(&prefs));
        QCoreApplication::processEvents();
        return s;
    }
    void start(KidsLearnScreen *s) {
        s->_startStop();
        QTRY_VERIFY_WITH_TIMEOUT(s->running(), 10000);
    }
    // The word audio of the ayah ends; listening follows a moment later.
    void wordsPlayed(KidsLearnScreen *s) {
        const auto afterStop = host.mushaf->afterStop;
        ASSERT_TRUE(afterStop);
        afterStop();
        QCoreApplication::processEvents();
        host.runTimers(KidsLearnScreen::kListenDelayMs);
        QTRY_VERIFY_WITH_TIMEOUT(s->listening(), 10000);
    }
    void reciteCurrent(KidsLearnScreen *s) {
        const auto &a = s->ayahs().at(s->index());
        host.source->hear(recite(a.surah, a.number));
        host.clock.advance(VoiceFollowController::kPageDoneLatchMs + 2000);
        QTRY_VERIFY_WITH_TIMEOUT(s->celebrating(), 10000);
        host.runTimers(KidsLearnScreen::kCelebrateMs);
    }
};

TEST_F(KidsTest, OpensOnAlIkhlasWithTheStoredStars) {
    prefs.setInt(KidsStars::kKey, 5);
    auto *s = open();
    EXPECT_EQ(s->surah(), 112);
    EXPECT_EQ(s->stars(), 5);
    ASSERT_EQ(s->ayahs().size(), 4);
    EXPECT_TRUE(s->ayahLabel()->text().endsWith(QString::fromUtf8("  ﴿1﴾")));
    EXPECT_EQ(s->surahPicker()->count(), 114 - 78 + 1);
    s->chooseSurah(114);
    EXPECT_EQ(s->ayahs().size(), 6);
    EXPECT_EQ(s->index(), 0);
}

TEST_F(KidsTest, AChildRecitesAShortSurahToTheEnd) {
    auto *s = open();
    start(s);
    EXPECT_FALSE(s->surahPicker()->isEnabled());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(s->index(), i);
        EXPECT_EQ(host.mushaf->wordPlays.last(), qMakePair(112, i + 1));
        wordsPlayed(s);
        reciteCurrent(s);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!s->running(), 10000);
    EXPECT_EQ(s->index(), 0) << "back to the first ayah";
    EXPECT_EQ(s->stars(), 4);
    EXPECT_EQ(prefs.getInt(KidsStars::kKey), 4);
    EXPECT_TRUE(s->surahPicker()->isEnabled());
}

TEST_F(KidsTest, OneWordAyahsOfTheLastJuzFinishWhenTheirWordIsSaid) {
    // Surah 89 opens with the one-word ayah "والفجر".
    ASSERT_EQ(shipped_text::ayah(89, 1).words.size(), 1);
    auto *s = open();
    s->chooseSurah(89);
    start(s);
    wordsPlayed(s);
    reciteCurrent(s);
    EXPECT_EQ(s->stars(), 1);
    EXPECT_EQ(s->index(), 1);
}

TEST_F(KidsTest, StopDuringTheCelebrationEndsTheLesson) {
    auto *s = open();
    start(s);
    wordsPlayed(s);
    const auto &a = s->ayahs().at(0);
    host.source->hear(recite(a.surah, a.number));
    host.clock.advance(VoiceFollowController::kPageDoneLatchMs + 2000);
    QTRY_VERIFY_WITH_TIMEOUT(s->celebrating(), 10000);
    s->_startStop();
    QTRY_VERIFY_WITH_TIMEOUT(!s->running(), 10000);
    const int plays = int(host.mushaf->wordPlays.size());
    host.runTimers(KidsLearnScreen::kCelebrateMs);
    EXPECT_EQ(s->index(), 1) << "the index still moves on";
    EXPECT_FALSE(s->running());
    EXPECT_EQ(host.mushaf->wordPlays.size(), plays) << "no next ayah plays";
    EXPECT_EQ(s->stars(), 1);
}

TEST_F(KidsTest, SilenceAndMissingWordAudioFallBackOnTimers) {
    auto *s = open();
    start(s);
    // No word audio ever ends: listening starts after the safety time.
    host.runTimers(KidsLearnScreen::kSafetyMs);
    QTRY_VERIFY_WITH_TIMEOUT(s->listening(), 10000);
    const int plays = int(host.mushaf->wordPlays.size());
    // Nothing recognised: the nudge, then the same ayah plays again.
    host.runTimers(KidsLearnScreen::kNudgeMs);
    QTRY_COMPARE_WITH_TIMEOUT(snack(), QString("Let's listen once more, then try again!"), 10000);
    EXPECT_EQ(host.mushaf->wordPlays.size(), plays + 1);
    EXPECT_EQ(s->index(), 0);
    // Pausing the application ends the lesson at the same ayah.
    s->onAppPaused();
    QTRY_VERIFY_WITH_TIMEOUT(!s->running(), 10000);
    EXPECT_EQ(s->index(), 0);
}

} // namespace
