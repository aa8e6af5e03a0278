#include "speech_engine/whisper.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

QString failureOf(QFuture<WhisperTranscribeResponse> f) {
    try {
        f.waitForFinished();
        f.result();
    } catch (const WhisperException &e) {
        return e.toString();
    }
    return {};
}

// The fake engine library reads its script and writes its log through
// these files.
class FakeEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        scriptPath = dir.filePath("script.txt");
        logPath = dir.filePath("log.txt");
        qputenv("NURAVO_FAKE_ENGINE_SCRIPT", scriptPath.toUtf8());
        qputenv("NURAVO_FAKE_ENGINE_LOG", logPath.toUtf8());
        wav = dir.filePath("a.wav");
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(44 + 3200, '\0'));
    }
    void TearDown() override {
        Whisper::setLibraryFileNameForTesting(std::nullopt);
        Whisper::resetProbeForTesting();
    }
    void script(const QByteArray &lines) {
        QFile f(scriptPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
    }
    QList<QByteArray> logLines() {
        QFile f(logPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> out = f.readAll().split('\n');
        out.removeAll(QByteArray());
        return out;
    }
    TranscribeRequest request() const {
        TranscribeRequest r;
        r.audio = wav;
        return r;
    }

    QTemporaryDir dir;
    QString scriptPath, logPath, wav;
};

TEST(WhisperRequest, KeysInOrderAndAudioCtxLastOnlyWhenGiven) {
    TranscribeRequest r;
    r.audio = "/tmp/x.wav";
    r.isRealtime = true;
    const QByteArray text = TranscribeRequestDto::fromTranscribeRequest(r, "/m.bin").toRequestString();
    const QStringList keys{"@type",
                           "audio",
                           "model",
                           "is_translate",
                           "threads",
                           "is_verbose",
                           "language",
                           "is_special_tokens",
                           "is_no_timestamps",
                           "n_processors",
                           "split_on_word",
                           "no_fallback",
                           "is_realtime",
                           "diarize",
                           "speed_up"};
    struct Case {
        int audioCtx;
        bool hasCtx;
    };
    for (const Case c : {Case{0, false}, Case{-5, false}, Case{1, true}, Case{400, true}}) {
        SCOPED_TRACE(c.audioCtx);
        const auto j = nlohmann::ordered_json::parse(Whisper::withAudioCtx(text, c.audioCtx).toStdString());
        QStringList got;
        for (auto it = j.begin(); it != j.end(); ++it)
            got << QString::fromStdString(it.key());
        QStringList want = keys;
        if (c.hasCtx)
            want << "audio_ctx";
        EXPECT_EQ(got, want);
        if (c.hasCtx)
            EXPECT_EQ(j["audio_ctx"].get<int>(), c.audioCtx);
        EXPECT_EQ(j["@type"], "getTextFromWavFile");
        EXPECT_EQ(j["threads"], 6);
        EXPECT_EQ(j["language"], "ar");
        EXPECT_EQ(j["is_no_timestamps"], true);
        EXPECT_EQ(j["is_realtime"], true);
        EXPECT_EQ(j["model"], "/m.bin");
    }
}

TEST(WhisperRequest, ValueSemanticsAndTextForm) {
    TranscribeRequest a, b;
    a.audio = b.audio = "/x.wav";
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.noFallback = true;
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.toString().startsWith("TranscribeRequest(audio: /x.wav, isTranslate: false, threads: 6"));
    EXPECT_EQ(a.copyWith("/y.wav").audio, "/y.wav");
}

