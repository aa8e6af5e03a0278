// Recitation playback: the silence between two ayahs of a playlist, the
// start of playback after Play, and the file checks at start.
// Fixtures are made at run time: tones, and a voice-like sound that starts
// and ends softly as a reciter's does (synthesised: harmonics under an
// envelope rising from -46 dBFS), as FLAC (no encoder padding, so any
// silence measured is the player's own) and as MP3 with ffmpeg's LAME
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

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

enum class Tone { flac, mp3Gapless, mp3Plain };
enum class Sound { tone, softStart };

QByteArray tone(double seconds, Tone kind, int frequency, Sound sound = Sound::tone) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("%1_%2_%3_%4.%5")
                                          .arg(seconds)
                                          .arg(frequency)
                                          .arg(int(kind))
                                          .arg(int(sound))
                                          .arg(kind == Tone::flac ? "flac" : "mp3"));
    if (!QFile::exists(path)) {
        QProcess maker;
        if (kind == Tone::flac && sound == Sound::tone) {
            maker.start("sox", {"-n", "-r", "44100", "-c", "1", "-b", "16", path, "synth",
                                QString::number(seconds), "sine", QString::number(frequency)});
        } else {
            // The voice-like sound: three harmonics under an envelope that
            // rises from -46 dBFS to full over 200 ms and falls back over the
            // last 150 ms, so ayahs meet at their quietest.
            const QString voice =
                QStringLiteral("aevalsrc=exprs='0.5*min(0.02*exp(log(50)*min(t/0.2\\,1))\\,"
                               "0.02*exp(log(50)*min((%2-t)/0.15\\,1)))*(0.6*sin(2*PI*%1*t)+"
                               "0.3*sin(4*PI*%1*t)+0.1*sin(6*PI*%1*t))':s=44100:d=%2")
                    .arg(frequency / 2)
                    .arg(seconds);
            const QString sine =
                QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100").arg(frequency).arg(seconds);
            QStringList args{"-hide_banner",
                             "-loglevel",
                             "error",
                             "-f",
                             "lavfi",
                             "-i",
                             sound == Sound::tone ? sine : voice,
                             "-ac",
                             "1"};
            if (kind == Tone::flac)
                args << "-c:a"
                     << "flac";
            else
                args << "-c:a"
                     << "libmp3lame"
                     << "-b:a"
                     << "128k";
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

// Plays what the player writes into a pipe as a sound card would: mono
// 16-bit samples at 44.1 kHz taken at the pace of the clock, through a
// buffer of about 186 ms (the player's own default buffer is 200 ms; it
// writes into a file at once). The player is held back when the buffer is
// full, so it renders in real time, and samples not there when the clock
// asks for them are heard as silence, as a device's underrun is: a
// hand-over to the next ayah's file later than the buffer shows as a gap.
class PacedDevice {
  public:
    explicit PacedDevice(QString pipe) : m_pipe(std::move(pipe)) {
        if (::mkfifo(QFile::encodeName(m_pipe).constData(), 0600) != 0)
            qFatal("no pipe for the paced output: %s", strerror(errno));
        m_fd = ::open(QFile::encodeName(m_pipe).constData(), O_RDONLY | O_NONBLOCK);
        if (m_fd < 0)
            qFatal("the paced output's pipe cannot be read: %s", strerror(errno));
        ::fcntl(m_fd, F_SETPIPE_SZ, 16384);
        m_capacity = std::max(1, ::fcntl(m_fd, F_GETPIPE_SZ));
        m_thread = std::thread([this] { run(); });
    }
    ~PacedDevice() { finish(); }
    // Stops the clock (after the player has closed the pipe) and gives what
    // was played from the first sample on.
    QByteArray finish() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
            ::close(m_fd);
            QFile::remove(m_pipe);
        }
        return m_played;
    }

  private:
    void run() {
        using clock = std::chrono::steady_clock;
        constexpr int kRate = 44100;
        const auto start = clock::now();
        qint64 delivered = 0;
        bool sounding = false;
        QByteArray carry; // half a sample read last time
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
            const qint64 want = qint64(elapsed * kRate) - delivered;
            if (want <= 0)
                continue;
            delivered += want;
            QByteArray bytes(want * 2, 0);
            qint64 have = carry.size();
            std::copy(carry.begin(), carry.end(), bytes.begin());
            while (have < want * 2) {
                const ssize_t n = ::read(m_fd, bytes.data() + have, size_t(want * 2 - have));
                if (n <= 0)
                    break;
                have += n;
            }
            const qint64 whole = have / 2 * 2;
            carry = bytes.mid(whole, have - whole);
            if (!sounding && whole == 0)
                continue; // the device is not counted before the first sample
            sounding = true;
            if (have >= m_capacity) {
                // The buffer was full: the player waited for this thread,
                // woken late on a busy machine. Its clock waits too: no gap
                // is the player's.
                delivered -= want - whole / 2;
                bytes.truncate(whole);
            } else {
                std::fill(bytes.begin() + whole, bytes.end(), 0); // what was not there is silence
            }
            m_played += bytes;
        }
    }
    QString m_pipe;
    int m_fd = -1;
    int m_capacity = 4096;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    QByteArray m_played;
};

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

