#include "core/recording/recorder_service.h"
#include "core/recording/wav_util.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A microphone the test feeds by hand.
class FakeMicrophone : public PcmSource {
  public:
    bool permission = true;
    bool failStart = false;
    int starts = 0;
    Sink sink;
    QByteArray pendingOnStop;

    bool hasPermission() const override { return permission; }
    bool start(Sink s) override {
        ++starts;
        if (failStart)
            return false;
        sink = std::move(s);
        return true;
    }
    void stop() override {
        if (sink && !pendingOnStop.isEmpty())
            sink(pendingOnStop);
        sink = nullptr;
    }
};

class RecorderServiceTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString folder = dir.filePath("docs/recordings");
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'765'700'000'000);
    FakeMicrophone *mic = new FakeMicrophone;
    RecorderService recorder{std::unique_ptr<PcmSource>(mic), folder, [this] { return now; }};

    QStringList files() { return QDir(folder).entryList(QDir::Files); }
};

TEST_F(RecorderServiceTest, TakeBecomesACompleteWavFile) {
    ASSERT_EQ(recorder.start(), std::nullopt);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.start(), std::nullopt); // a second start changes nothing
    EXPECT_EQ(mic->starts, 1);
    QByteArray samples;
    for (int i = 0; i < 960; ++i)
        samples.append(char(i & 0x7f));
    mic->sink(samples.left(500));
    mic->pendingOnStop = samples.mid(500);
    EXPECT_TRUE(files().isEmpty()); // nothing visible before the take is whole
    now = now.addMSecs(3200);

    const auto take = recorder.stop();
    ASSERT_TRUE(take);
    EXPECT_EQ(take->durationMs, 3200); // wall clock, not samples
    EXPECT_EQ(take->path, QDir(folder).filePath("rec_1765700000000.wav"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.stop(), std::nullopt);

    QFile f(take->path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, WavUtil::buildWav(1, samples, 48000));
    EXPECT_EQ(files(), QStringList{"rec_1765700000000.wav"});
}

TEST_F(RecorderServiceTest, StartFailures) {
    mic->permission = false;
    EXPECT_EQ(recorder.start(), RecorderService::permissionMessage());
    EXPECT_FALSE(QDir(folder).exists());
    mic->permission = true;
    mic->failStart = true;
    EXPECT_EQ(recorder.start(), RecorderService::startFailedMessage());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(recorder.stop(), std::nullopt);
}

TEST_F(RecorderServiceTest, CancelLeavesNoFile) {
    recorder.cancel(); // nothing running: nothing happens
    ASSERT_EQ(recorder.start(), std::nullopt);
    mic->sink(QByteArray(100, 'x'));
    recorder.cancel();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.stop(), std::nullopt);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
} // namespace
