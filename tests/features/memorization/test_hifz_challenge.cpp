#include "tests/features/memorization/memo_fakes.h"

#include "core/l10n/l10n.h"
#include "features/memorization/hifz_challenge_screen.h"
#include "widgets/modal_overlay.h"

#include <QPushButton>

namespace {

TEST(HifzScore, AccuracyAndTime) {
    const struct {
        int correct, total, accuracy;
    } scores[] = {{2, 3, 67}, {3, 3, 100}, {1, 8, 13}, {0, 4, 0}, {0, 0, 0}, {4, 5, 80}};
    for (const auto &c : scores)
        EXPECT_EQ(HifzChallengeScreen::accuracyOf(c.correct, c.total), c.accuracy)
            << c.correct << "/" << c.total;
    const struct {
        qint64 ms;
        const char *text;
    } times[] = {{0, "0:00"}, {9'500, "0:09"}, {65'000, "1:05"}, {3'600'000, "60:00"}};
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    for (const auto &t : times)
        EXPECT_EQ(HifzChallengeScreen::elapsedText(t.ms), QString::fromLatin1(t.text));
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    EXPECT_EQ(HifzChallengeScreen::elapsedText(65'000), QStringLiteral("١:٠٥"));
    l10n::setCurrentLocale(std::nullopt);
}

class HifzTest : public MemoFixture {
  protected:
    QList<std::pair<int, int>> finished;

    HifzChallengeScreen *open(std::optional<int> surah) {
        auto *s = show(new HifzChallengeScreen(surah, [this](int n, int a) { finished.append({n, a}); }));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return s;
    }
    void startReciting(HifzChallengeScreen *s) {
        s->_toggleRecite();
        QTRY_VERIFY_WITH_TIMEOUT(s->reciting(), 10000);
    }
    // Says the ayah and lets voice follow's highlight catch up.
    void say(int surah, int ayah) {
        host.source->hear(recite(surah, ayah));
        host.clock.advance(3000);
    }
    QStringList resultRows(HifzChallengeScreen *s) {
        QStringList out;
        if (!s->resultDialog())
            return out;
        for (int r = 0; r < 5; ++r)
            if (auto *v = s->resultDialog()->findChild<QLabel *>(QStringLiteral("resultValue%1").arg(r)))
                out << v->property("row").toString() + "=" + v->text();
        return out;
    }
};

TEST_F(HifzTest, OpensTheGivenSurahOrTheList) {
    const struct {
        std::optional<int> surah;
        bool inMushaf;
    } cases[] = {{std::nullopt, false}, {0, false}, {115, false}, {1, true}, {114, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.surah.value_or(-1));
        auto *s = open(c.surah);
        EXPECT_EQ(s->inMushaf(), c.inMushaf);
        if (c.inMushaf) {
            EXPECT_EQ(s->surah(), *c.surah);
            EXPECT_TRUE(ctrl.hifzActive);
            EXPECT_EQ(ctrl.hifzSurah, c.surah);
        }
        delete s;
    }
}

TEST_F(HifzTest, SearchFindsSurahsByNumberAndName) {
    auto *s = open(std::nullopt);
    const struct {
        const char *query;
        QList<int> some;
        int count;
    } cases[] = {
        {"", {1, 114}, 114}, {"112", {112}, 1}, {"الاخلاص", {112}, 1}, {"ikhlas", {112}, 1}, {"zzz", {}, 0}};
    for (const auto &c : cases) {
        s->setSearch(QString::fromUtf8(c.query));
        const QList<int> listed = s->listedSurahs();
        EXPECT_EQ(listed.size(), c.count) << c.query;
        for (int n : c.some)
            EXPECT_TRUE(listed.contains(n)) << c.query << " " << n;
    }
}

TEST_F(HifzTest, ARecitedSurahScoresFullAndReportsOnce) {
    auto *s = open(112);
    startReciting(s);
    EXPECT_EQ(s->nextIndex(), 1) << "voice follow announces the first ayah at once";
    for (int a = 1; a <= 4; ++a)
        say(112, a);
    host.clock.advance(VoiceFollowController::kPageDoneLatchMs + 1000);
    QTRY_VERIFY_WITH_TIMEOUT(s->finished(), 10000);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0], std::make_pair(112, 100));
    EXPECT_EQ(resultRows(s).mid(0, 2), (QStringList{"Accuracy=100%", "Correct=4 / 4"}));
    // The English sentence names the surah in English.
    auto *sentence = s->resultDialog()->findChild<QLabel *>("resultSentence");
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->text(), "You recited Al-Ikhlas from memory. May Allah accept it.");
    EXPECT_FALSE(s->resultDialog()->findChild<QLabel *>("struggledNote"));
    EXPECT_TRUE(difficult.all().isEmpty());
    EXPECT_EQ(ctrl.hifzRevealedAyahs.size(), 4);
    s->_onPageCompleted();
    EXPECT_EQ(finished.size(), 1) << "a second finish does nothing";
}

TEST_F(HifzTest, SkippedAyahsAreStruggledAndGoToTheReviewList) {
    auto *s = open(112);
    startReciting(s);
    say(112, 1);
    s->_skip(); // ayah 2
    s->_skip(); // ayah 3
    EXPECT_EQ(s->nextIndex(), 3);
    EXPECT_FALSE(s->finished());
    s->_skip(); // the last ayah finishes at once
    ASSERT_TRUE(s->finished());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].second, 25);
    EXPECT_EQ(resultRows(s), (QStringList{"Accuracy=25%", "Correct=1 / 4", "Struggled=3", "Time=0:00"}));
    EXPECT_TRUE(s->resultDialog()->findChild<QLabel *>("struggledNote"));
    QList<int> review;
    for (const DifficultAyah &d : difficult.all())
        review << d.ayah;
    EXPECT_EQ(review, (QList<int>{2, 3, 4}));
    // The end shows every ayah, the struggled ones still marked.
    EXPECT_EQ(ctrl.hifzStruggledAyahs.size(), 3);
    EXPECT_EQ(ctrl.hifzRevealedAyahs.size(), 1);
    EXPECT_FALSE(s->reciting());
}