// Longest run of silent samples between the first and last sound, in ms
// (raw mono 16-bit samples at 44.1 kHz).
double longestInnerSilenceMs(const QByteArray &raw, int *runs) {
    const auto *samples = reinterpret_cast<const qint16 *>(raw.constData());
    const qsizetype n = raw.size() / 2;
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

// Arguments: the files' kind (0 FLAC, 1 MP3 with a gapless header, 2 MP3
// without) and their sound (0 tones, 1 the voice-like soft start and end).
// Played through the paced device: in real time, against its clock.
void BM_InterAyahSilence(benchmark::State &state) {
    World w;
    const Tone kind = Tone(state.range(0));
    const Sound sound = Sound(state.range(1));
    const int ayahs = 6;
    const double ayahMs = 500;
    double worst = 0, rendered = 0, pace = 0;
    int gaps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray played;
        QElapsedTimer wall;
        {
            PacedDevice device(w.dir.filePath("device"));
            AudioCtrl *audio = w.audio({{"ao", "pcm"},
                                        {"ao-pcm-file", w.dir.filePath("device")},
                                        {"ao-pcm-waveheader", "no"},
                                        {"audio-format", "s16"},
                                        {"audio-samplerate", "44100"},
                                        {"audio-channels", "mono"}});
            const auto &surah = w.quran->surahs.at(1);
            // One more file than measured: the sixth is whole once the seventh starts.
            for (int i = 0; i <= ayahs; ++i)
                writeFile(audio->localAyahPath(audio->_ayahFileNameFor(2, surah.ayahs[i].ayahNumber)),
                          tone(ayahMs / 1000, kind, 440 + 110 * (i % 2), sound));
            // Only these ayahs: the playlist ends after the sixth.
            w.box.setBool(AudioKeys::surahFullyDownloaded(2, 0), true);
            state.ResumeTiming();
            wall.start();
            QCoro::waitFor(audio->playAyah(nullptr, surah.ayahs[0].ayahUQNumber, false));
            waitFor(
                [&] { return audio->state.currentAyahUQNumber.value() >= surah.ayahs[ayahs].ayahUQNumber; });
            audio->pausePlayer();
            state.PauseTiming();
            ControllerRegistry::instance().remove<AudioCtrl>(); // closes the pipe
            played = device.finish();
        }
        rendered = played.size() / 2 * 1000.0 / 44100.0;
        // Nothing played measures no gap: that is a failure, not a pass.
        if (rendered < ayahs * ayahMs * 0.9) {
            state.SkipWithError(qPrintable(QStringLiteral("only %1 ms of audio played").arg(rendered)));
            return;
        }
        // The device's clock, not the rendering speed: about one second of
        // wall time per second of sound.
        pace = std::max(pace, ayahs * ayahMs / std::max<qint64>(1, wall.elapsed()));
        int runs = 0;
        worst = std::max(worst, longestInnerSilenceMs(played, &runs));
        gaps += runs;
        state.ResumeTiming();
    }
    state.counters["longest_silence_ms"] = worst;
    state.counters["gaps_over_2_samples"] = gaps;
    state.counters["played_audio_ms"] = rendered; // from the first sound, at least 6 ayahs of 500 ms
    state.counters["audio_per_wall_second"] = pace;
    const char *kinds[] = {"FLAC", "MP3 with gapless header", "MP3 without gapless header"};
    state.SetLabel(QStringLiteral("%1, %2; goal: longest_silence_ms at most 10")
                       .arg(QLatin1String(kinds[int(kind)]),
                            sound == Sound::tone ? QStringLiteral("tones") : QStringLiteral("soft starts"))
                       .toStdString());
}
BENCHMARK(BM_InterAyahSilence)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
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
