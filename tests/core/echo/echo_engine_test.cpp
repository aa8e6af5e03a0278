#include "core/echo/echo_engine.h"
#include "core/echo/echo_sample.h"
#include "tests/core/echo/fake_audio_device.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <thread>

// Counts allocations made by this program while `g_counting` is set, to
// show the audio callback takes no memory.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
} // namespace

void *operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {
template <typename F> bool waitFor(F done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class EchoEngineTest : public ::testing::Test {
  protected:
    FakeAudioDevice::State device;
    EchoEngine engine{std::make_unique<FakeAudioDevice>(device)};

    static EchoConfig dry(double inputGain) {
        EchoSettings s;
        s.applyPreset(0);
        s.inputGain = inputGain;
        return s.toConfig();
    }
};

TEST_F(EchoEngineTest, LiveEchoRunsTheChainOnCapturedBlocks) {
    engine.setConfig(dry(2.0));
    ASSERT_TRUE(engine.start(0.5, false));
    EXPECT_TRUE(device.running);
    EXPECT_TRUE(device.capture);
    EXPECT_EQ(device.frames, 128);
    EXPECT_TRUE(engine.isRunning());

    QByteArray heard;
    QObject::connect(&engine, &EchoEngine::pcm, [&](const QByteArray &b) { heard += b; });
    const std::vector<int16_t> in(128, 1000);
    std::vector<int16_t> out;
    for (int i = 0; i < 3; ++i)
        out = pump(device, in);
    EXPECT_EQ(out, std::vector<int16_t>(128, 2000));
    EXPECT_EQ(engine.captureFrames(), 3 * 128);
    ASSERT_TRUE(waitFor([&] { return heard.size() == 3 * 128 * 2; }));
    EXPECT_EQ(heard, QByteArray(reinterpret_cast<const char *>(in.data()), 256).repeated(3));

    // New settings reach the running chain (gains glide over ~20 ms).
    engine.setConfig(dry(0.5));
    for (int i = 0; i < 100; ++i)
        out = pump(device, in);
    EXPECT_EQ(out, std::vector<int16_t>(128, 500));

    engine.stop();
    EXPECT_FALSE(device.running);
    EXPECT_FALSE(engine.isRunning());
}

TEST_F(EchoEngineTest, TheAudioCallbackNeitherAllocatesNorBlocks) {
    EchoSettings full; // every stage on
    full.gate = 100;
    full.eq0 = 300, full.eq1 = -200, full.eq2 = 100, full.eq3 = 400, full.eq4 = 500;
    full.bass = 400, full.loud = 600, full.compThresh = 0.3, full.deEss = 0.5;
    engine.setConfig(full.toConfig());
    ASSERT_TRUE(engine.start(0.5, false));
    std::vector<int16_t> in(128), out(128);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t((i * 377) % 8000 - 4000);
    for (int block = 0; block < 300; ++block) {
        if (block % 50 == 0) {
            full.wet = block / 300.0;
            engine.setConfig(full.toConfig()); // a new snapshot, made outside the callback
        }
        g_counting = true;
        device.callback->process(in.data(), out.data(), 128);
        g_counting = false;
    }
    EXPECT_EQ(g_allocations.load(), 0);
}

TEST_F(EchoEngineTest, SilentModeCapturesWithoutPlaying) {
    engine.setConfig(dry(1.0));
    ASSERT_TRUE(engine.start(0.5, true));
    const auto out = pump(device, std::vector<int16_t>(128, 3000));
    EXPECT_EQ(out, std::vector<int16_t>(128, 0));
    EXPECT_EQ(engine.captureFrames(), 128);

    // A new start counts from zero again.
    ASSERT_TRUE(engine.start(0.5, false));
    EXPECT_EQ(engine.captureFrames(), 0);
}

TEST_F(EchoEngineTest, RefusedDeviceLeavesTheEngineIdle) {
    device.refuse = true;
    EXPECT_FALSE(engine.start(0.5, false));
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(engine.playSample(QByteArray(512, 1), EchoFormat::kEngine));
    EXPECT_FALSE(engine.isRunning());
}

TEST_F(EchoEngineTest, SamplePlaysOnceThroughTheChainAndReportsTheEnd) {
    engine.setConfig(dry(1.0));
    // 300 frames of a constant at 24 kHz stereo: 600 frames at 48 kHz.
    QByteArray pcm;
    for (int i = 0; i < 300 * 2; ++i)
        pcm.append("\xE8\x03", 2); // 1000
    ASSERT_TRUE(engine.playSample(pcm, {24000, 2, 16}));
    EXPECT_FALSE(device.capture);
    bool finished = false;
    QObject::connect(&engine, &EchoEngine::sampleFinished, [&] { finished = true; });
    std::vector<int16_t> played;
    for (int i = 0; i < 5; ++i) {
        const auto out = pump(device, std::vector<int16_t>(128));
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(std::count(played.begin(), played.end(), int16_t(1000)), 599);
    EXPECT_EQ(played.back(), 0);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(device.running);
}

TEST(EchoSampleTest, PreviewSampleIsShortSpeechInTheEngineFormat) {
    const QByteArray pcm = EchoSample::preview();
    // Between one and ten seconds of 48 kHz 16-bit samples, not silence.
    EXPECT_GT(pcm.size(), 48000 * 2);
    EXPECT_LT(pcm.size(), 10 * 48000 * 2);
    EXPECT_EQ(pcm.size() % 2, 0);
    const auto *s = reinterpret_cast<const int16_t *>(pcm.constData());
    int peak = 0;
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    EXPECT_GT(peak, 8000);
}
} // namespace

namespace {
// The real PortAudio path against ALSA's null device (this machine has no
// sound card): the program's private home gets an .asoundrc that makes
// "null" the default device.
TEST(PortAudioDeviceTest, LiveEchoAndSamplesRunOnTheNullDevice) {
    QFile rc(QDir::home().filePath(".asoundrc"));
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.write("pcm.!default { type plug slave.pcm \"null\" }\n");
    rc.close();

    EchoEngine engine(makePortAudioDevice());
    if (!engine.start(0.5, false))
        GTEST_SKIP() << "ALSA's null device is not available";
    EXPECT_GT(engine.device().latencyMs(), 0);
    EXPECT_TRUE(waitFor([&] { return engine.captureFrames() > 4800; }));
    engine.setConfig(EchoSettings{}.toConfig());
    engine.stop();
    EXPECT_FALSE(engine.isRunning());

    bool finished = false;
    QObject::connect(&engine, &EchoEngine::sampleFinished, [&] { finished = true; });
    ASSERT_TRUE(engine.playSample(EchoSample::preview(), EchoFormat::kEngine));
    EXPECT_TRUE(waitFor([&] { return finished; }, 60000));
    EXPECT_FALSE(engine.isRunning());
}
} // namespace

namespace {
// The audio thread takes snapshots while the control thread keeps publishing:
// every one it sees is complete, and it never goes back to an older one.
TEST(SnapshotExchangeTest, AudioThreadSeesOnlyCompleteNewerSnapshots) {
    SnapshotExchange exchange;
    exchange.publish(std::make_unique<EchoSnapshot>(EchoSnapshot::make(EchoSettings{})));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0}, seen{0};
    std::thread audio([&] {
        int last = -1;
        while (!done.load()) {
            const EchoSnapshot *s = exchange.acquire();
            if (!s || s->delaySamples != s->settings.delayMs * 48 || s->settings.gate < last)
                ++bad;
            if (s->settings.gate != last)
                ++seen;
            last = s->settings.gate;
        }
    });
    for (int i = 0; i <= 4000; ++i) {
        EchoSettings s;
        s.gate = i;
        s.delayMs = i % 400;
        exchange.publish(std::make_unique<EchoSnapshot>(EchoSnapshot::make(s)));
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    done = true;
    audio.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(seen.load(), 1);
    // The newest one is taken in the end.
    exchange.collect();
    EXPECT_EQ(exchange.acquire()->settings.gate, 4000);
}
} // namespace
