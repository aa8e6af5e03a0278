// Recitation playback: the silence between two ayahs of a playlist, the
// start of playback after Play, and the file checks at start.
// Fixtures are tones made at run time: FLAC with sox (no encoder padding,
// so any silence measured is the player's own), MP3 with ffmpeg's LAME
// encoder as the recitation hosts serve them, with the encoder's delay and
// padding told in a gapless header and without one.
#include "audio/audio_ctrl.h"
#include "bench/common/bench_main.h"
#include "preference_store.h"
#include "quran/presentation/controllers/controller_registry.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "tests/packages/surafolio_ctrl/fake_mushaf.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

enum class Tone { flac, mp3Gapless, mp3Plain };

QByteArray tone(double seconds, Tone kind, int frequency) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("%1_%2_%3.%4")
                                          .arg(seconds)
                                          .arg(frequency)
                                          .arg(int(kind))
                                          .arg(kind == Tone::flac ? "flac" : "mp3"));
    if (!QFile::exists(path)) {
        QProcess maker;
        if (kind == Tone::flac) {
            maker.start("sox", {"-n", "-r", "44100", "-c", "1", "-b", "16", path, "synth",
                                QString::number(seconds), "sine", QString::number(frequency)});
        } else {
            QStringList args{
                "-hide_banner",
                "-loglevel",
                "error",
                "-f",
                "lavfi",
                "-i",
                QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100").arg(frequency).arg(seconds),
                "-ac",
                "1",
                "-c:a",
                "libmp3lame",
                "-b:a",
                "128k"};
            if (kind == Tone::mp3Plain)
                args << "-write_xing"
                     << "0"; // no header: the delay and padding are not told
            maker.start("ffmpeg", args << "-y" << path);
        }
        if (!maker.waitForFinished(60000) || maker.exitCode() != 0)
            qFatal("%s failed: %s", qPrintable(maker.program()), maker.readAllStandardError().constData());
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A loaded fake mushaf, a quiet network and a box of its own.
struct World {
    QTemporaryDir dir;
    PreferenceStore box{dir.filePath("box.sqlite")};
    FakeConnectivityMonitor monitor;
    InternetConnectionService net{&monitor};
    std::unique_ptr<InternetConnectionController> netCtrl;
    std::unique_ptr<QuranCtrl> quran;
    QString docs = dir.filePath("docs");

    World() {
        PreferenceStore::setBoxInstance(&box);
        net.init();
        InternetConnectionService::setInstance(&net);
        netCtrl = std::make_unique<InternetConnectionController>(&net);
        InternetConnectionController::setInstance(netCtrl.get());
        quran = std::make_unique<QuranCtrl>(std::make_shared<FakeTextSource>(), &box);
        QCoro::waitFor(quran->ensureCoreDataLoaded());
    }
    ~World() {
        ControllerRegistry::instance().remove<AudioCtrl>();
        quran.reset();
        InternetConnectionController::setInstance(nullptr);
        InternetConnectionService::setInstance(nullptr);
        PreferenceStore::setBoxInstance(nullptr);
    }
    // A registered controller (it holds the audio focus), replacing any other.
    AudioCtrl *audio(QList<QPair<QString, QString>> options) {
        ControllerRegistry::instance().remove<AudioCtrl>();
        AudioEnvironment env;
        const QString d = docs;
        env.documentsDirectory = [d] { return d; };
        env.playerOptions.extra = std::move(options);
        env.toast = [](QWidget *, const QString &) {};
        env.quranCtrl = quran.get();
        env.box = &box;
        AudioCtrl *ctrl = ControllerRegistry::instance().put(std::make_unique<AudioCtrl>(env));
        QCoro::waitFor(ctrl->waitForInit());
        return ctrl;
    }
};

bool waitFor(const std::function<bool()> &pred, int timeoutMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// Longest run of silent samples between the first and last sound, in ms.
double longestInnerSilenceMs(const QByteArray &wav, int *runs) {
    const qsizetype data = wav.indexOf("data");
    if (data < 0)
        return -1;
    const auto *samples = reinterpret_cast<const qint16 *>(wav.constData() + data + 8);
    const qsizetype n = (wav.size() - data - 8) / 2;
    qsizetype first = 0, last = n - 1;
    while (first < n && std::abs(samples[first]) < 64)
        ++first;
    while (last > first && std::abs(samples[last]) < 64)
        --last;
    qsizetype longest = 0, run = 0;
    *runs = 0;
    for (qsizetype i = first; i <= last; ++i) {
        if (std::abs(samples[i]) < 64) {
            ++run;
        } else {
            // A sine passes zero in one sample; three quiet samples in a row are a gap.
            if (run >= 3)
                ++*runs;
            longest = std::max(longest, run);
            run = 0;
        }
    }
    return longest * 1000.0 / 44100.0;
}

// Argument: the files' kind (0 FLAC, 1 MP3 with a gapless header, 2 MP3 without).
void BM_InterAyahSilence(benchmark::State &state) {
    World w;
    const Tone kind = Tone(state.range(0));
    const int ayahs = 6;
    const double ayahMs = 500;
    double worst = 0, rendered = 0;
    int gaps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = w.dir.filePath("out.wav");
        QFile::remove(out);
        {
            AudioCtrl *audio = w.audio({{"ao", "pcm"},
                                        {"ao-pcm-file", out},
                                        {"audio-format", "s16"},
                                        {"audio-samplerate", "44100"},
                                        {"audio-channels", "mono"}});
            const auto &surah = w.quran->surahs.at(1);
            // One more file than measured: the sixth is whole once the seventh starts.
            for (int i = 0; i <= ayahs; ++i)
                writeFile(audio->localAyahPath(audio->_ayahFileNameFor(2, surah.ayahs[i].ayahNumber)),
                          tone(ayahMs / 1000, kind, 440 + 110 * (i % 2)));
            // Only these ayahs: the playlist ends after the sixth.
            w.box.setBool(AudioKeys::surahFullyDownloaded(2, 0), true);
            state.ResumeTiming();
            QCoro::waitFor(audio->playAyah(nullptr, surah.ayahs[0].ayahUQNumber, false));
            waitFor(
                [&] { return audio->state.currentAyahUQNumber.value() >= surah.ayahs[ayahs].ayahUQNumber; });
            audio->pausePlayer();
            state.PauseTiming();
            ControllerRegistry::instance().remove<AudioCtrl>(); // closes the output file
        }
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        const QByteArray wav = f.readAll();
        rendered = std::max<qsizetype>(0, wav.size() - 44) / 2 * 1000.0 / 44100.0;
        // Nothing played measures no gap: that is a failure, not a pass.
        if (rendered < ayahs * ayahMs * 0.9) {
            state.SkipWithError(qPrintable(QStringLiteral("only %1 ms of audio rendered").arg(rendered)));
            return;
        }
        int runs = 0;
        worst = std::max(worst, longestInnerSilenceMs(wav, &runs));
        gaps += runs;
        state.ResumeTiming();
    }
    state.counters["longest_silence_ms"] = worst;
    state.counters["gaps_over_2_samples"] = gaps;
    state.counters["rendered_audio_ms"] = rendered; // at least 6 ayahs of 500 ms
    state.SetLabel(kind == Tone::flac ? "FLAC; goal: longest_silence_ms at most 10"
                   : kind == Tone::mp3Gapless
                       ? "MP3 with gapless header; goal: longest_silence_ms at most 10"
                       : "MP3 without gapless header; goal: longest_silence_ms at most 10");
}
BENCHMARK(BM_InterAyahSilence)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// From Play on a present ayah file to mpv's report that its audio began.
void BM_StartAfterPlay(benchmark::State &state) {
    World w;
    const bool warm = state.range(0) == 1;
    AudioCtrl *audio = w.audio({{"ao", "null"}});
    writeFile(audio->localAyahPath(audio->_ayahFileNameFor(2, 255)), tone(2.0, Tone::mp3Gapless, 440));
    const int uq = w.quran->surahs.at(1).ayahs.at(254).ayahUQNumber;
    if (warm)
        audio->state.audioPlayer->ensureStarted();
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm)
            audio = w.audio({{"ao", "null"}});
        else
            audio->pausePlayer();
        bool started = false;
        auto c =
            QObject::connect(audio->state.audioPlayer, &MpvPlayer::playbackStarted, [&] { started = true; });
        state.ResumeTiming();
        QCoro::waitFor(audio->playAyah(nullptr, uq, true));
        waitFor([&] { return started; });
        state.PauseTiming();
        QObject::disconnect(c);
        state.ResumeTiming();
    }
    state.SetLabel(warm ? "player running" : "first play (mpv starts)");
}
BENCHMARK(BM_StartAfterPlay)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 114 surah and 6236 ayah file checks of the start, on the worker.
void BM_StartFileChecks(benchmark::State &state) {
    World w;
    AudioCtrl *audio = w.audio({{"ao", "null"}});
    // About a third of the ayahs present, as after some downloads.
    for (const SurahModel &s : w.quran->surahs)
        if (s.surahNumber % 3 == 0)
            for (const AyahModel &a : s.ayahs)
                writeFile(audio->localAyahPath(audio->_ayahFileNameFor(s.surahNumber, a.ayahNumber)), "x");
    for (auto _ : state) {
        QCoro::waitFor(audio->initializeSurahDownloadStatus());
        QCoro::waitFor(audio->_updateDownloadedAyahsMap());
    }
}
BENCHMARK(BM_StartFileChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    return benchMain<QCoreApplication>(argc, argv);
}
