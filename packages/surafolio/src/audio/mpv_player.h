#pragma once

#include "audio/codec_padding.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <atomic>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct MpvApi;

struct MpvPlayerOptions {
    // mpv option name and value, applied before start (e.g. "ao" "null").
    QList<QPair<QString, QString>> extra;
    // Local MP3 files that do not tell their encoder's delay and padding
    // are played from where their sound begins to where it ends, so a
    // playlist of them has no gaps (each is read on a worker as it joins
    // the playlist, and mpv waits for that as it opens the file).
    bool trimUntoldPadding = false;
};

// The recitation player over libmpv: a playlist of local files or https
// streams, played gaplessly. mpv's events are read on the UI thread when
// mpv's wakeup callback says some are waiting; nothing polls.
class MpvPlayer : public QObject {
    Q_OBJECT
  public:
    enum class ProcessingState { idle, loading, buffering, ready, completed };
    Q_ENUM(ProcessingState)
    enum class LoopMode { off, one, all };
    Q_ENUM(LoopMode)

    using Options = MpvPlayerOptions;

    explicit MpvPlayer(Options options = {}, QObject *parent = nullptr);
    ~MpvPlayer() override;

    // mpv itself is started on first use; false when libmpv is missing or
    // refused to start.
    bool ensureStarted();
    // Opens libmpv on a background thread, so the first player to start
    // does not wait for it on the UI thread: called where the user heads
    // for audio (the play button hovered or focused, an ayah's menu), and
    // awaited before a recitation starts. Once per process; the answer is
    // whether libmpv could be opened.
    static QFuture<bool> preloadLibrary();
    // Whether libmpv was asked for (tests).
    static bool isLibraryRequested();
    // Waits for a preload still opening the libraries: the program must not
    // end under a thread that is inside the dynamic loader.
    static void finishPreload();
    bool isStarted() const { return m_mpv != nullptr; }

    // Replaces the playlist; playback starts with its first item at
    // startSeconds once play() is called (the player is paused until then).
    void setPlaylist(const QStringList &sources, double startSeconds = 0);
    void setSource(const QString &source, double startSeconds = 0) { setPlaylist({source}, startSeconds); }
    void append(const QString &source);
    QStringList playlist() const { return m_playlist; }

    void play();
    void pause();
    void stop();
    void seek(double seconds);
    // Playlist moves; nothing happens past either end.
    void seekToNext();
    void seekToPrevious();
    void setLoopMode(LoopMode mode);
    LoopMode loopMode() const { return m_loop; }
    // mpv never shuffles unless told to; kept for the callers' order of steps.
    void setShuffleModeEnabled(bool) {}
    void setSpeed(double speed);
    double speed() const { return m_speed; }

    bool playing() const { return m_playing; }
    ProcessingState processingState() const { return m_state; }
    int currentIndex() const { return m_index; }
    qint64 positionMs() const { return m_positionMs; }
    qint64 durationMs() const { return m_durationMs; }
    qint64 bufferedPositionMs() const { return m_bufferedMs; }

  signals:
    void playingChanged(bool playing);
    void processingStateChanged(MpvPlayer::ProcessingState state);
    // The playlist index now playing (-1 when none).
    void currentIndexChanged(int index);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void bufferedPositionChanged(qint64 ms);
    // A source that could not be played (mpv skips to the next one).
    void errorOccurred(const QString &message);
    // Audio of a freshly loaded source (or after a seek) has begun.
    void playbackStarted();

  private:
    static void onWakeup(void *self);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void setState(ProcessingState state);
    void setPlayingFlag(bool playing);
    void command(const QStringList &args);
    // Starts reading a local MP3 source for its untold padding.
    void probePadding(const QString &source);
    void reportRefused();
    // mpv is about to open a file: it plays cut to its sound, once known.
    void onLoadHook(quint64 hookId);
    void setProperty(const char *name, const QString &value);

    Options m_options;
    const MpvApi *m_api = nullptr;
    mpv_handle *m_mpv = nullptr;
    std::atomic_bool m_wakeupPending{false};
    QStringList m_playlist;
    QHash<QString, QFuture<std::optional<CodecPadding>>> m_padding; // by source
    ProcessingState m_state = ProcessingState::idle;
    LoopMode m_loop = LoopMode::off;
    double m_speed = 1.0;
    bool m_playing = false;
    bool m_lastEndWasEof = false;
    bool m_idle = true;
    int m_index = -1;
    qint64 m_positionMs = 0, m_durationMs = 0, m_bufferedMs = 0;
};
