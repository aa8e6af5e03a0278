#include "core/echo/echo_chain.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define NURAVO_FTZ 1
#endif

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kFs = float(EchoFormat::kSampleRate);
// Settings levels are hundredths of a decibel (millibels).
float fromMillibels(int mb) {
    return std::pow(10.0f, float(mb) / 2000.0f);
}
// One-pole coefficient reaching 63 % of a step in `ms`.
float timeCoef(float ms) {
    return 1.0f - std::exp(-1.0f / (std::max(ms, 0.01f) * 0.001f * kFs));
}

// RBJ cookbook filters; a gain of 0 dB leaves the band out altogether so a
// neutral tone setting is bit-transparent.
enum class Shape { LowShelf, Peak, HighShelf, HighPass };
Biquad design(Shape shape, float freq, float gainDb, float q = 0.8f) {
    Biquad b;
    if (shape != Shape::HighPass && std::abs(gainDb) < 0.001f)
        return b;
    const float a = std::pow(10.0f, gainDb / 40.0f);
    const float w = 2 * kPi * freq / kFs;
    const float cw = std::cos(w), sw = std::sin(w);
    float b0, b1, b2, a0, a1, a2;
    switch (shape) {
    case Shape::Peak: {
        const float alpha = sw / (2 * q);
        b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a;
        a0 = 1 + alpha / a, a1 = -2 * cw, a2 = 1 - alpha / a;
        break;
    }
    case Shape::LowShelf:
    case Shape::HighShelf: {
        const float alpha = sw / 2 * std::sqrt(2.0f);
        const float s = 2 * std::sqrt(a) * alpha;
        const float sign = shape == Shape::LowShelf ? 1.0f : -1.0f;
        b0 = a * ((a + 1) - sign * (a - 1) * cw + s);
        b1 = sign * 2 * a * ((a - 1) - sign * (a + 1) * cw);
        b2 = a * ((a + 1) - sign * (a - 1) * cw - s);
        a0 = (a + 1) + sign * (a - 1) * cw + s;
        a1 = -sign * 2 * ((a - 1) + sign * (a + 1) * cw);
        a2 = (a + 1) + sign * (a - 1) * cw - s;
        break;
    }
    case Shape::HighPass: {
        const float alpha = sw / (2 * 0.707f);
        b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    }
    }
    b = {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0, true};
    return b;
}

// Pole of y = (1-p)x + p*y whose gain at 5 kHz is `ratio` of its DC gain.
float poleForHfRatio(float ratio) {
    if (ratio >= 0.9999f)
        return 0;
    ratio = std::max(ratio, 0.001f);
    const float c = std::cos(2 * kPi * 5000.0f / kFs);
    const float r2 = ratio * ratio;
    const float k = 1 - r2 * c;
    const float d = 1 - r2;
    return (k - std::sqrt(std::max(k * k - d * d, 0.0f))) / d;
}

// Late-reverb line lengths (samples at full density) and diffusers.
constexpr std::array<int, EchoSnapshot::kLines> kLineBase{1693, 2003, 2381, 2707, 3061, 3413, 3719, 4091};
constexpr std::array<int, EchoSnapshot::kDiffusers> kDiffuserBase{155, 117, 413, 302};
// Early reflections: offsets after the pre-delay (ms) and their gains.
constexpr std::array<float, 6> kTapMs{0.0f, 3.1f, 7.3f, 11.9f, 17.3f, 23.9f};
constexpr std::array<float, 6> kTapGain{0.55f, -0.45f, 0.4f, -0.33f, 0.27f, -0.2f};
constexpr int kMaxTapSamples = 24 * 48;
} // namespace

