#pragma once

#include "core/echo/echo_settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Interleaved integer PCM as a caller describes it.
struct PcmFormat {
    int sampleRate = 48000;
    int channels = 1;
    int bitsPerSample = 16;
    bool operator==(const PcmFormat &) const = default;
};

// The engine's one sample format: 48 kHz, one channel, 16-bit little endian.
namespace EchoFormat {
constexpr int kSampleRate = 48000;
constexpr int kBlockFrames = 128;
inline constexpr PcmFormat kEngine{kSampleRate, 1, 16};
// Samples of any integer format (8, 16, 24 or 32 bits, any rate and channel
// count) in the engine format; nullopt for a format we cannot read.
std::optional<QByteArray> toEngine(QByteArrayView pcm, const PcmFormat &format);
} // namespace EchoFormat

struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    bool active = false;
};

// Everything the chain needs for one set of settings, computed away from the
// audio thread; the audio thread only reads it.
struct EchoSnapshot {
    static constexpr int kLines = 8;
    static constexpr int kDiffusers = 4;

    EchoSettings settings;
    float inputGain = 1, wet = 0, feedback = 0, reverbSend = 0, master = 1, makeup = 1, loudGain = 1;
    int delaySamples = 0;
    float gateThreshold = 0; // full scale = 1
    std::array<Biquad, 5> eq;
    Biquad warmLow, warmHigh, sibilance;
    bool compOn = false;
    float compThreshDb = 0, compSlope = 0, compAttack = 0, compRelease = 0;
    float deEss = 0;
    float ceiling = 1;
    // I3DL2 reverb
    float roomGain = 0, roomHfPole = 0, reflGain = 0, lateGain = 0;
    int reflDelay = 0, lateDelay = 0;
    std::array<int, kLines> lineLength{};
    std::array<float, kLines> lineGain{}, linePole{};
    std::array<int, kDiffusers> diffuserLength{};
    float diffusion = 0;

    static EchoSnapshot make(const EchoSettings &settings);
};

// The effect chain: input gain, noise gate, delay with feedback, I3DL2
// reverb, five-band tone, warmth, loudness, compressor, de-esser, master
// gain and limiter. All memory is taken in the constructor; process()
// neither allocates nor locks, so it runs inside the audio callback. Gains
// glide to a new snapshot's values over about 20 ms.
class EchoChain {
  public:
    EchoChain();
    // Back to silence, as freshly made (the next snapshot's gains apply at once).
    void reset();
    void process(const EchoSnapshot &s, float *samples, int frames);
    void process(const EchoSnapshot &s, const int16_t *in, int16_t *out, int frames);

  private:
    struct BiquadState {
        float z1 = 0, z2 = 0;
    };
    struct Ring {
        std::vector<float> data;
        unsigned mask = 0, pos = 0;
        void allocate(unsigned size);
        void clear();
        float at(int delay) const { return data[(pos - unsigned(delay)) & mask]; }
        void push(float v) {
            pos = (pos + 1) & mask;
            data[pos] = v;
        }
    };
    static float run(const Biquad &b, BiquadState &st, float x);
    float reverb(const EchoSnapshot &s, float x);

    bool m_primed = false;
    float m_inputGain = 1, m_wet = 0, m_feedback = 0, m_send = 0, m_master = 1, m_makeup = 1, m_loud = 1;
    float m_gateEnv = 0, m_gateGain = 0;
    int m_gateHold = 0;
    Ring m_echo, m_pre;
    std::array<Ring, EchoSnapshot::kLines> m_lines;
    std::array<float, EchoSnapshot::kLines> m_damp{};
    std::array<Ring, EchoSnapshot::kDiffusers> m_diffusers;
    float m_roomHf = 0;
    std::array<BiquadState, 5> m_eq;
    BiquadState m_warmLow, m_warmHigh, m_sibilance;
    float m_compEnv = 0, m_essEnv = 0, m_allEnv = 0, m_limitGain = 1;
    std::array<float, 4096> m_scratch{};
};
