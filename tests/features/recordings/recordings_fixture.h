#pragma once

#include "core/l10n/l10n.h"
#include "core/recording/recording_player.h"
#include "core/recording/recording_store.h"
#include "core/recording/wav_util.h"
#include "core/settings/app_settings.h"
#include "preference_store.h"
#include "widgets/app_scope.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QtEndian>
#include <gtest/gtest.h>

// Records what the recordings player was asked to do; the file must exist
// to play, as with a real player.
class FakeFilePlayer : public AudioFilePlayer {
  public:
    QStringList calls;
    std::function<void()> onStop;
    // What prepare() answers: libmpv opening, or open at once.
    QFuture<bool> library = QtFuture::makeReadyFuture(true);
    bool prepared = false;
    QFuture<bool> prepare() override {
        prepared = true;
        return library;
    }
    bool play(const QString &path) override {
        calls << QStringLiteral("play ") + path;
        if (!QFile::exists(path))
            return false;
        emit playingChanged(true);
        return true;
    }
    bool pause() override {
        emit playingChanged(false);
        return true;
    }
    bool resume() override {
        emit playingChanged(true);
        return true;
    }
    bool stop() override {
        calls << QStringLiteral("stop");
        if (onStop)
            onStop();
        emit playingChanged(false);
        return true;
    }
    void seek(qint64 ms) override { calls << QStringLiteral("seek %1").arg(ms); }
    bool setRate(double rate) override {
        calls << QStringLiteral("rate %1").arg(rate);
        return true;
    }
};

// A window with the app's scope, a store in a temporary folder and a
// player over the fake, all installed as the process-wide ones.
class RecordingsFixture : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    AppSettings settings{&prefs};
    std::unique_ptr<RecordingStore> store;
    FakeFilePlayer *fake = nullptr;
    std::unique_ptr<RecordingPlayer> player;
    std::unique_ptr<QWidget> window;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        // Caches (decoded audio, video clips) stay inside the test's folder.
        qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
        settings.load();
        store = std::make_unique<RecordingStore>(&prefs, dir.filePath("Documents/recordings"));
        QDir().mkpath(store->folder());
        store->load();
        RecordingStore::setInstance(store.get());
        auto owned = std::make_unique<FakeFilePlayer>();
        fake = owned.get();
        player = std::make_unique<RecordingPlayer>(std::move(owned));
        RecordingPlayer::setInstance(player.get());
        window = std::make_unique<QWidget>();
        auto *scope = new AppScope(&settings, window.get());
        scope->attachTo(window.get());
        new QVBoxLayout(window.get());
        window->resize(420, 860);
        window->show();
    }
    void TearDown() override {
        window.reset();
        RecordingPlayer::setInstance(nullptr);
        RecordingStore::setInstance(nullptr);
        l10n::setCurrentLocale(std::nullopt);
    }

    static QByteArray tone(double seconds, int rate = 48000) {
        const qint64 n = qint64(seconds * rate);
        QByteArray pcm(n * 2, Qt::Uninitialized);
        for (qint64 i = 0; i < n; ++i)
            qToLittleEndian<qint16>(qint16((i * 37) % 2000 - 1000), pcm.data() + 2 * i);
        return WavUtil::buildWav(1, pcm, rate);
    }
    QString writeFile(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    Recording make(const QString &id, const QString &title, qint64 durationMs = 2000,
                   const QString &kind = "own") {
        Recording r;
        r.id = id;
        r.filePath =
            writeFile(QDir(store->folder()).filePath("rec_" + id + ".wav"), tone(durationMs / 1000.0));
        r.surahNumber = 1;
        r.surahName = QString::fromUtf8("الفاتحة");
        r.title = title;
        r.durationMs = durationMs;
        r.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000LL + id.toLongLong() * 1000);
        r.kind = kind;
        return r;
    }
    QString snackText() {
        auto *bar = window->findChild<QLabel *>(QStringLiteral("snackBar"));
        return bar ? bar->text() : QString();
    }
};