TEST(WhisperReply, ParsesTextUntrimmedAndSegmentsInTensOfMs) {
    const auto r = WhisperTranscribeResponse::fromJsonText(
        R"({"@type":"t","text":"  بسم الله ","segments":[{"from_ts":12.9,"to_ts":250,"text":"x"}]})");
    EXPECT_EQ(r.text, QString::fromUtf8("  بسم الله "));
    ASSERT_TRUE(r.segments);
    ASSERT_EQ(r.segments->size(), 1);
    EXPECT_EQ(r.segments->at(0).fromTs.count(), 120);
    EXPECT_EQ(r.segments->at(0).toTs.count(), 2500);
    EXPECT_EQ(
        r, WhisperTranscribeResponse::fromJsonText(
               R"({"@type":"t","text":"  بسم الله ","segments":[{"from_ts":12,"to_ts":250,"text":"x"}]})"));
    for (const char *bad :
         {R"({"text":"a"})", R"({"@type":"t","text":3})", R"({"@type":"t","text":"a","segments":{}})",
          R"({"@type":"t","text":"a","segments":[{"from_ts":"1","to_ts":2,"text":""}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(WhisperTranscribeResponse::fromJsonText(bad), WhisperException);
    }
}

TEST_F(FakeEngine, EveryReplyKindThroughTheLoadedLibrary) {
    EXPECT_TRUE(Whisper::isEngineAvailable());
    struct Case {
        QByteArray line;
        QString text;    // on success
        QString failure; // text form, or a prefix of it
    };
    const QList<Case> cases{
        {"text   بسم الله  ", QString::fromUtf8("  بسم الله  "), {}},
        {"null", {}, "Exception: whisper native request failed (out of memory?)"},
        {R"(raw {"@type":"error","message":"model not found"})", {}, "Exception: model not found"},
        {R"(raw {"@type":"x","text":null,"message":"busy"})", {}, "Exception: busy"},
        {"raw not json at all", {}, "Exception: FormatException"},
        {R"(raw ["text"])", {}, "Exception: TypeError"},
        {R"(raw {"text":"no type"})", {}, "Exception: reply field \"@type\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        script(c.line + "\n");
        auto f = Whisper::transcribe("/model.bin", request());
        if (c.failure.isEmpty()) {
            f.waitForFinished();
            EXPECT_EQ(f.result().text, c.text);
        } else {
            EXPECT_TRUE(failureOf(f).startsWith(c.failure)) << failureOf(f).toStdString();
        }
    }
    // The audio file reached the engine as it is.
    const QList<QByteArray> log = logLines();
    ASSERT_EQ(log.size(), cases.size());
    EXPECT_TRUE(log.front().endsWith("\t3244"));
}

TEST_F(FakeEngine, AbsentLibraryFailsTranscribeOnlyAndIsProbedAsUnavailable) {
    Whisper::setLibraryFileNameForTesting(QStringLiteral("libnuravo_no_such_engine.so"));
    Whisper::resetProbeForTesting();
    EXPECT_FALSE(Whisper::isEngineAvailable());
    EXPECT_TRUE(failureOf(Whisper::transcribe("/m.bin", request()))
                    .startsWith("Exception: Failed to load dynamic library 'libnuravo_no_such_engine.so'"));
    auto freed = Whisper::freeModel();
    freed.waitForFinished(); // completes normally
    Whisper::cancelTranscribe();
    SUCCEED();
}

TEST_F(FakeEngine, CancelEndsASlowTranscription) {
    script("slow\n");
    auto f = Whisper::transcribe("/m.bin", request());
    QDeadlineTimer started(20000);
    while (logLines().isEmpty() && !started.hasExpired())
        QThread::msleep(5);
    ASSERT_FALSE(logLines().isEmpty());
    Whisper::cancelTranscribe();
    QDeadlineTimer done(20000);
    while (!f.isFinished() && !done.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(failureOf(f), "Exception: cancelled");
}

TEST_F(FakeEngine, TranscriptionsAndModelReleaseNeverOverlap) {
    script("delay 150 a\ndelay 150 b\ndelay 150 c\n");
    QList<QFuture<WhisperTranscribeResponse>> all;
    for (int i = 0; i < 3; ++i)
        all << Whisper::transcribe("/m.bin", request());
    auto freed = Whisper::freeModel();
    QStringList texts;
    for (auto &f : all) {
        f.waitForFinished();
        texts << f.result().text;
    }
    freed.waitForFinished();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"a", "b", "c"}));
}

} // namespace

// The engine is looked for by its soname before the bare name (on Debian a
// development package's link) in each place, the package's own folder first.
TEST(WhisperLibrary, VersionedNameFirstInEachPlace) {
    const QStringList candidates = Whisper::libraryCandidates();
    ASSERT_EQ(candidates.size(), 6);
    EXPECT_TRUE(candidates[0].endsWith("/lib/nuravo/libwhisper.so.1")) << candidates[0].toStdString();
    EXPECT_TRUE(candidates[1].endsWith("/lib/nuravo/libwhisper.so")) << candidates[1].toStdString();
    EXPECT_TRUE(candidates[2].endsWith("/bin/libwhisper.so.1")) << candidates[2].toStdString();
    EXPECT_EQ(candidates.mid(4), (QStringList{"libwhisper.so.1", "libwhisper.so"}));
    // The fake engine of the tests is built with that soname and found by it.
    EXPECT_TRUE(QFileInfo(candidates[0]).isSymLink());
    Whisper::resetProbeForTesting();
    EXPECT_TRUE(Whisper::isEngineAvailable());
}