namespace EchoFormat {
std::optional<QByteArray> toEngine(QByteArrayView pcm, const PcmFormat &format) {
    const int bytes = format.bitsPerSample / 8;
    if (format.sampleRate < 1000 || format.sampleRate > 384000 || format.channels < 1 ||
        format.channels > 16 || format.bitsPerSample % 8 != 0 || bytes < 1 || bytes > 4)
        return std::nullopt;
    if (format == kEngine)
        return QByteArray(pcm.data(), pcm.size() & ~qsizetype(1));
    const qsizetype frameBytes = qsizetype(bytes) * format.channels;
    const qsizetype frames = pcm.size() / frameBytes;
    const auto *p = reinterpret_cast<const uchar *>(pcm.data());
    auto sample = [&](qsizetype frame, int channel) -> float {
        const uchar *s = p + frame * frameBytes + qsizetype(channel) * bytes;
        switch (bytes) {
        case 1:
            return (float(s[0]) - 128.0f) / 128.0f;
        case 2:
            return float(qFromLittleEndian<qint16>(s)) / 32768.0f;
        case 3:
            return float(qint32(quint32(s[0]) << 8 | quint32(s[1]) << 16 | quint32(s[2]) << 24)) /
                   2147483648.0f;
        default:
            return float(qFromLittleEndian<qint32>(s)) / 2147483648.0f;
        }
    };
    auto mono = [&](qsizetype frame) {
        float sum = 0;
        for (int c = 0; c < format.channels; ++c)
            sum += sample(frame, c);
        return sum / float(format.channels);
    };
    const double step = double(format.sampleRate) / kSampleRate;
    const qsizetype outFrames = frames == 0 ? 0 : qsizetype(std::floor(double(frames - 1) / step)) + 1;
    QByteArray out(outFrames * 2, Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    for (qsizetype i = 0; i < outFrames; ++i) {
        // Linear interpolation between the two nearest source frames.
        const double pos = double(i) * step;
        const qsizetype i0 = qsizetype(pos);
        const float frac = float(pos - double(i0));
        const float a = mono(i0);
        const float b = i0 + 1 < frames ? mono(i0 + 1) : a;
        const float v = std::clamp((a + (b - a) * frac) * 32768.0f, -32768.0f, 32767.0f);
        qToLittleEndian<qint16>(qint16(std::lrint(v)), o + i * 2);
    }
    return out;
}
} // namespace EchoFormat

EchoSnapshot EchoSnapshot::make(const EchoSettings &in) {
    // The engine takes values in range whatever the caller did.
    const EchoSettings s = EchoSettings::fromConfig(in.toConfig());
    EchoSnapshot n;
    n.settings = s;
    n.inputGain = float(s.inputGain);
    n.wet = float(s.wet);
    n.feedback = float(s.feedback);
    n.delaySamples = s.delayMs * EchoFormat::kSampleRate / 1000;
    n.reverbSend = float(s.reverbSend);
    n.master = float(s.masterGain);
    n.gateThreshold = float(s.gate) / 32768.0f;
    n.eq = {design(Shape::LowShelf, 80, s.eq0 / 100.0f), design(Shape::Peak, 250, s.eq1 / 100.0f),
            design(Shape::Peak, 1200, s.eq2 / 100.0f), design(Shape::Peak, 4000, s.eq3 / 100.0f),
            design(Shape::HighShelf, 10000, s.eq4 / 100.0f)};
    n.warmLow = design(Shape::LowShelf, 200, s.bass / 100.0f);
    n.warmHigh = design(Shape::HighShelf, 9000, -s.bass / 200.0f);
    n.loudGain = std::pow(10.0f, s.loud / 2000.0f);
    n.compOn = s.compThresh > 0;
    n.compThreshDb = n.compOn ? 20 * std::log10(float(s.compThresh)) : 0;
    n.compSlope = 1 - 1 / float(s.compRatio);
    n.compAttack = timeCoef(float(s.compAttack));
    n.compRelease = timeCoef(float(s.compRelease));
    n.makeup = float(s.compMakeup);
    n.deEss = float(s.deEss);
    n.sibilance = design(Shape::HighPass, 6000, 0);
    n.ceiling = float(s.limitCeiling) / 32768.0f;

    n.roomGain = fromMillibels(s.revRoom);
    n.roomHfPole = poleForHfRatio(fromMillibels(s.revRoomHF));
    n.reflGain = fromMillibels(s.revReflLevel);
    n.lateGain = fromMillibels(s.revLevel);
    n.reflDelay = s.revReflDelay * EchoFormat::kSampleRate / 1000;
    n.lateDelay = n.reflDelay + s.revReverbDelay * EchoFormat::kSampleRate / 1000;
    const float density = 0.4f + 0.6f * float(s.revDensity) / 1000.0f;
    const float decay = float(s.revDecay) / 1000.0f;
    const float hfDecay = decay * float(s.revDecayHF) / 1000.0f;
    for (int i = 0; i < kLines; ++i) {
        const int len = std::max(64, int(float(kLineBase[size_t(i)]) * density));
        n.lineLength[size_t(i)] = len;
        // Each pass through a line loses 60 dB over the decay time.
        const float g = std::pow(10.0f, -3.0f * float(len) / (decay * kFs));
        const float gHf = std::pow(10.0f, -3.0f * float(len) / (hfDecay * kFs));
        n.lineGain[size_t(i)] = g;
        n.linePole[size_t(i)] = poleForHfRatio(gHf / g);
    }
    for (int i = 0; i < kDiffusers; ++i)
        n.diffuserLength[size_t(i)] = std::max(8, int(float(kDiffuserBase[size_t(i)]) * density));
    n.diffusion = 0.72f * float(s.revDiffusion) / 1000.0f;
    return n;
}

void EchoChain::Ring::allocate(unsigned size) {
    data.assign(size, 0.0f);
    mask = size - 1;
    pos = 0;
}

void EchoChain::Ring::clear() {
    std::fill(data.begin(), data.end(), 0.0f);
    pos = 0;
}

EchoChain::EchoChain() {
    m_echo.allocate(32768); // 400 ms
    m_pre.allocate(32768);  // 300 + 100 ms and the reflection taps
    for (Ring &r : m_lines)
        r.allocate(8192);
    for (Ring &r : m_diffusers)
        r.allocate(1024);
    reset();
}

void EchoChain::reset() {
    m_primed = false;
    m_gateEnv = m_gateGain = 0;
    m_gateHold = 0;
    m_echo.clear();
    m_pre.clear();
    for (Ring &r : m_lines)
        r.clear();
    for (Ring &r : m_diffusers)
        r.clear();
    m_damp.fill(0);
    m_roomHf = 0;
    m_eq.fill({});
    m_warmLow = m_warmHigh = m_sibilance = {};
    m_compEnv = m_essEnv = m_allEnv = 0;
    m_limitGain = 1;
}

float EchoChain::run(const Biquad &b, BiquadState &st, float x) {
    // Transposed direct form II.
    const float y = b.b0 * x + st.z1;
    st.z1 = b.b1 * x - b.a1 * y + st.z2;
    st.z2 = b.b2 * x - b.a2 * y;
    return y;
}

float EchoChain::reverb(const EchoSnapshot &s, float x) {
    // Room HF: a gentle low-pass on what enters the room.
    m_roomHf = (1 - s.roomHfPole) * x + s.roomHfPole * m_roomHf;
    m_pre.push(m_roomHf);

    float early = 0;
    for (size_t t = 0; t < kTapMs.size(); ++t)
        early += kTapGain[t] * m_pre.at(s.reflDelay + int(kTapMs[t] * 48.0f));

    // Diffusion: Schroeder all-passes in series.
    float v = m_pre.at(s.lateDelay);
    for (size_t i = 0; i < m_diffusers.size(); ++i) {
        Ring &d = m_diffusers[i];
        const float delayed = d.at(s.diffuserLength[i] - 1);
        const float w = v + s.diffusion * delayed;
        d.push(w);
        v = delayed - s.diffusion * w;
    }

    // Feedback delay network with a Householder matrix; each line's loop
    // filter sets the decay time and the high-frequency decay ratio.
    std::array<float, EchoSnapshot::kLines> out;
    float sum = 0, late = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const float o = m_lines[i].at(s.lineLength[i] - 1);
        late += (i & 1) ? -o : o;
        m_damp[i] = (1 - s.linePole[i]) * o + s.linePole[i] * m_damp[i];
        out[i] = s.lineGain[i] * m_damp[i];
        sum += out[i];
    }
    const float mix = sum * (2.0f / float(out.size()));
    for (size_t i = 0; i < out.size(); ++i)
        m_lines[i].push(out[i] - mix + v * 0.5f);

