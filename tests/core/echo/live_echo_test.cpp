#include "core/echo/live_echo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Stands where the engine is: records what reaches it; answers to "start"
// come from a script (a missing answer is a null reply), or are held until
// the test releases them.
class ScriptedChannel : public EchoChannel {
  public:
    QStringList calls;
    QList<std::optional<bool>> startAnswers;
    bool holdStarts = false;
    QList<std::shared_ptr<QPromise<bool>>> held;

    QFuture<bool> start(double strength, bool silent) override {
        calls << QString("start %1%2").arg(strength).arg(silent ? " silent" : "");
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        if (holdStarts) {
            held << promise;
            return promise->future();
        }
        const std::optional<bool> answer = startAnswers.isEmpty() ? true : startAnswers.takeFirst();
        if (answer)
            promise->addResult(*answer);
        promise->finish();
        return promise->future();
    }
    QFuture<void> stop() override {
        calls << "stop";
        return QtFuture::makeReadyFuture();
    }
    void setConfig(const EchoConfig &config) override { calls << QString("setConfig %1").arg(config.size()); }
    QFuture<bool> playSample(const QByteArray &pcm, const PcmFormat &) override {
        calls << QString("playSample %1").arg(pcm.size());
        return QtFuture::makeReadyFuture(true);
    }
    QFuture<std::optional<QByteArray>> processOffline(const QByteArray &, const PcmFormat &,
                                                      const EchoConfig &) override {
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    }
    qint64 captureFrames() override { return 4800; }
};

template <typename T> void await(const QFuture<T> &f) {
    QDeadlineTimer deadline(10000);
    while (!f.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(f.isFinished());
}

class LiveEchoTest : public ::testing::Test {
  protected:
    ScriptedChannel channel;
    LiveEcho echo{&channel};
};

TEST_F(LiveEchoTest, PauseAndResumeRestartWithTheSameArguments) {
    auto started = echo.start(0.7, true);
    echo.pauseForPlayback();
    auto resumed = echo.resumeAfterPlayback();
    await(resumed);
    EXPECT_TRUE(started.result());
    EXPECT_EQ(channel.calls, QStringList({"start 0.7 silent", "stop", "start 0.7 silent"}));
    EXPECT_TRUE(echo.isRunning());
    EXPECT_EQ(echo.mode(), LiveEcho::Mode::live);
    EXPECT_FALSE(echo.pausedForPlayback());
}

TEST_F(LiveEchoTest, PausesThatHaveNothingToStopSendNothing) {
    await(echo.pauseForPlayback()); // idle
    EXPECT_TRUE(channel.calls.isEmpty());

    echo.start(0.5);
    echo.pauseForPlayback();
    await(echo.pauseForPlayback()); // twice
    EXPECT_EQ(channel.calls, QStringList({"start 0.5", "stop"}));
    EXPECT_FALSE(echo.isRunning());
    EXPECT_EQ(echo.mode(), LiveEcho::Mode::live);
}

TEST_F(LiveEchoTest, StopWhilePausedCancelsTheResume) {
    echo.start(0.5);
    echo.pauseForPlayback();
    echo.stop();
    await(echo.resumeAfterPlayback());
    EXPECT_EQ(channel.calls, QStringList({"start 0.5", "stop", "stop"}));
    EXPECT_EQ(echo.mode(), LiveEcho::Mode::idle);
    EXPECT_FALSE(echo.isRunning());
}

TEST_F(LiveEchoTest, RefusedOrNullStartLeavesIdle) {
    channel.startAnswers = {false, std::nullopt};
    for (int i = 0; i < 2; ++i) {
        auto f = echo.start(0.5);
        await(f);
        EXPECT_FALSE(f.result());
        EXPECT_EQ(echo.mode(), LiveEcho::Mode::idle);
        EXPECT_FALSE(echo.isRunning());
    }
    // Nothing runs, so a pause sends nothing and a config is not sent.
    echo.setConfig(EchoSettings{}.toConfig());
    await(echo.pauseForPlayback());
    EXPECT_EQ(channel.calls, QStringList({"start 0.5", "start 0.5"}));
}

TEST_F(LiveEchoTest, ConfigIsSentOnlyWhileRunning) {
    echo.setConfig(EchoSettings{}.toConfig());
    EXPECT_TRUE(channel.calls.isEmpty());
    await(echo.start(0.5));
    echo.setConfig(EchoSettings{}.toConfig());
    EXPECT_EQ(channel.calls.last(), "setConfig 31");
    await(echo.stop());
    channel.calls.clear();
    echo.setConfig(EchoSettings{}.toConfig());
    EXPECT_TRUE(channel.calls.isEmpty());
}

TEST_F(LiveEchoTest, OperationsWaitForAPendingStart) {
    channel.holdStarts = true;
    auto started = echo.start(0.5);
    auto paused = echo.pauseForPlayback();
    auto stopped = echo.stop();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(channel.calls, QStringList({"start 0.5"}));
    EXPECT_FALSE(paused.isFinished());

    channel.held.first()->addResult(true);
    channel.held.first()->finish();
    await(stopped);
    EXPECT_TRUE(started.result());
    EXPECT_TRUE(paused.isFinished());
    // The pause took effect after the start, the stop after both.
    EXPECT_EQ(channel.calls, QStringList({"start 0.5", "stop", "stop"}));
    EXPECT_EQ(echo.mode(), LiveEcho::Mode::idle);
}

TEST_F(LiveEchoTest, SampleTakesOverFromLiveEcho) {
    await(echo.start(0.5));
    auto played = echo.playSample(QByteArray(960, 0));
    await(played);
    EXPECT_TRUE(played.result());
    EXPECT_EQ(echo.mode(), LiveEcho::Mode::sample);
    await(echo.pauseForPlayback());
    EXPECT_EQ(channel.calls, QStringList({"start 0.5", "playSample 960"}));

    emit channel.sampleFinished();
    EXPECT_EQ(echo.mode(), LiveEcho::Mode::idle);
    EXPECT_FALSE(echo.isRunning());
    EXPECT_EQ(echo.captureFrames(), 4800);
}
} // namespace
