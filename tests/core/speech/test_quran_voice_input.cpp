#include "core/speech/quran_voice_input.h"

#include "core/speech/whisper_model_store.h"
#include "speech_engine/whisper.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Writes a small WAV file where it is told, or fails as scripted.
class FakeRecorder : public VoiceSearchRecorder {
  public:
    bool permission = true;
    bool throwOnStart = false;
    bool reportPath = true;
    QString path;
    bool hasPermission() override { return permission; }
    bool start(const QString &p) override {
        if (throwOnStart)
            throw std::runtime_error("device busy");
        path = p;
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(44 + 3200, '\0')) > 0;
    }
    std::optional<QString> stop() override {
        if (!reportPath)
            return std::nullopt;
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    void dispose() override {}
};

class VoiceInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("NURAVO_FAKE_ENGINE_SCRIPT", dir.filePath("script.txt").toUtf8());
        qunsetenv("NURAVO_FAKE_ENGINE_LOG");
        WhisperModelStore::Config c;
        c.directory = dir.path();
        c.baseUrl = [] { return QStringLiteral("http://127.0.0.1:9"); }; // refused: never downloads
        store = std::make_unique<WhisperModelStore>(c);
        setModel(true);
    }
    void TearDown() override {
        Whisper::setLibraryFileNameForTesting(std::nullopt);
        Whisper::resetProbeForTesting();
    }
    void setModel(bool present) {
        QFile model(dir.filePath("ggml-quran-base-q5_0.bin"));
        if (!present) {
            model.remove();
            return;
        }
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        ASSERT_TRUE(model.resize(WhisperModelStore::kMinimumBytes));
    }
    void script(const QByteArray &lines) {
        QFile f(dir.filePath("script.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
    }
    std::unique_ptr<QuranVoiceInput> make() {
        QuranVoiceInput::Seams s;
        s.modelStore = store.get();
        s.makeRecorder = [this] {
            auto r = std::make_unique<FakeRecorder>();
            recorder = r.get();
            return r;
        };
        return std::make_unique<QuranVoiceInput>(s);
    }

    QTemporaryDir dir;
    std::unique_ptr<WhisperModelStore> store;
    FakeRecorder *recorder = nullptr;
};

TEST_F(VoiceInputTest, TranscribesAndAlwaysDeletesTheRecording) {
    struct Case {
        const char *name;
        QByteArray script;
        bool model;
        bool reportPath;
        std::optional<QString> answer;
    };
    const QList<Case> cases{
        {"text, trimmed", "text   قل هو الله احد  \n", true, true, QString::fromUtf8("قل هو الله احد")},
        {"recorder reports no path", "text الفلق\n", true, false, QString::fromUtf8("الفلق")},
        {"blank transcript is empty, not nothing", "text    \n", true, true, QString()},
        {"engine gives null", "null\n", true, true, std::nullopt},
        {"engine message only",
         R"(raw {"@type":"e","message":"bad"})"
         "\n",
         true, true, std::nullopt},
        {"model missing, not downloadable", "text x\n", false, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script(c.script);
        setModel(c.model);
        auto input = make();
        recorder->reportPath = c.reportPath;
        ASSERT_TRUE(QCoro::waitFor(input->startRecording()));
        const QString path = *input->recordingPath();
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_TRUE(
            QRegularExpression("^voice_search_\\d+\\.wav$").match(QFileInfo(path).fileName()).hasMatch());
        EXPECT_NE(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
        const std::optional<QString> answer = QCoro::waitFor(input->stopAndTranscribe());
        EXPECT_EQ(answer.has_value(), c.answer.has_value());
        if (answer && c.answer)
            EXPECT_EQ(*answer, *c.answer);
        EXPECT_FALSE(QFile::exists(path));
        QCoro::waitFor(input->dispose());
    }
}

TEST_F(VoiceInputTest, FailuresToStartAndStopsWithoutARecording) {
    auto input = make();
    EXPECT_EQ(QCoro::waitFor(input->stopAndTranscribe()), std::nullopt);
    recorder->permission = false;
    EXPECT_FALSE(QCoro::waitFor(input->startRecording()));
    recorder->permission = true;
    recorder->throwOnStart = true;
    EXPECT_FALSE(QCoro::waitFor(input->startRecording()));
    // Cancel after a start leaves no file.
    recorder->throwOnStart = false;
    ASSERT_TRUE(QCoro::waitFor(input->startRecording()));
    const QString path = *input->recordingPath();
    QCoro::waitFor(input->cancel());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(VoiceInputTest, OfferedOnlyWithTheEngineAndTheModel) {
    EXPECT_TRUE(QuranVoiceInput::whisperAvailable(store.get()).result());
    setModel(false);
    EXPECT_FALSE(QuranVoiceInput::whisperAvailable(store.get()).result());
    setModel(true);
    Whisper::setLibraryFileNameForTesting(QStringLiteral("libnuravo_no_such_engine.so"));
    Whisper::resetProbeForTesting();
    EXPECT_FALSE(QuranVoiceInput::whisperAvailable(store.get()).result());
}

} // namespace
