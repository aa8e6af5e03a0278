#include "core/speech/whisper_recitation_source.h"

#include "core/speech/whisper_model_store.h"
#include "core/voice/voice_follow_controller.h"
#include "speech_engine/whisper.h"
#include "tests/core/speech/speech_test_support.h"
#include "tests/core/voice/shipped_text.h"
#include "tests/core/voice/voice_follow_fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// PCM the test pushes by hand in place of the microphone.
class FakePcm : public PcmSource {
  public:
    bool permission = true;
    bool failStart = false;
    bool hasPermission() const override { return permission; }
    bool start(Sink sink) override {
        if (failStart)
            return false;
        m_sink = std::move(sink);
        return true;
    }
    void stop() override { m_sink = nullptr; }
    void push(const QByteArray &pcm) {
        if (m_sink)
            m_sink(pcm);
    }

  private:
    Sink m_sink;
};

QByteArray loud(qint64 bytes) {
    QByteArray b(bytes, Qt::Uninitialized);
    for (qint64 i = 0; i + 1 < bytes; i += 2) {
        const qint16 v = (i / 2) % 2 ? 3000 : -3000;
        b[i] = char(v & 0xff);
        b[i + 1] = char((v >> 8) & 0xff);
    }
    return b;
}
QByteArray quiet(qint64 bytes) {
    return QByteArray(bytes, '\0');
}
constexpr qint64 kTickAudio = 19'200; // pushed before each tick: 0.6 s

class SourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("NURAVO_FAKE_ENGINE_SCRIPT", dir.filePath("script.txt").toUtf8());
        qputenv("NURAVO_FAKE_ENGINE_LOG", dir.filePath("log.txt").toUtf8());
        QFile model(dir.filePath("ggml-quran-base-q5_0.bin"));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        ASSERT_TRUE(model.resize(WhisperModelStore::kMinimumBytes));
        model.close();
        WhisperModelStore::Config c;
        c.directory = dir.path();
        c.baseUrl = [this] {
            ++modelUrlCalls;
            return QStringLiteral("http://127.0.0.1:9");
        };
        store = std::make_unique<WhisperModelStore>(c);
    }
    void TearDown() override {
        source.reset();
        Whisper::setLibraryFileNameForTesting(std::nullopt);
        Whisper::resetProbeForTesting();
    }

    void script(const QByteArray &lines) {
        QFile f(dir.filePath("script.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
    }
    // Transcription requests the engine saw, with the size of their file.
    QList<QPair<nlohmann::json, qint64>> engineLog() {
        QFile f(dir.filePath("log.txt"));
        QList<QPair<nlohmann::json, qint64>> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const int tab = line.lastIndexOf('\t');
            if (tab > 0)
                out.append(
                    {nlohmann::json::parse(line.left(tab).toStdString()), line.mid(tab + 1).toLongLong()});
        }
        return out;
    }

    void make(bool pauseOnly = false) {
        WhisperSourceOptions o;
        o.externalPcm = pcm;
        o.pauseOnly = pauseOnly;
        o.clock = &clock;
        o.modelStore = store.get();
        source = std::make_unique<WhisperRecitationSource>(o);
    }
    void startListening(bool pauseOnly = false) {
        make(pauseOnly);
        auto init = source->initialize([this](const QString &e) { errors << e; });
        ASSERT_TRUE(spinFor(init));
        ASSERT_TRUE(init.result());
        listen();
    }
    void listen() {
        source->listenOnce(
            "ar", [this](const QString &e) { errors << e; },
            [this](const RecognitionHypothesis &h) {
                ASSERT_EQ(h.alternatives.size(), 1);
                heard << h.alternatives.front().text;
            },
            [this] { ++sessionEnds; });
        ASSERT_TRUE(source->isListening());
    }
    void tick(const QByteArray &pcmBefore) {
        pcm->push(pcmBefore);
        clock.advance(WhisperRecitationSource::kTickMs);
    }
    bool settle() {
        return spinUntil([this] { return !source->transcribing(); });
    }

    QTemporaryDir dir;
    FakeClock clock;
    std::shared_ptr<FakePcm> pcm = std::make_shared<FakePcm>();
    std::unique_ptr<WhisperModelStore> store;
    std::unique_ptr<WhisperRecitationSource> source;
    QStringList heard, errors;
    int sessionEnds = 0;
    int modelUrlCalls = 0;
};

TEST_F(SourceTest, APauseEndsTheUtteranceAfterTheSilenceItsSpeechEarned) {
    struct Case {
        int speechTicks;
        int finalAtSilentTick;
    };
    for (const Case c : {Case{1, 7}, Case{2, 3}}) {
        SCOPED_TRACE(c.speechTicks);
        heard.clear();
        script("text  بسم الله  \n");
        startListening();
        for (int i = 0; i < c.speechTicks; ++i)
            tick(loud(kTickAudio));
        int startedAt = 0;
        for (int k = 1; k <= 8 && !startedAt; ++k) {
            tick(quiet(kTickAudio));
            if (source->transcribing())
                startedAt = k;
        }
        EXPECT_EQ(startedAt, c.finalAtSilentTick);
        ASSERT_TRUE(settle());
        EXPECT_EQ(heard, QStringList{QString::fromUtf8("بسم الله")});
        EXPECT_EQ(source->bufferLength(), 0); // a final window keeps no overlap
        EXPECT_EQ(sessionEnds, 0);
        source->stop();
    }
}

