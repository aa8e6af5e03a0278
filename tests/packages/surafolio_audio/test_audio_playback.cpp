// The controller's start, the page follower, ayah playback with its sliding
// playlist, the skips and surah playback, on mpv's null audio output.
#include "tests/packages/surafolio_audio/audio_test_support.h"

#include "quran/presentation/controllers/page_controller.h"
#include "surafolio_facade.h"

namespace {
constexpr double kAyahSeconds = 0.3;
} // namespace

TEST_F(AudioTest, InstanceTwiceStartsOnceAndClampsStoredRows) {
    fixture.box().setInt(AudioKeys::ayahReaderIndex, 99);
    fixture.box().setInt(AudioKeys::surahReaderIndex, -4);
    AudioCtrl::setEnvironmentFactory([this] { return env(); });
    AudioCtrl &a = AudioCtrl::instance();
    AudioCtrl &b = AudioCtrl::instance();
    AudioCtrl::setEnvironmentFactory({});
    EXPECT_EQ(&a, &b);
    runTask(a.waitForInit());
    EXPECT_EQ(a.initRuns(), 1);
    EXPECT_TRUE(AudioCtrl::audioServiceActive);
    EXPECT_EQ(a.state.ayahReaderIndex.value(), 11);
    EXPECT_EQ(a.state.surahReaderIndex.value(), 0);
    // The current ayah is the first ayah of the displayed page.
    EXPECT_EQ(a.state.currentAyahUQNumber.value(), quran->state.pages.at(0).first().ayahUQNumber);
    // A second controller meets the first one's focus.
    AudioCtrl other(env());
    EXPECT_FALSE(other.canPlayAudio());
    EXPECT_EQ(toasts.value(0), QStringLiteral("يتم تشغيل صوت آخر في التطبيق. يرجى إيقافه أولاً."));
}

TEST_F(AudioTest, StartFindsPresentFiles) {
    const QString surahPath =
        ReadersConstants::localSurahPath(docsDir.path(), ReadersConstants::surahReader(0), 1);
    writeFile(surahPath, "x");
    // Surah 2's ayah 255 for reciter row 0, placed before the start looks.
    writeFile(docs(ReadersConstants::ayahFileName(ReadersConstants::ayahReader(0), 2, 255, 262)), "x");
    AudioCtrl &a = makeAudio();
    EXPECT_TRUE(a.state.isSurahDownloadedByNumber(1));
    EXPECT_FALSE(a.state.isSurahDownloadedByNumber(2));
    EXPECT_TRUE(a.state.ayahsDownloadStatus.at(262));
    EXPECT_EQ(std::count(a.state.ayahsDownloadStatus.begin(), a.state.ayahsDownloadStatus.end(), true), 1);
}

TEST_F(AudioTest, RunningNumberRowNamesByMushafNumber) {
    AudioCtrl &a = makeAudio();
    a.state.ayahReaderIndex.set(3);
    const QString folder = ReadersConstants::ayahReader(3).readerNamePath;
    EXPECT_EQ(a._ayahFileNameFor(1, 1), folder + "/1.mp3");
    EXPECT_EQ(a._ayahFileNameFor(114, 6), folder + "/6236.mp3");
    a.state.ayahReaderIndex.set(4);
    const QString row4 = a._ayahFileNameFor(2, 255);
    a.state.ayahReaderIndex.set(9);
    EXPECT_EQ(a._ayahFileNameFor(2, 255), row4); // shared folder: downloaded once for both
}

TEST_F(AudioTest, PageFollowerSettlesOnTheLastPage) {
    AudioCtrl &a = makeAudio();
    QList<int> seen;
    QObject::connect(&a.state.currentAyahUQNumber, &ObservableBase::changed, &a,
                     [&] { seen << a.state.currentAyahUQNumber.value(); });
    for (int page : {5, 6, 7})
        quran->state.currentPageNumber.set(page);
    const int expected = quran->state.pages.at(6).first().ayahUQNumber;
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    QTest::qWait(400);
    EXPECT_EQ(seen, QList<int>{expected});
}