TEST_F(HifzTest, StartingOnALaterPageCountsEarlierAyahsAsPassed) {
    auto *s = open(67);
    const QList<int> ids = s->ayahIds();
    ASSERT_EQ(ids.size(), 30);
    const int firstPage = s->page();
    s->onPageChanged(firstPage); // the next page, 0-based index
    ASSERT_EQ(s->page(), firstPage + 1);
    startReciting(s);
    const int onNextPage = s->nextIndex() - 1;
    ASSERT_GT(onNextPage, 0);
    EXPECT_EQ(ctrl.hifzStruggledAyahs.size(), onNextPage);
    EXPECT_EQ(difficult.all().size(), onNextPage);
    EXPECT_EQ(difficult.all().first().text, TextMushaf::toReader(shipped_text::all().at(ids[0] - 1)).imlaei);
}

TEST_F(HifzTest, PeekShowsTheNextAyahForAMomentOnly) {
    auto *s = open(112);
    startReciting(s);
    const int second = s->ayahIds().at(1);
    s->_onWord(112, 2, 2); // two words of ayah 2 already said
    s->_peek();
    EXPECT_TRUE(ctrl.hifzRevealedAyahs.contains(second));
    s->_peek(); // already shown: nothing
    host.runTimers(HifzChallengeScreen::kPeekMs);
    EXPECT_FALSE(ctrl.hifzRevealedAyahs.contains(second));
    EXPECT_EQ(ctrl.hifzRevealedWordCounts.value(second), 2) << "the words said before come back";

    // Reached by voice follow while peeking: it stays shown.
    s->_peek();
    s->_onAyah(second);
    host.runTimers(HifzChallengeScreen::kPeekMs);
    EXPECT_TRUE(ctrl.hifzRevealedAyahs.contains(second));
}

TEST_F(HifzTest, ResetLastAndResetSurah) {
    auto *s = open(112);
    s->_resetLast();
    EXPECT_EQ(s->nextIndex(), 0) << "nothing to undo";
    s->_skip();
    EXPECT_EQ(s->nextIndex(), 1);
    s->_resetLast();
    EXPECT_EQ(s->nextIndex(), 0);
    EXPECT_EQ(s->currentIndex(), -1);
    EXPECT_TRUE(ctrl.hifzStruggledAyahs.isEmpty());
    startReciting(s);
    const auto started = s->startedAt();
    ASSERT_TRUE(started);
    s->_skip();
    s->_resetSurah();
    EXPECT_TRUE(ctrl.hifzStruggledAyahs.isEmpty());
    EXPECT_EQ(s->nextIndex(), 0) << "while reciting, Peek and Skip act on the first ayah again";
    EXPECT_EQ(s->currentIndex(), -1);
    EXPECT_TRUE(s->startedAt()) << "the clock starts again at once while reciting";
}

TEST_F(HifzTest, RecordingSavesATakeAndPausingDiscardsIt) {
    auto *s = open(112);
    s->_toggleRecord();
    QTRY_VERIFY_WITH_TIMEOUT(s->recording(), 10000);
    s->_toggleRecord();
    QTRY_VERIFY_WITH_TIMEOUT(!s->recording(), 10000);
    ASSERT_EQ(host.added.size(), 1);
    EXPECT_EQ(host.added[0].title, QString::fromUtf8("الإخلاص — Hifz"));
    EXPECT_EQ(host.added[0].surahNumber, 112);
    EXPECT_EQ(host.added[0].durationMs, 4200);
    EXPECT_EQ(snack(), "Saved to \"My Recordings\".");
    EXPECT_FALSE(s->hearButton()->isHidden());
    s->hearButton()->click();
    EXPECT_TRUE(host.calls.contains("toggle hifz_recording /tmp/take.wav"));

    s->_toggleRecord();
    QTRY_VERIFY_WITH_TIMEOUT(s->recording(), 10000);
    s->onAppPaused();
    EXPECT_FALSE(s->recording());
    EXPECT_TRUE(host.calls.contains("recorder cancel"));
    EXPECT_EQ(host.added.size(), 1);
}

TEST_F(HifzTest, AModelThatCannotStartGivesWayToTheSystemRecogniser) {
    host.modelSource = std::make_shared<ScriptedSource>();
    host.modelSource->initResult = false;
    auto *s = open(112);
    QTRY_VERIFY_WITH_TIMEOUT(!s->ayahIds().isEmpty(), 10000);
    startReciting(s);
    EXPECT_EQ(host.modelSource->initCalls, 1);
    EXPECT_EQ(host.source->listenCalls, 1);
}

TEST_F(HifzTest, RefusedMicrophoneOrMissingDataSaySo) {
    host.mic = false;
    auto *s = open(112);
    s->_toggleRecite();
    QTRY_COMPARE_WITH_TIMEOUT(snack(), QString("Microphone permission is needed to recite."), 10000);
    EXPECT_FALSE(s->reciting());
    delete s;
    s = open(std::nullopt);
    s->_open(1);
    host.mushaf->empty = true;
    QTRY_VERIFY_WITH_TIMEOUT(!s->inMushaf(), 10000);
    EXPECT_EQ(snack(), "Mushaf data is not loaded yet — try again in a moment.");
}

} // namespace