TEST_F(SourceTest, LongSpeechGivesInterimWindowsAtLeastThreeSecondsApart) {
    for (const bool pauseOnly : {false, true}) {
        SCOPED_TRACE(pauseOnly);
        startListening(pauseOnly);
        QList<qint64> starts;
        QList<qint64> buffered;
        for (int i = 0; i < 60; ++i) {
            const qint64 before = source->bufferLength() + kTickAudio;
            tick(loud(kTickAudio));
            if (source->transcribing()) {
                starts << clock.nowMs();
                buffered << before;
                ASSERT_TRUE(settle());
            }
        }
        ASSERT_GE(starts.size(), 2);
        for (int i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 1], 3000);
        if (pauseOnly) {
            for (const qint64 b : buffered)
                EXPECT_GE(b, WhisperRecitationSource::kPauseOnlyInterim);
            EXPECT_LT(buffered.front() - kTickAudio, WhisperRecitationSource::kPauseOnlyInterim);
        }
        source->stop();
    }
}

TEST_F(SourceTest, WindowsAreCutToEighteenSecondsWithTheirAudioContext) {
    struct Case {
        qint64 buffered;
        qint64 wavBytes;
        int audioCtx;
    };
    for (const Case c :
         {Case{640'000, 576'044, 1350}, Case{32'000, 32'044, 384}, Case{256'000, 256'044, 600}}) {
        SCOPED_TRACE(c.buffered);
        QFile::remove(dir.filePath("log.txt"));
        startListening();
        pcm->push(loud(c.buffered));
        for (int i = 0; i < 7 && !source->transcribing(); ++i)
            clock.advance(WhisperRecitationSource::kTickMs);
        ASSERT_TRUE(source->transcribing()) << "an interim window 3 s into speech";
        ASSERT_TRUE(settle());
        const auto log = engineLog();
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0].second, c.wavBytes);
        EXPECT_EQ(log[0].first["audio_ctx"], c.audioCtx);
        EXPECT_EQ(log[0].first["is_realtime"], true);
        EXPECT_EQ(log[0].first["no_fallback"], true);
        // The window's audio is dropped but for the overlap, and its file is gone.
        EXPECT_EQ(source->bufferLength(), WhisperRecitationSource::kOverlap);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(log[0].first["audio"].get<std::string>())));
        // In a private folder, not under a guessable name in the shared one.
        EXPECT_NE(QFileInfo(QString::fromStdString(log[0].first["audio"].get<std::string>())).absolutePath(),
                  QDir(QDir::tempPath()).absolutePath());
        source->stop();
    }
}

