#include "core/echo/echo_engine.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {
QByteArray toBytes(const std::vector<int16_t> &v) {
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size() * 2));
}
std::vector<int16_t> toSamples(const QByteArray &b) {
    std::vector<int16_t> v(size_t(b.size() / 2));
    memcpy(v.data(), b.constData(), v.size() * 2);
    return v;
}
std::vector<int16_t> sine(double freq, double amplitude, int frames, int rate = 48000) {
    std::vector<int16_t> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[size_t(i)] = int16_t(std::lrint(amplitude * std::sin(2 * M_PI * freq * i / rate)));
    return v;
}
std::vector<int16_t> offline(const std::vector<int16_t> &in, const EchoSettings &s) {
    auto out = EchoEngine::processOffline(toBytes(in), EchoFormat::kEngine, s.toConfig());
    EXPECT_TRUE(out);
    return out ? toSamples(*out) : std::vector<int16_t>{};
}
double energy(const std::vector<int16_t> &v, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += double(v[i]) * v[i];
    return e;
}

TEST(EchoChainTest, DryPresetOnlyChangesTheGain) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-9000, 9000);
    std::vector<int16_t> in(48000);
    for (auto &s : in)
        s = int16_t(noise(random));
    EchoSettings s;
    s.applyPreset(0);
    s.inputGain = 1.5;
    s.masterGain = 0.8;
    const auto out = offline(in, s);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i] * 1.2, 1.01) << i;
}

TEST(EchoChainTest, ImpulseEchoesAtTheDelayDecayingByTheFeedback) {
    for (const auto &[delayMs, feedback] : {std::pair{100, 0.5}, {260, 0.25}, {37, 0.9}}) {
        EchoSettings s;
        s.applyPreset(0);
        s.delayMs = delayMs;
        s.wet = 0.8;
        s.feedback = feedback;
        std::vector<int16_t> in(48000);
        in[0] = 16000;
        const auto out = offline(in, s);
        const size_t d = size_t(delayMs * 48);
        EXPECT_EQ(out[0], 16000);
        double expected = 16000 * 0.8;
        for (size_t k = 1; k * d < out.size() && expected >= 2; ++k, expected *= feedback)
            EXPECT_NEAR(out[k * d], expected, 1.01) << delayMs << " ms, echo " << k;
        // Nothing between the echoes.
        for (size_t i = 1; i < out.size(); ++i)
            if (i % d != 0)
                ASSERT_EQ(out[i], 0) << delayMs << " ms at " << i;
    }
}

TEST(EchoChainTest, LimiterNeverExceedsItsCeiling) {
    const auto loud = sine(220, 30000, 48000);
    for (int ceiling : {1000, 8000, 20000, 32767}) {
        EchoSettings s; // the full mosque chain
        s.masterGain = 2.0;
        s.loud = 2000;
        s.eq1 = 1500;
        s.bass = 1000;
        s.inputGain = 4.0;
        s.limitCeiling = ceiling;
        const auto out = offline(loud, s);
        int peak = 0;
        for (int16_t v : out)
            peak = std::max(peak, std::abs(int(v)));
        EXPECT_LE(peak, ceiling);
        EXPECT_GE(peak, ceiling * 9 / 10) << "the limiter holds the level near the ceiling";
    }
}

TEST(EchoChainTest, GateSilencesBelowItsThreshold) {
    EchoSettings s;
    s.applyPreset(0);
    s.gate = 2000;
    for (const auto &[amplitude, passes] : {std::pair{1000.0, false}, {1990.0, false}, {3000.0, true}}) {
        const auto in = sine(300, amplitude, 24000);
        const auto out = offline(in, s);
        if (!passes) {
            EXPECT_EQ(energy(out, 0, out.size()), 0.0) << amplitude;
        } else {
            // Open after a few milliseconds, then the signal unchanged.
            EXPECT_NEAR(energy(out, 4800, out.size()) / energy(in, 4800, in.size()), 1.0, 0.01);
        }
    }
    // A loud word opens the gate; the quiet tail after it closes again.
    auto in = sine(300, 5000, 9600);
    const auto quiet = sine(300, 500, 38400);
    in.insert(in.end(), quiet.begin(), quiet.end());
    const auto out = offline(in, s);
    EXPECT_GT(energy(out, 0, 9600), 0);
    EXPECT_EQ(energy(out, 9600 + 4800, out.size()), 0.0);
}

TEST(EchoChainTest, ReverbDecaysAtItsDecayTimeAndIsDeterministic) {
    EchoSettings s;
    s.applyPreset(3);
    s.wet = 0;
    s.reverbSend = 1;
    s.revLevel = 2000;
    s.revRoom = 0;
    std::vector<int16_t> in(48000 * 3);
    in[0] = 30000;
    const auto out = offline(in, s);
    // 1.9 s to fall 60 dB: one second apart, about 31.6 dB lower.
    const double early = energy(out, 9600, 14400), late = energy(out, 9600 + 48000, 14400 + 48000);
    ASSERT_GT(early, 0);
    const double dropDb = 10 * std::log10(early / std::max(late, 1.0));
    EXPECT_NEAR(dropDb, 60.0 / 1.9, 8.0);
    EXPECT_EQ(offline(in, s), out) << "a fresh chain each time";

    s.revDecay = 700;
    const auto shorter = offline(in, s);
    EXPECT_LT(energy(shorter, 48000, 96000), energy(out, 48000, 96000) / 100);
}

TEST(EchoChainTest, OtherFormatsAreConvertedNotMisread) {
    // One second of a 1 kHz tone, stereo at 44.1 kHz.
    const auto mono = sine(1000, 10000, 44100, 44100);
    QByteArray stereo;
    for (int16_t v : mono) {
        char b[2];
        qToLittleEndian<qint16>(v, b);
        stereo.append(b, 2).append(b, 2);
    }
    const auto converted = EchoFormat::toEngine(stereo, {44100, 2, 16});
    ASSERT_TRUE(converted);
    const auto samples = toSamples(*converted);
    EXPECT_NEAR(double(samples.size()), 48000, 2);
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    EXPECT_NEAR(crossings, 2000, 4);
    int peak = 0;
    for (int16_t v : samples)
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, 10000, 100);

    EXPECT_FALSE(EchoFormat::toEngine(stereo, {44100, 0, 16}));
    EXPECT_FALSE(EchoFormat::toEngine(stereo, {44100, 2, 12}));
    EchoSettings dry;
    dry.applyPreset(0);
    const auto out = EchoEngine::processOffline(stereo, {44100, 2, 16}, dry.toConfig());
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, *converted);
}
} // namespace
