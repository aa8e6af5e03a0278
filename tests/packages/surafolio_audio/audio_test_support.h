#pragma once

#include "audio/audio_ctrl.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "tests/packages/surafolio_ctrl/ctrl_test_support.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A tone made with sox at test time (never a committed file); the format
// follows the extension. Cached per program.
inline QByteArray toneBytes(double seconds, const QString &ext = QStringLiteral("mp3"), int frequency = 440) {
    static QTemporaryDir dir;
    static QHash<QString, QByteArray> cache;
    const QString key = QStringLiteral("%1_%2.%3").arg(seconds).arg(frequency).arg(ext);
    if (cache.contains(key))
        return cache.value(key);
    const QString path = dir.filePath(key);
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
               QStringLiteral("1"), path, QStringLiteral("synth"), QString::number(seconds),
               QStringLiteral("sine"), QString::number(frequency)});
    if (!sox.waitForFinished(60000) || sox.exitCode() != 0)
        qFatal("sox could not make a test tone: %s", sox.readAllStandardError().constData());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("sox made no file");
    return cache[key] = f.readAll();
}

inline QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// An MP3 (LAME) of one of ffmpeg's generated sources, with or without the
// header that tells the encoder's delay and padding (recitation hosts serve
// both kinds). Cached per program under `name`.
inline QByteArray mp3FromSource(const QString &name, const QString &source, bool gaplessHeader) {
    static QTemporaryDir dir;
    static QHash<QString, QByteArray> cache;
    const QString key = QStringLiteral("%1_%2.mp3").arg(name).arg(gaplessHeader);
    if (cache.contains(key))
        return cache.value(key);
    const QString path = dir.filePath(key);
    QStringList args{QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     source,
                     QStringLiteral("-ac"),
                     QStringLiteral("1"),
                     QStringLiteral("-c:a"),
                     QStringLiteral("libmp3lame"),
                     QStringLiteral("-b:a"),
                     QStringLiteral("128k")};
    if (!gaplessHeader)
        args << QStringLiteral("-write_xing") << QStringLiteral("0");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args << QStringLiteral("-y") << path);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        qFatal("ffmpeg could not make a test sound: %s", ffmpeg.readAllStandardError().constData());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("ffmpeg made no file");
    return cache[key] = f.readAll();
}

// An MP3 tone made at test time. Cached per program.
inline QByteArray mp3ToneBytes(double seconds, bool gaplessHeader, int frequency = 440) {
    return mp3FromSource(
        QStringLiteral("tone_%1_%2").arg(seconds).arg(frequency),
        QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100").arg(frequency).arg(seconds),
        gaplessHeader);
}

// A voice-like sound made at test time (synthesised, no recording): three
// harmonics of `frequency` under an envelope that starts and ends softly,
// at -46 dBFS as a reciter's onset does, rising to full over 200 ms and
// falling over the last 150 ms. Cached per program.
inline QByteArray mp3SoftStartBytes(double seconds, bool gaplessHeader, int frequency = 220) {
    const QString voice = QStringLiteral("aevalsrc=exprs='0.5*min(0.02*exp(log(50)*min(t/0.2\\,1))\\,"
                                         "0.02*exp(log(50)*min((%2-t)/0.15\\,1)))*(0.6*sin(2*PI*%1*t)+"
                                         "0.3*sin(4*PI*%1*t)+0.1*sin(6*PI*%1*t))':s=44100:d=%2")
                              .arg(frequency)
                              .arg(seconds);
    return mp3FromSource(QStringLiteral("soft_%1_%2").arg(seconds).arg(frequency), voice, gaplessHeader);
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Connectivity the test switches at will.
struct SwitchableMonitor : ConnectivityMonitor {
    QStringList kinds{QStringLiteral("wifi")};
    QStringList checkConnectivity() override { return kinds; }
    void set(const QStringList &k) {
        kinds = k;
        emit connectivityChanged(k);
    }
};

// Waits on the event loop until pred holds (generous: CI machines are slow).
inline bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

template <class T> T runTask(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
inline void runTask(QCoro::Task<void> task) {
    QCoro::waitFor(std::move(task));
}

// A loaded fake mushaf, a registered AudioCtrl on mpv's null output with
// its documents folder in a temporary directory, and the toasts it showed.
class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        net = std::make_unique<InternetConnectionService>(&monitor);
        net->init();
        InternetConnectionService::setInstance(net.get());
        netCtrl = std::make_unique<InternetConnectionController>(net.get());
        InternetConnectionController::setInstance(netCtrl.get());
        source = std::make_shared<FakeTextSource>();
        quran = ControllerRegistry::instance().put(std::make_unique<QuranCtrl>(source));
        QCoro::waitFor(quran->ensureCoreDataLoaded());
        AudioCtrl::audioServiceActive = false;
    }
    void TearDown() override {
        ControllerRegistry::instance().clear();
        AudioCtrl::loopModeResolver = nullptr;
        InternetConnectionController::setInstance(nullptr);
        InternetConnectionService::setInstance(nullptr);
    }

    AudioEnvironment env() {
        AudioEnvironment e;
        const QString docs = docsDir.path();
        e.documentsDirectory = [docs] { return docs; };
        e.playerOptions.extra = {{QStringLiteral("ao"), QStringLiteral("null")}};
        e.toast = [this](QWidget *, const QString &text) { toasts << text; };
        e.quranCtrl = quran;
        e.audioBarExpandDelayMs = 0;
        return e;
    }
    // The registered controller after its start has ended.
    AudioCtrl &makeAudio(std::function<void(AudioEnvironment &)> edit = {}) {
        AudioEnvironment e = env();
        if (edit)
            edit(e);
        audio = ControllerRegistry::instance().put(std::make_unique<AudioCtrl>(e));
        runTask(audio->waitForInit());
        return *audio;
    }
    QString docs(const QString &relative) const { return QDir(docsDir.path()).filePath(relative); }
    // Writes the ayah files of a surah for the current ayah reciter.
    void placeSurahAyahs(int surah, const QByteArray &bytes) {
        for (const AyahModel &a : quran->surahs.at(surah - 1).ayahs)
            writeFile(docs(audio->_ayahFileNameFor(surah, a.ayahNumber)), bytes);
    }

    BoxFixture fixture;
    SwitchableMonitor monitor;
    std::unique_ptr<InternetConnectionService> net;
    std::unique_ptr<InternetConnectionController> netCtrl;
    std::shared_ptr<FakeTextSource> source;
    QuranCtrl *quran = nullptr;
    AudioCtrl *audio = nullptr;
    QTemporaryDir docsDir;
    QStringList toasts;
};
