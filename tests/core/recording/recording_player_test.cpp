#include "core/recording/recording_player.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
class FakeFilePlayer : public AudioFilePlayer {
  public:
    QStringList calls;
    bool failPlay = false;
    bool play(const QString &path) override {
        calls << "play " + QFileInfo(path).fileName();
        if (failPlay)
            return false;
        emit playingChanged(true);
        return true;
    }
    bool pause() override {
        calls << "pause";
        emit playingChanged(false);
        return true;
    }
    bool resume() override {
        calls << "resume";
        emit playingChanged(true);
        return true;
    }
    bool stop() override {
        calls << "stop";
        return true;
    }
    void seek(qint64 ms) override { calls << QString("seek %1").arg(ms); }
    bool setRate(double r) override {
        calls << QString("rate %1").arg(r);
        return true;
    }
};

class RecordingPlayerTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    FakeFilePlayer *fake = new FakeFilePlayer;
    RecordingPlayer player{std::unique_ptr<AudioFilePlayer>(fake)};
    int notified = 0;
    void SetUp() override {
        QObject::connect(&player, &RecordingPlayer::changed, [this] { ++notified; });
    }
    QString file(const QString &name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    }
};

TEST_F(RecordingPlayerTest, ToggleStartsPausesResumesAndSwitches) {
    const QString a = file("rec_1.wav"), b = file("rec_2.wav");
    player.setRate(3.0);
    EXPECT_EQ(player.rate, 2.0);
    player.setRate(0.1);
    EXPECT_EQ(player.rate, 0.5);
    fake->calls.clear();

    EXPECT_TRUE(player.toggle("a", a));
    EXPECT_TRUE(player.isActive("a"));
    EXPECT_TRUE(player.isPlaying);
    EXPECT_TRUE(player.toggle("a", a));
    EXPECT_FALSE(player.isPlaying);
    EXPECT_TRUE(player.toggle("a", a));
    EXPECT_TRUE(player.toggle("b", b)); // the rate carries over
    EXPECT_EQ(fake->calls, QStringList({"stop", "play rec_1.wav", "rate 0.5", "pause", "resume", "stop",
                                        "play rec_2.wav", "rate 0.5"}));

    emit fake->positionChanged(1500);
    emit fake->durationChanged(4000);
    EXPECT_EQ(player.position, 1500);
    EXPECT_EQ(player.duration, 4000);
    emit fake->completed();
    EXPECT_EQ(player.activeId, std::nullopt);
    EXPECT_FALSE(player.isPlaying);
    EXPECT_EQ(player.position, 0);
}

TEST_F(RecordingPlayerTest, MissingFileAndFailedPlayLeaveNothingLoaded) {
    EXPECT_TRUE(player.toggle("a", file("rec_1.wav")));
    notified = 0;
    EXPECT_FALSE(player.toggle("gone", dir.filePath("missing.wav")));
    EXPECT_EQ(player.activeId, std::nullopt);
    EXPECT_FALSE(player.isPlaying);
    EXPECT_EQ(notified, 1);

    fake->failPlay = true;
    EXPECT_FALSE(player.toggle("b", file("rec_2.wav")));
    EXPECT_EQ(player.activeId, std::nullopt);
    player.stop();
    EXPECT_EQ(player.position, 0);

    // A file the player gives up on after it started: nothing stays loaded.
    fake->failPlay = false;
    EXPECT_TRUE(player.toggle("c", file("rec_3.wav")));
    emit fake->positionChanged(700);
    emit fake->failed(QStringLiteral("unrecognized file format"));
    EXPECT_EQ(player.activeId, std::nullopt);
    EXPECT_FALSE(player.isPlaying);
    EXPECT_EQ(player.position, 0);
}

TEST(RecordingFilePlayer, ADamagedFileIsReportedNotSilentlySkipped) {
    QTemporaryDir dir;
    QFile f(dir.filePath("rec_1.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
    f.close();
    const std::unique_ptr<AudioFilePlayer> player = makeAudioFilePlayer();
    QString failure;
    bool completed = false;
    QEventLoop loop;
    QObject::connect(player.get(), &AudioFilePlayer::failed, &loop, [&](const QString &m) {
        failure = m;
        loop.quit();
    });
    QObject::connect(player.get(), &AudioFilePlayer::completed, &loop, [&] {
        completed = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a hang fails below, never blocks the run
    ASSERT_TRUE(player->play(f.fileName()));
    loop.exec();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(failure.isEmpty());
}
} // namespace