TEST_F(AudioTest, PlaylistSlidesAppendsOncePerPositionAndTurnsThePage) {
    AudioCtrl &a = makeAudio();
    placeSurahAyahs(2, toneBytes(kAyahSeconds));
    PageController *pages = quran->quranPagesController();
    QList<int> animatedTo;
    QObject::connect(pages, &PageController::animateRequested, &a,
                     [&](int page, int, QEasingCurve::Type) { animatedTo << page; });
    // Window length each time the current ayah changes.
    QList<QPair<int, int>> steps;
    QObject::connect(&a.state.currentAyahUQNumber, &ObservableBase::changed, &a, [&] {
        steps << qMakePair(a.state.currentAyahUQNumber.value(), a.playlistWindowLength());
    });
    const int first = quran->surahs.at(1).ayahs.first().ayahUQNumber; // 2:1
    runTask(a.playAyah(nullptr, first, false));
    EXPECT_TRUE(a.state.isPlaying.value());
    EXPECT_EQ(a.playlistWindowLength(), 4);
    // Run until the sixth ayah plays.
    ASSERT_TRUE(waitUntil([&] { return a.state.currentAyahUQNumber.value() >= first + 5; }));
    a.pausePlayer();
    // The first append waits for the third ayah; then one per new ayah. The
    // append is its own task, so each change sees the window before it.
    ASSERT_GE(steps.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(steps[i].first, first + i) << i;
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(steps[i].second, 4 + qMax(0, i - 2)) << i;
    const QStringList queued = a.state.audioPlayer->playlist();
    EXPECT_EQ(QSet<QString>(queued.begin(), queued.end()).size(), queued.size()) << "a position queued twice";
    EXPECT_EQ(a.state.audioPlayer->playlist().size(), a.playlistWindowLength());
    EXPECT_FALSE(a.state.isPlaying.value());
    // The page turned as the first ayah of the next page began.
    int turnAyah = 0;
    for (int uq = first + 1; uq <= first + 5 && !turnAyah; ++uq)
        if (quran->getPageNumberByAyahUqNumber(uq) != quran->getPageNumberByAyahUqNumber(uq - 1))
            turnAyah = uq;
    ASSERT_NE(turnAyah, 0) << "fixture: no page boundary in the first six ayahs";
    EXPECT_EQ(animatedTo, QList<int>{quran->getPageNumberByAyahUqNumber(turnAyah) - 1});
    EXPECT_EQ(quran->selectedAyahs.value().value(0), steps.last().first);
}

TEST_F(AudioTest, PlaylistEndsAtTheSurahsEnd) {
    AudioCtrl &a = makeAudio();
    placeSurahAyahs(1, toneBytes(kAyahSeconds));
    // (start ayah in surah 1 of 7 ayahs, window at start, ayahs that play)
    struct Row {
        int start, window, plays;
    };
    for (const Row &r : {Row{7, 1, 1}, Row{4, 4, 4}}) {
        QList<int> played;
        auto c = QObject::connect(&a.state.currentAyahUQNumber, &ObservableBase::changed, &a,
                                  [&] { played << a.state.currentAyahUQNumber.value(); });
        runTask(a.playAyah(nullptr, r.start, false));
        EXPECT_EQ(a.playlistWindowLength(), r.window) << r.start;
        ASSERT_TRUE(waitUntil([&] { return !a.state.isPlaying.value(); })) << r.start;
        QObject::disconnect(c);
        EXPECT_EQ(a.playlistWindowLength(), r.window) << "never appends from " << r.start;
        QList<int> expected;
        for (int uq = r.start; uq < r.start + r.plays; ++uq)
            expected << uq;
        EXPECT_EQ(played.mid(played.indexOf(r.start)), expected) << r.start;
        EXPECT_EQ(a.state.audioPlayer->processingState(), MpvPlayer::ProcessingState::idle);
    }
}

TEST_F(AudioTest, RepeatModeKeepsTheFirstAyah) {
    AudioCtrl &a = makeAudio();
    placeSurahAyahs(1, toneBytes(kAyahSeconds));
    AudioCtrl::loopModeResolver = [] { return std::optional(MpvPlayer::LoopMode::one); };
    runTask(a.playAyah(nullptr, 1, false));
    QTest::qWait(int(kAyahSeconds * 1000 * 3));
    EXPECT_TRUE(a.state.isPlaying.value());
    EXPECT_EQ(a.state.currentAyahUQNumber.value(), 1);
    EXPECT_EQ(a.playlistWindowLength(), 4);
    a.pausePlayer();
}

TEST_F(AudioTest, SkipsStopAtBothEnds) {
    AudioCtrl &a = makeAudio();
    const int lastOfFatiha = 7, firstOfBaqara = 8;
    struct Row {
        int at;
        bool forward;
    };
    for (const Row &r :
         {Row{6236, true}, Row{lastOfFatiha, true}, Row{1, false}, Row{firstOfBaqara, false}}) {
        a.state.currentAyahUQNumber.set(r.at);
        a.state.playSingleAyahOnly = true;
        a.state.isPlaying.set(true);
        runTask(r.forward ? a.skipNextAyah(nullptr, r.at) : a.skipPreviousAyah(nullptr, r.at));
        EXPECT_EQ(a.state.currentAyahUQNumber.value(), r.at) << r.at;
        EXPECT_FALSE(a.state.isPlaying.value()) << "single mode pauses first: " << r.at;
    }
    // Inside a surah the skip moves the current ayah and the selection.
    a.state.playSingleAyahOnly = false;
    a.state.currentAyahUQNumber.set(20);
    runTask(a.skipPreviousAyah(nullptr, 20));
    EXPECT_EQ(a.state.currentAyahUQNumber.value(), 19);
    EXPECT_EQ(quran->selectedAyahs.value(), QList<int>{19});
}

TEST_F(AudioTest, SingleAyahPlaysAndEnds) {
    AudioCtrl &a = makeAudio();
    a.state.currentAyahUQNumber.set(5);
    writeFile(docs(a.currentAyahFileName()), toneBytes(kAyahSeconds));
    monitor.set({QStringLiteral("none")}); // offline: the local file is enough
    QList<MpvPlayer::ProcessingState> states;
    QObject::connect(a.state.audioPlayer, &MpvPlayer::processingStateChanged, &a,
                     [&](MpvPlayer::ProcessingState s) { states << s; });
    runTask(a.playAyah(nullptr, 5, true));
    EXPECT_TRUE(a.state.isPlaying.value());
    ASSERT_TRUE(waitUntil([&] { return !a.state.isPlaying.value(); }));
    using S = MpvPlayer::ProcessingState;
    EXPECT_EQ(states, (QList<S>{S::loading, S::ready, S::completed, S::idle}));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(a.state.playSingleAyahOnly);
    EXPECT_EQ(quran->selectedAyahs.value(), QList<int>{5});
    EXPECT_TRUE(quran->isShowControl.value());
    EXPECT_TRUE(quran->state.isPlayExpanded.value());
}

TEST_F(AudioTest, OfflineWithoutFilesShowsTheNoConnectionToast) {
    AudioCtrl &a = makeAudio();
    monitor.set({QStringLiteral("none")});
    runTask(a.playAyah(nullptr, 5, true));
    EXPECT_FALSE(a.state.isPlaying.value());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("لا يوجد اتصال بالإنترنت")});
}