    return s.roomGain * (s.reflGain * early + s.lateGain * late * 0.35f);
}

void EchoChain::process(const EchoSnapshot &s, float *samples, int frames) {
#ifdef NURAVO_FTZ
    // Decaying tails must not fall into denormals (flush to zero).
    const unsigned csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040);
#endif
    if (!m_primed) {
        m_inputGain = s.inputGain, m_wet = s.wet, m_feedback = s.feedback, m_send = s.reverbSend;
        m_master = s.master, m_makeup = s.makeup, m_loud = s.loudGain;
        m_primed = true;
    }
    const float glide = timeCoef(20.0f);
    const float gateOpen = 1.0f / (0.002f * kFs), gateClose = 1.0f / (0.02f * kFs);
    const int gateHold = int(0.03f * kFs);
    const float gateRelease = 1.0f - timeCoef(10.0f);
    const float essAttack = timeCoef(1.0f), essRelease = timeCoef(30.0f);
    const float limitRelease = timeCoef(50.0f);
    const bool reverbOn = s.reverbSend > 0 || m_send > 1e-5f;

    for (int n = 0; n < frames; ++n) {
        m_inputGain += (s.inputGain - m_inputGain) * glide;
        m_wet += (s.wet - m_wet) * glide;
        m_feedback += (s.feedback - m_feedback) * glide;
        m_send += (s.reverbSend - m_send) * glide;
        m_master += (s.master - m_master) * glide;
        m_makeup += (s.makeup - m_makeup) * glide;
        m_loud += (s.loudGain - m_loud) * glide;

        float x = samples[n] * m_inputGain;

        if (s.gateThreshold > 0) {
            m_gateEnv = std::max(std::abs(x), m_gateEnv * gateRelease);
            if (m_gateEnv >= s.gateThreshold)
                m_gateHold = gateHold;
            else if (m_gateHold > 0)
                --m_gateHold;
            const bool open = m_gateHold > 0;
            m_gateGain =
                open ? std::min(1.0f, m_gateGain + gateOpen) : std::max(0.0f, m_gateGain - gateClose);
            x *= m_gateGain;
        }

        if (s.delaySamples > 0) {
            const float echo = m_echo.at(s.delaySamples - 1);
            m_echo.push(x + m_feedback * echo);
            x += m_wet * echo;
        }

        if (reverbOn)
            x += m_send * reverb(s, x);

        for (size_t b = 0; b < s.eq.size(); ++b)
            if (s.eq[b].active)
                x = run(s.eq[b], m_eq[b], x);
        if (s.warmLow.active) {
            x = run(s.warmLow, m_warmLow, x);
            x = run(s.warmHigh, m_warmHigh, x);
        }
        x *= m_loud;

        if (s.compOn) {
            const float level = std::abs(x);
            m_compEnv += (level - m_compEnv) * (level > m_compEnv ? s.compAttack : s.compRelease);
            const float envDb = 20 * std::log10(std::max(m_compEnv, 1e-6f));
            if (envDb > s.compThreshDb)
                x *= std::pow(10.0f, -(envDb - s.compThreshDb) * s.compSlope / 20);
            x *= m_makeup;
        }

        if (s.deEss > 0) {
            const float hi = run(s.sibilance, m_sibilance, x);
            const float h = std::abs(hi), a = std::abs(x);
            m_essEnv += (h - m_essEnv) * (h > m_essEnv ? essAttack : essRelease);
            m_allEnv += (a - m_allEnv) * (a > m_allEnv ? essAttack : essRelease);
            const float share = m_essEnv / (m_allEnv + 1e-6f);
            const float amount = std::clamp((share - 0.35f) / 0.35f, 0.0f, 1.0f);
            x = (x - hi) + hi * (1 - 0.9f * s.deEss * amount);
        }

        x *= m_master;

        // Limiter: instant attack, 50 ms release, then a hard ceiling.
        const float level = std::abs(x);
        const float need = level > s.ceiling ? s.ceiling / level : 1.0f;
        m_limitGain = need < m_limitGain ? need : m_limitGain + (1 - m_limitGain) * limitRelease;
        x = std::clamp(x * m_limitGain, -s.ceiling, s.ceiling);
        samples[n] = x;
    }
#ifdef NURAVO_FTZ
    _mm_setcsr(csr);
#endif
}

void EchoChain::process(const EchoSnapshot &s, const int16_t *in, int16_t *out, int frames) {
    while (frames > 0) {
        const int n = std::min(frames, int(m_scratch.size()));
        for (int i = 0; i < n; ++i)
            m_scratch[size_t(i)] = in ? float(in[i]) / 32768.0f : 0.0f;
        process(s, m_scratch.data(), n);
        for (int i = 0; i < n; ++i)
            out[i] = int16_t(std::clamp(std::lrint(m_scratch[size_t(i)] * 32768.0f), -32768L, 32767L));
        if (in)
            in += n;
        out += n;
        frames -= n;
    }
}