TEST_F(SourceTest, IdleBufferKeepsThirtySecondsAndShortTriggersWait) {
    startListening();
    pcm->push(quiet(992'000));
    EXPECT_EQ(source->bufferLength(), WhisperRecitationSource::kIdleLimit);
    source->stop();
    EXPECT_EQ(source->bufferLength(), 0);
    // Speech too short for a window: the pause passes, the audio stays.
    listen();
    tick(loud(kTickAudio));
    tick(loud(4000));
    for (int k = 0; k < 4; ++k)
        tick(quiet(100));
    EXPECT_FALSE(source->transcribing());
    EXPECT_EQ(source->bufferLength(), kTickAudio + 4000 + 400);
}

TEST_F(SourceTest, StopDuringATranscriptionEmitsNothing) {
    script("slow\n");
    startListening();
    tick(loud(kTickAudio));
    tick(loud(kTickAudio));
    for (int k = 0; k < 3; ++k)
        tick(quiet(kTickAudio));
    ASSERT_TRUE(source->transcribing());
    // Once the engine is inside the transcription, the cancel reaches it.
    ASSERT_TRUE(spinUntil([this] { return !engineLog().isEmpty(); }));
    source->stop();
    EXPECT_EQ(source->bufferLength(), 0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(SourceTest, AWindowOfAnEarlierCaptureNeverReachesTheNextOne) {
    script("delay 400 stale words\n");
    startListening();
    tick(loud(kTickAudio));
    tick(loud(kTickAudio));
    for (int k = 0; k < 3; ++k)
        tick(quiet(kTickAudio));
    ASSERT_TRUE(source->transcribing());
    source->stop();
    listen();
    pcm->push(quiet(kTickAudio));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(source->bufferLength(), kTickAudio);
}

TEST_F(SourceTest, CancelReleasesTheModelAfterThreeSecondsAtMost) {
    script("delay 1500 late\n");
    startListening();
    tick(loud(kTickAudio));
    tick(loud(kTickAudio));
    for (int k = 0; k < 3; ++k)
        tick(quiet(kTickAudio));
    ASSERT_TRUE(source->transcribing());
    ASSERT_TRUE(spinUntil([this] { return !engineLog().isEmpty(); })); // the engine is busy
    QFuture<void> done = source->cancel();
    // No event loop: the window cannot finish, so only the 3 s limit frees.
    clock.advance(3000);
    ASSERT_TRUE(spinFor(done, 30000));
    const auto log = engineLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.back().first["@type"], "freeModel");
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(SourceTest, InitializeAndCaptureFailuresUseTheirTexts) {
    // No microphone permission.
    WhisperSourceOptions o;
    o.clock = &clock;
    o.modelStore = store.get();
    o.makeRecorder = [] {
        auto p = std::make_unique<FakePcm>();
        p->permission = false;
        return p;
    };
    source = std::make_unique<WhisperRecitationSource>(o);
    auto init = source->initialize([this](const QString &e) { errors << e; });
    ASSERT_TRUE(spinFor(init));
    EXPECT_FALSE(init.result());
    EXPECT_EQ(errors, QStringList{QString::fromUtf8("الميكروفون أو النموذج غير متاح.")});
    // The model cannot be had.
    errors.clear();
    QFile::remove(dir.filePath("ggml-quran-base-q5_0.bin"));
    make();
    init = source->initialize([this](const QString &e) { errors << e; });
    ASSERT_TRUE(spinFor(init));
    EXPECT_FALSE(init.result());
    EXPECT_EQ(errors, QStringList{QString::fromUtf8("تعذّر تهيئة محرّك التلاوة الذكي.")});
    // The capture cannot start.
    errors.clear();
    pcm->failStart = true;
    make();
    source->listenOnce(
        "ar", [this](const QString &e) { errors << e; }, [](const RecognitionHypothesis &) {}, [] {});
    EXPECT_FALSE(source->isListening());
    EXPECT_EQ(errors, QStringList{QString::fromUtf8("تعذّر بدء الالتقاط الصوتي.")});
}

TEST_F(SourceTest, WithoutTheEngineNothingIsDownloadedAndVoiceFollowSaysUnavailable) {
    Whisper::setLibraryFileNameForTesting(QStringLiteral("libnuravo_no_such_engine.so"));
    Whisper::resetProbeForTesting();
    QFile::remove(dir.filePath("ggml-quran-base-q5_0.bin"));
    make();
    auto init = source->initialize([this](const QString &e) { errors << e; });
    ASSERT_TRUE(spinFor(init));
    EXPECT_FALSE(init.result());
    EXPECT_EQ(modelUrlCalls, 0);

    auto shared = std::shared_ptr<WhisperRecitationSource>(source.release());
    VoiceFollowOptions vo;
    vo.source = shared;
    vo.clock = &clock;
    vo.windowedRecognition = true;
    VoiceFollowController follow([](int) {}, [] {}, vo);
    auto answer = follow.start(shipped_text::page(604));
    ASSERT_TRUE(spinFor(answer));
    EXPECT_EQ(answer.result(),
              std::optional<QString>(QString::fromUtf8("التعرّف على الصوت غير متاح على هذا الجهاز.")));
    EXPECT_EQ(modelUrlCalls, 0);
    follow.dispose();
}

TEST_F(SourceTest, ASpokenPageIsFollowedToItsEnd) {
    const QList<PageAyah> page = shipped_text::page(604);
    ASSERT_FALSE(page.isEmpty());
    QByteArray lines;
    for (const PageAyah &a : page)
        lines += "text " + a.words.join(' ').toUtf8() + "\n";
    script(lines);
    make();
    auto shared = std::shared_ptr<WhisperRecitationSource>(source.release());
    int pageDone = 0;
    QList<int> ayahs;
    VoiceFollowOptions vo;
    vo.source = shared;
    vo.clock = &clock;
    vo.windowedRecognition = true;
    VoiceFollowController follow([&](int id) { ayahs << id; }, [&] { ++pageDone; }, vo);
    auto answer = follow.start(page);
    ASSERT_TRUE(spinFor(answer));
    ASSERT_EQ(answer.result(), std::nullopt);
    auto *src = shared.get();
    for (int i = 0; i < page.size() + 2 && !pageDone; ++i) {
        for (int k = 0; k < 2; ++k) {
            pcm->push(loud(kTickAudio));
            clock.advance(WhisperRecitationSource::kTickMs);
        }
        for (int k = 0; k < 3; ++k) {
            pcm->push(quiet(kTickAudio));
            clock.advance(WhisperRecitationSource::kTickMs);
        }
        ASSERT_TRUE(spinUntil([&] { return !src->transcribing(); }));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(pageDone, 1);
    EXPECT_TRUE(ayahs.contains(page.at(page.size() - 2).ayahId));
    follow.dispose();
}

} // namespace