TEST_F(AudioTest, SurahOnePlaysLocallyWithoutNetworkAndKeepsItsPlace) {
    monitor.set({QStringLiteral("none")});
    writeFile(ReadersConstants::localSurahPath(docsDir.path(), ReadersConstants::surahReader(0), 1),
              toneBytes(3.0));
    AudioCtrl &a = makeAudio();
    runTask(a.startDownloadOrPlayExistsSurah());
    EXPECT_TRUE(a.state.isPlaying.value());
    EXPECT_TRUE(toasts.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return a.state.lastPosition.value() >= 1; }));
    a.pausePlayer();
    EXPECT_EQ(fixture.box().getInt(AudioKeys::lastPosition), a.state.lastPosition.value());
    EXPECT_EQ(fixture.box().getInt(AudioKeys::lastSurah), 1);
    EXPECT_EQ(fixture.box().getInt(AudioKeys::selectedSurahIndex), 0);
    EXPECT_EQ(Surafolio::instance().formatLastPositionToTime(),
              AudioCtrl::formatDuration(a.state.lastPosition.value()));

    // Resume prepares the stored surah at its place without starting it.
    a.state.stopAllAudio();
    runTask(a.lastAudioSource());
    EXPECT_EQ(a.state.audioPlayer->playlist(), QStringList{a.localSurahFilePath()});
    EXPECT_FALSE(a.state.audioPlayer->playing());
    // Nothing stored at all: surah 1 from its start.
    fixture.box().remove(AudioKeys::lastPosition);
    fixture.box().remove(AudioKeys::selectedSurahIndex);
    runTask(a.lastAudioSource());
    EXPECT_EQ(a.state.selectedSurahIndex.value(), 0);
    EXPECT_EQ(a.state.lastPosition.value(), 0);
}

