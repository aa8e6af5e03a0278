// Word audio and the word-study controller: playlists, the sounding word,
// the hooks around every playback, toggling, and one download at a time.
#include "tests/packages/surafolio_words/words_test_support.h"

#include "surafolio_facade.h"
#include "words/word_audio_service.h"

#include <QPromise>

namespace {

// Records what the service asks of its player; the test plays it forward.
class FakePlayer : public WordAudioPlayer {
  public:
    void setPlaylist(const QStringList &urls) override {
        if (failNext)
            throw std::runtime_error("no audio device");
        playlist = urls;
    }
    QFuture<bool> prepare() override { return library; }
    void play() override { ++plays; }
    void stop() override { ++stops; }
    void advance(int index) { emit currentIndexChanged(index); }
    void finish() { emit completed(); }
    QStringList playlist;
    int plays = 0, stops = 0;
    bool failNext = false;
    QFuture<bool> library = QtFuture::makeReadyFuture(true); // libmpv opening, or open
};

class WordAudioTest : public WordsTest {
  public:
    void SetUp() override {
        WordsTest::SetUp();
        auto p = std::make_unique<FakePlayer>();
        player = p.get();
        service = std::make_unique<WordAudioService>(std::move(p));
        WordAudioService::setInstance(service.get());
        WordAudioService::baseUrl() = "https://words.test";
        WordAudioService::wordCounter = [](int surah, int ayah) {
            return surah == 1 && ayah == 3 ? 4 : 0; // five table entries, the last the end mark
        };
        Surafolio::instance().setWordAudioPlaybackHooks(
            [this]() -> QCoro::Task<void> {
                hooks << "before";
                co_return;
            },
            [this] { hooks << "after"; });
        service->init();
    }
    void TearDown() override {
        ControllerRegistry::instance().clear();
        Surafolio::instance().setWordAudioPlaybackHooks({}, {});
        WordAudioService::wordCounter = nullptr;
        WordAudioService::setInstance(nullptr);
        service.reset();
        WordsTest::TearDown();
    }
    FakePlayer *player = nullptr;
    std::unique_ptr<WordAudioService> service;
    QStringList hooks;
};

TEST_F(WordAudioTest, WordAddressesArePadded) {
    EXPECT_EQ(WordAudioService::wordUrl({1, 3, 7}), "https://words.test/wbw/001_003_007.mp3");
    EXPECT_EQ(WordAudioService::wordUrl({2, 255, 1}), "https://words.test/wbw/002_255_001.mp3");
}

TEST_F(WordAudioTest, AyahPlaysItsWordsInOrderAndHighlightsEach) {
    QList<std::optional<WordRef>> sounded;
    QObject::connect(&service->soundingWord, &ObservableBase::changed,
                     [&] { sounded << service->soundingWord.value(); });
    runTask(service->playAyahWords(1, 3));
    EXPECT_EQ(
        player->playlist,
        (QStringList{"https://words.test/wbw/001_003_001.mp3", "https://words.test/wbw/001_003_002.mp3",
                     "https://words.test/wbw/001_003_003.mp3", "https://words.test/wbw/001_003_004.mp3"}));
    EXPECT_EQ(player->plays, 1);
    EXPECT_TRUE(service->isPlaying.value());
    EXPECT_TRUE(service->isAyahMode.value());
    EXPECT_EQ(service->currentWord.value(), (WordRef{1, 3, 0}));
    for (int i = 0; i < 4; ++i)
        player->advance(i);
    player->finish();
    EXPECT_EQ(sounded, (QList<std::optional<WordRef>>{WordRef{1, 3, 1}, WordRef{1, 3, 2}, WordRef{1, 3, 3},
                                                      WordRef{1, 3, 4}, std::nullopt}));
    EXPECT_FALSE(service->isPlaying.value());
    EXPECT_FALSE(service->currentWord.value());
    EXPECT_EQ(hooks, (QStringList{"before", "after"}));
}

// The player may still be opening (libmpv, off the UI thread): a word asked
// meanwhile waits for it, then plays.
TEST_F(WordAudioTest, AWordAskedWhileThePlayerOpensPlaysOnceOpen) {
    QPromise<bool> opening;
    opening.start();
    player->library = opening.future();
    QCoro::Task<void> play = service->playWord({1, 1, 1});
    QCoreApplication::processEvents();
    EXPECT_TRUE(player->playlist.isEmpty());
    EXPECT_EQ(player->plays, 0);
    opening.addResult(true);
    opening.finish();
    runTask(std::move(play));
    EXPECT_EQ(player->playlist, QStringList{"https://words.test/wbw/001_001_001.mp3"});
    EXPECT_EQ(player->plays, 1);
}

TEST_F(WordAudioTest, HooksComeInPairs) {
    const struct {
        const char *what;
        std::function<void(WordAudioTest &)> run;
        QStringList hooks;
        int plays;
    } cases[] = {
        {"two words each to its end",
         [](WordAudioTest &t) {
             runTask(t.service->playWord({1, 1, 1}));
             t.player->finish();
             runTask(t.service->playWord({1, 1, 2}));
             t.player->finish();
         },
         {"before", "after", "before", "after"},
         2},
        {"a word while an ayah plays",
         [](WordAudioTest &t) {
             runTask(t.service->playAyahWords(1, 3));
             runTask(t.service->playWord({1, 3, 2}));
         },
         {"before", "after", "before"},
         2},
        {"an ayah without words", [](WordAudioTest &t) { runTask(t.service->playAyahWords(2, 1)); }, {}, 0},
        {"the player fails",
         [](WordAudioTest &t) {
             t.player->failNext = true;
             runTask(t.service->playWord({1, 1, 1}));
         },
         {},
         0},
        {"stopped by hand",
         [](WordAudioTest &t) {
             runTask(t.service->playWord({1, 1, 1}));
             runTask(t.service->stop());
             runTask(t.service->stop());
         },
         {"before", "after"},
         1},
    };
    for (const auto &c : cases) {
        hooks.clear();
        player->plays = 0;
        c.run(*this);
        EXPECT_EQ(hooks, c.hooks) << c.what;
        EXPECT_EQ(player->plays, c.plays) << c.what;
        runTask(service->stop());
        player->failNext = false;
    }
    EXPECT_FALSE(service->isPlaying.value());
    EXPECT_FALSE(service->isLoading.value());
}

TEST_F(WordAudioTest, NothingBeforeInitAndOfflineGivesTheHostItsAudioBack) {
    WordAudioService fresh(std::make_unique<FakePlayer>());
    runTask(fresh.playWord({1, 1, 1}));
    EXPECT_FALSE(fresh.isPlaying.value());
    EXPECT_TRUE(hooks.isEmpty());

    FakeConnectivityMonitor monitor;
    struct Offline : ConnectivityMonitor {
        QStringList checkConnectivity() override { return {QStringLiteral("none")}; }
    } offline;
    InternetConnectionService net(&offline);
    net.init();
    InternetConnectionController ctrl(&net);
    InternetConnectionController *before = &InternetConnectionController::instance();
    InternetConnectionController::setInstance(&ctrl);
    runTask(service->playAyahWords(1, 3));
    InternetConnectionController::setInstance(before);
    EXPECT_EQ(hooks, (QStringList{"before", "after"}));
    EXPECT_EQ(player->plays, 0);
    EXPECT_FALSE(service->isPlaying.value());
}

TEST_F(WordAudioTest, ControllerTogglesWordAndAyah) {
    WordInfoCtrl &ctrl = WordInfoCtrl::instance();
    ChannelLog log(ctrl);
    runTask(ctrl.playWordAudio({1, 3, 2}));
    EXPECT_TRUE(service->isPlaying.value());
    runTask(ctrl.playWordAudio({1, 3, 2})); // the same word again stops it
    EXPECT_FALSE(service->isPlaying.value());
    runTask(ctrl.playWordAudio({1, 3, 2}));
    runTask(ctrl.playAyahWordsAudio({1, 3, 2})); // a word of that ayah plays: the ayah starts
    EXPECT_TRUE(service->isAyahMode.value());
    runTask(ctrl.playAyahWordsAudio({1, 3, 4})); // the same ayah again stops it
    EXPECT_FALSE(service->isPlaying.value());
    EXPECT_EQ(log.channels.count("word_info_audio"), 5);
    // Removing the controller stops word audio.
    runTask(ctrl.playWordAudio({1, 1, 1}));
    ControllerRegistry::instance().remove<WordInfoCtrl>();
    EXPECT_FALSE(service->isPlaying.value());
}

TEST_F(WordAudioTest, OneDownloadAtATimeAndTheStoredTab) {
    fixture.box().setValue("isTenRecitations", 1);
    WordInfoCtrl &ctrl = WordInfoCtrl::instance();
    EXPECT_TRUE(ctrl.isTenRecitations());
    ctrl.setTabIndex(0);
    EXPECT_EQ(fixture.box().value("isTenRecitations").toInt(), 0);

    ChannelLog log(ctrl);
    bool busyWhileRunning = false;
    auto both = [&]() -> QCoro::Task<void> {
        auto readings = ctrl.downloadKind(WordInfoKind::recitations);
        busyWhileRunning = ctrl.isDownloading.value() && ctrl.isPreparingDownload.value();
        co_await ctrl.downloadKind(WordInfoKind::tasreef); // returns at once
        co_await std::move(readings);
    };
    runTask(both());
    EXPECT_TRUE(busyWhileRunning);
    EXPECT_TRUE(ctrl.isKindAvailable(WordInfoKind::recitations));
    EXPECT_FALSE(ctrl.isKindAvailable(WordInfoKind::tasreef));
    EXPECT_EQ(ctrl.downloadProgress.value(), 100);
    EXPECT_EQ(ctrl.recitationsRevision, 1);
    EXPECT_FALSE(ctrl.isDownloading.value());
    EXPECT_TRUE(log.channels.contains("word_info_data"));

    backend.wordArchives.clear();
    EXPECT_FALSE(runTask(ctrl.downloadKind(WordInfoKind::eerab)).isEmpty());
    EXPECT_FALSE(ctrl.isDownloading.value());
    EXPECT_FALSE(ctrl.downloadingKind.value());
    EXPECT_EQ(ctrl.downloadProgress.value(), 0);

    // Background loads of the readings raise the revision once.
    runTask(ctrl.prewarmRecitationsSurahs({1, 114, 60}));
    EXPECT_EQ(ctrl.recitationsRevision, 2);
    const auto last = ctrl.getRecitationsInfoSync({114, 6, 3});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->word, "w114:6:3");
    runTask(ctrl.prewarmRecitationsSurahs({1}));
    EXPECT_EQ(ctrl.recitationsRevision, 2);
}

TEST(WordCount, AyahWordsLeaveOutTheEndMark) {
    QpcV4AssetsStore store;
    int id = 0;
    for (int w = 1; w <= 5; ++w)
        store.insertWord({++id, 1, 3, w, "x"});
    store.insertWord({++id, 1, 4, 1, "end"});
    EXPECT_EQ(WordAudioService::countAyahWords(&store, 1, 3), 4);
    EXPECT_EQ(WordAudioService::countAyahWords(&store, 1, 4), 0);
    EXPECT_EQ(WordAudioService::countAyahWords(&store, 9, 9), 0);
    EXPECT_EQ(WordAudioService::countAyahWords(nullptr, 1, 3), 0);
}

} // namespace
