// Echo engine and decoding figures:
// - one 128-frame block through the whole chain (goal: under 0.5 ms);
// - offline processing of a 12-minute take (goal: 50x real time or more);
// - decoding a 10-minute 44.1 kHz stereo MP3 (goal: 100x real time or more);
// - the duplex round trip as the sound system reports it (PortAudio, ALSA).
#include "bench/common/bench_main.h"
#include "core/audio/audio_decode.h"
#include "core/echo/echo_engine.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

namespace {
EchoSettings everyStage() {
    EchoSettings s;
    s.applyPreset(5);
    s.gate = 200;
    s.eq0 = 300, s.eq1 = -200, s.eq2 = 150, s.eq3 = 400, s.eq4 = 600;
    s.bass = 400, s.loud = 600, s.compThresh = 0.3, s.deEss = 0.5;
    return s;
}

// Speech-like test signal: a vowel-ish tone with noise, in syllables.
std::vector<int16_t> voice(size_t frames) {
    std::vector<int16_t> v(frames);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0, 600);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / 48000;
        const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
        v[i] = int16_t(env * (6000 * std::sin(2 * M_PI * 180 * t) + 2500 * std::sin(2 * M_PI * 720 * t)) +
                       noise(random));
    }
    return v;
}

void BM_ChainBlock128(benchmark::State &state) {
    auto chain = std::make_unique<EchoChain>();
    const EchoSnapshot snapshot = EchoSnapshot::make(everyStage());
    const auto in = voice(48000);
    std::vector<int16_t> out(128);
    size_t at = 0;
    for (auto _ : state) {
        chain->process(snapshot, in.data() + at, out.data(), 128);
        benchmark::DoNotOptimize(out.data());
        at = (at + 128) % (in.size() - 128);
    }
}
BENCHMARK(BM_ChainBlock128)->Unit(benchmark::kMicrosecond);

void BM_OfflineBake12Minutes(benchmark::State &state) {
    const auto samples = voice(size_t(12 * 60 * 48000));
    const QByteArray pcm(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 2));
    const EchoConfig config = everyStage().toConfig();
    for (auto _ : state) {
        auto out = EchoEngine::processOffline(pcm, EchoFormat::kEngine, config);
        benchmark::DoNotOptimize(out);
    }
    state.counters["x_realtime"] = benchmark::Counter(12 * 60, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OfflineBake12Minutes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeMp3TenMinutes(benchmark::State &state) {
    QTemporaryDir dir;
    const QString mp3 = dir.filePath("recitation.mp3");
    QProcess sox;
    sox.start("sox", {"-n", "-r", "44100", "-c", "2", "-C", "128", mp3, "synth", "600", "sine", "300-3000",
                      "sine", "440"});
    if (!sox.waitForFinished(600000) || sox.exitCode() != 0) {
        state.SkipWithError("sox could not make the MP3");
        return;
    }
    const QString wav = dir.filePath("out.wav");
    for (auto _ : state) {
        if (!AudioDecodeNative::decodeToWav(mp3, wav))
            state.SkipWithError("decoding failed");
    }
    state.counters["x_realtime"] = benchmark::Counter(600, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeMp3TenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Not a timing: what the sound stacks here offer for a 128-frame duplex
// stream. PortAudio reports its input plus output latency; QtMultimedia is
// asked for its devices.
void BM_DuplexRoundTrip(benchmark::State &state) {
    EchoEngine engine(makePortAudioDevice());
    const bool ok = engine.start(0.5, true);
    double ms = ok ? engine.device().latencyMs() : 0;
    engine.stop();
    for (auto _ : state)
        benchmark::DoNotOptimize(ms);
    state.counters["portaudio_round_trip_ms"] = ms;
    state.counters["portaudio_opened"] = ok ? 1 : 0;
    state.counters["qt_audio_inputs"] = double(QMediaDevices::audioInputs().size());
    state.counters["qt_audio_outputs"] = double(QMediaDevices::audioOutputs().size());
}
BENCHMARK(BM_DuplexRoundTrip)->Iterations(1);
} // namespace

int main(int argc, char **argv) {
    return benchMain<QCoreApplication>(argc, argv);
}
