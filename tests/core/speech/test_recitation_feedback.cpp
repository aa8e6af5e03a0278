#include "core/speech/recitation_feedback.h"

#include "core/recording/wav_util.h"
#include "core/speech/whisper_model_store.h"
#include "speech_engine/whisper.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

const QString kText = QString::fromUtf8("واحد اثنان ثلاثة");

QByteArray samples(qint64 count, const std::function<qint16(qint64)> &value = {}) {
    QByteArray out(count * 2, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i)
        qToLittleEndian<qint16>(value ? value(i) : qint16(i % 100), out.data() + 2 * i);
    return out;
}

qint16 sampleAt(const QByteArray &pcm, qint64 i) {
    return qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
}

class FeedbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid() && temp.isValid());
        qputenv("NURAVO_FAKE_ENGINE_SCRIPT", dir.filePath("script.txt").toUtf8());
        qputenv("NURAVO_FAKE_ENGINE_LOG", dir.filePath("log.txt").toUtf8());
        WhisperModelStore::Config c;
        c.directory = dir.path();
        c.baseUrl = [] { return QStringLiteral("http://127.0.0.1:9"); }; // never downloads
        store = std::make_unique<WhisperModelStore>(c);
        QFile model(dir.filePath(QString::fromLatin1(WhisperModelStore::kModelFileName)));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        ASSERT_TRUE(model.resize(WhisperModelStore::kMinimumBytes));
    }
    void TearDown() override {
        qunsetenv("NURAVO_FAKE_ENGINE_LOG");
        Whisper::setLibraryFileNameForTesting(std::nullopt);
        Whisper::resetProbeForTesting();
    }
    void script(const QByteArray &lines) {
        QFile f(dir.filePath("script.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
        QFile::remove(dir.filePath("log.txt"));
    }
    // The size of the audio file each transcription was given.
    QList<qint64> transcribedSizes() {
        QFile f(dir.filePath("log.txt"));
        QList<qint64> sizes;
        if (!f.open(QIODevice::ReadOnly))
            return sizes;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.contains("\"audio\""))
                sizes.append(line.split('\t').last().toLongLong());
        return sizes;
    }
    Recording take(const QString &name, const QByteArray &bytes, int surah = 1, int ayah = 2) {
        Recording r;
        r.id = QStringLiteral("1700000000000");
        r.filePath = dir.filePath(name);
        r.surahNumber = surah;
        r.ayahNumber = ayah;
        QFile f(r.filePath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return r;
    }
    RecitationFeedback make(QString text = kText) {
        RecitationFeedback::Seams s;
        s.modelStore = store.get();
        s.tempDir = temp.path();
        s.expectedText = [text](int, int) { return text; };
        return RecitationFeedback(s);
    }

    QTemporaryDir dir;
    QTemporaryDir temp;
    std::unique_ptr<WhisperModelStore> store;
};

TEST(FeedbackScore, BandsOfCorrectWords) {
    struct Case {
        int total, correct, score, missed;
    };
    for (const Case &c : {Case{10, 7, 70, 3}, Case{3, 2, 67, 1}, Case{0, 0, 0, 0}, Case{8, 1, 13, 7}}) {
        FeedbackResult r;
        for (int i = 0; i < c.total; ++i)
            r.words.append({QStringLiteral("w"), i < c.correct});
        EXPECT_EQ(r.score(), c.score) << c.total << "/" << c.correct;
        EXPECT_EQ(r.missed(), c.missed);
    }
}

TEST(FeedbackResample, AveragesAroundEveryKeptPosition) {
    // 48 kHz: every third position, five samples around it (clamped at the start).
    const QByteArray in = samples(48000, [](qint64 i) { return qint16(i * 7 % 1000 - 500); });
    const QByteArray out = RecitationFeedback::_to16k(in, 48000);
    ASSERT_EQ(out.size(), 16000 * 2);
    auto mean = [&](qint64 lo, qint64 hi) {
        double sum = 0;
        for (qint64 k = lo; k <= hi; ++k)
            sum += sampleAt(in, k);
        return qint16(std::llround(sum / double(hi - lo + 1)));
    };
    EXPECT_EQ(sampleAt(out, 0), mean(0, 2));
    EXPECT_EQ(sampleAt(out, 1), mean(1, 5));
    EXPECT_EQ(sampleAt(out, 15999), mean(47995, 47999));

    // Halves round away from zero; extremes stay in range.
    const QByteArray odd = samples(6, [](qint64 i) { return qint16(i < 2 ? -1 : (i == 2 ? -32768 : 0)); });
    EXPECT_EQ(sampleAt(RecitationFeedback::_to16k(odd, 48000), 0), qint16(std::llround(-32770.0 / 3)));

    // 44.1 kHz: ratio 2.75625.
    EXPECT_EQ(RecitationFeedback::_to16k(samples(44100), 44100).size(), 16000 * 2);
    // Kept as it is: 16 kHz and below, nothing to keep.
    const QByteArray low = samples(80);
    EXPECT_EQ(RecitationFeedback::_to16k(low, 16000), low);
    EXPECT_EQ(RecitationFeedback::_to16k(low, 8000), low);
    EXPECT_EQ(RecitationFeedback::_to16k(samples(2), 48000), samples(2));
}

TEST_F(FeedbackTest, RefusalsAndResultsNeverLeaveTheTemporaryFile) {
    struct Case {
        const char *name;
        QString file;
        QByteArray bytes;
        QString text;
        QByteArray script;
        bool ok;
        bool expectedShown;
        QString error;
        QList<qint64> sizes; // what the engine was given
    };
    const QByteArray mono16k = WavUtil::buildWav(1, samples(16000), 16000);
    const QByteArray mono48k = WavUtil::buildWav(1, samples(48000), 48000);
    const QByteArray mono8k = WavUtil::buildWav(1, samples(8000), 8000);
    const QList<Case> cases{
        {"saved reciter's mp3",
         "a.MP3",
         QByteArray("ID3...."),
         kText,
         "",
         false,
         false,
         RecitationFeedback::kWavOnly,
         {}},
        {"no text for the ayah",
         "a.wav",
         mono16k,
         QString(),
         "",
         false,
         true,
         RecitationFeedback::kNoText,
         {}},
        {"damaged file",
         "a.wav",
         QByteArray("RIFFjunk"),
         kText,
         "",
         false,
         true,
         RecitationFeedback::kUnreadable,
         {}},
        {"stereo",
         "a.wav",
         WavUtil::buildWav(2, samples(32000), 16000),
         kText,
         "",
         false,
         true,
         RecitationFeedback::kBadFormat,
         {}},
        {"8-bit mono",
         "a.wav",
         WavUtil::buildWav(1, QByteArray(16000, '\x80'), 16000, 8),
         kText,
         "",
         false,
         true,
         RecitationFeedback::kBadFormat,
         {}},
        {"16 kHz kept", "a.WAV", mono16k, kText, "text واحد ثلاثة\n", true, true, QString(), {44 + 32000}},
        {"48 kHz brought down",
         "a.wav",
         mono48k,
         kText,
         "text واحد اثنان ثلاثة\n",
         true,
         true,
         QString(),
         {44 + 32000}},
        {"8 kHz written at 8 kHz", "a.wav", mono8k, kText, "text \n", true, true, QString(), {44 + 16000}},
        {"engine fails",
         "a.wav",
         mono16k,
         kText,
         "null\n",
         false,
         true,
         RecitationFeedback::kFailed,
         {44 + 32000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script(c.script);
        RecitationFeedback feedback = make(c.text);
        const FeedbackResult r = QCoro::waitFor(feedback.analyze(take(c.file, c.bytes)));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.expected, c.expectedShown ? c.text : QString());
        EXPECT_EQ(transcribedSizes(), c.sizes);
        EXPECT_TRUE(QDir(temp.path()).isEmpty());
        if (!c.ok)
            EXPECT_TRUE(r.words.isEmpty());
    }
}

TEST_F(FeedbackTest, GradesEveryExpectedWordInOrder) {
    script("text   واحد ثلاثة  \n");
    RecitationFeedback feedback = make();
    const FeedbackResult r =
        QCoro::waitFor(feedback.analyze(take("t.wav", WavUtil::buildWav(1, samples(800), 16000))));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.heard, QString::fromUtf8("واحد ثلاثة"));
    ASSERT_EQ(r.total(), 3);
    EXPECT_TRUE(r.words[0].correct);
    EXPECT_FALSE(r.words[1].correct);
    EXPECT_TRUE(r.words[2].correct);
    EXPECT_EQ(r.score(), 67);
}

TEST_F(FeedbackTest, WithoutTheEngineFailsWithoutFetchingTheModel) {
    Whisper::setLibraryFileNameForTesting(QStringLiteral("libno_such_engine.so"));
    Whisper::resetProbeForTesting();
    QFile::remove(dir.filePath(QString::fromLatin1(WhisperModelStore::kModelFileName)));
    RecitationFeedback feedback = make();
    const FeedbackResult r =
        QCoro::waitFor(feedback.analyze(take("t.wav", WavUtil::buildWav(1, samples(800), 16000))));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, RecitationFeedback::kFailed);
    EXPECT_EQ(r.expected, kText);
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
    EXPECT_FALSE(
        QFile::exists(dir.filePath(QString::fromLatin1(WhisperModelStore::kModelFileName)) + ".part"));
}

TEST_F(FeedbackTest, TemporaryFileNameKeepsTheIdInsideItsFolder) {
    RecitationFeedback feedback = make();
    const QString path = feedback.tempPathFor(QStringLiteral("../../etc/x"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QLatin1String("fb_")));
}

} // namespace