TEST_F(AudioTest, OfflineSurahMissingShowsToast) {
    monitor.set({QStringLiteral("none")});
    AudioCtrl &a = makeAudio();
    runTask(a.startDownloadOrPlayExistsSurah());
    EXPECT_FALSE(a.state.isPlaying.value());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("لا يوجد اتصال بالإنترنت")});
}

namespace {
// The sound of a 16-bit mono WAV: where it begins and ends, and the longest
// run of near-silent samples between, in samples.
struct Sound {
    qsizetype first = -1, last = -1, longestQuiet = 0;
};
Sound soundOf(const QByteArray &wav) {
    Sound s;
    const qsizetype data = wav.indexOf("data");
    if (data < 0)
        return s;
    const auto *samples = reinterpret_cast<const qint16 *>(wav.constData() + data + 8);
    const qsizetype n = (wav.size() - data - 8) / 2;
    const auto quiet = [&](qsizetype i) { return std::abs(samples[i]) < 64; };
    for (qsizetype i = 0; i < n; ++i)
        if (!quiet(i)) {
            s.last = i;
            if (s.first < 0)
                s.first = i;
        }
    qsizetype run = 0;
    for (qsizetype i = s.first; s.first >= 0 && i <= s.last; ++i) {
        run = quiet(i) ? run + 1 : 0;
        s.longestQuiet = std::max(s.longestQuiet, run);
    }
    return s;
}
} // namespace

// Ayah files play one after the other without a gap, whether or not an MP3
// tells its encoder's delay and padding; and none of their sound is cut,
// the quiet onset and end of a voice-like sound neither.
TEST(MpvPlayerGapless, MP3FilesFollowEachOtherWithoutAGap) {
    struct Case {
        const char *name;
        const char *ext;
        std::function<QByteArray(int frequency)> tone;
    } cases[] = {
        {"MP3 with a gapless header", "mp3", [](int f) { return mp3ToneBytes(0.5, true, f); }},
        {"MP3 without one", "mp3", [](int f) { return mp3ToneBytes(0.5, false, f); }},
        {"FLAC", "flac", [](int f) { return toneBytes(0.5, QStringLiteral("flac"), f); }},
        {"MP3 with a gapless header, soft starts", "mp3",
         [](int f) { return mp3SoftStartBytes(0.5, true, f / 2); }},
        {"MP3 without one, soft starts", "mp3", [](int f) { return mp3SoftStartBytes(0.5, false, f / 2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            files << dir.filePath(QStringLiteral("%1.%2").arg(i).arg(QLatin1String(c.ext)));
            writeFile(files.last(), c.tone(440 + 110 * (i % 2)));
        }
        const QString out = dir.filePath(QStringLiteral("out.wav"));
        {
            MpvPlayer::Options options;
            options.extra = {{"ao", "pcm"},
                             {"ao-pcm-file", out},
                             {"audio-format", "s16"},
                             {"audio-samplerate", "44100"},
                             {"audio-channels", "mono"}};
            options.trimUntoldPadding = true;
            MpvPlayer player(options);
            player.setPlaylist(files);
            player.play();
            ASSERT_TRUE(
                waitUntil([&] { return player.processingState() == MpvPlayer::ProcessingState::completed; }));
        }
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const Sound sound = soundOf(f.readAll());
        ASSERT_GE(sound.first, 0);
        EXPECT_LE(sound.longestQuiet * 1000.0 / 44100, 10.0);
        EXPECT_NEAR((sound.last - sound.first + 1) * 1000.0 / 44100, 1500.0, 10.0);
    }
}
