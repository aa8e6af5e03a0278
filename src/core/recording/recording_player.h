#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// A plain audio-file player; events arrive as signals on the UI loop.
class AudioFilePlayer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Opens what playing needs (libmpv) off the UI thread; the answer is
    // whether it could. Ready at once by default.
    virtual QFuture<bool> prepare();
    // Each returns false when the player failed.
    virtual bool play(const QString &path) = 0; // from the start
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    virtual bool stop() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual bool setRate(double rate) = 0;

  signals:
    void playingChanged(bool playing);
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    void completed();
    // The file could not be played (damaged, missing, no decoder).
    void failed(const QString &message);
};

// Plays one recording file at a time and tells every card which recording
// is loaded, whether it plays, where it is and how long it is.
class RecordingPlayer : public QObject {
    Q_OBJECT
  public:
    // Uses the libmpv player unless another is given.
    explicit RecordingPlayer(std::unique_ptr<AudioFilePlayer> player = {}, QObject *parent = nullptr);
    ~RecordingPlayer() override;

    static RecordingPlayer &instance();
    // Replaces the process-wide player (tests); nullptr restores the default.
    static void setInstance(RecordingPlayer *player);

    // Opens the player ahead of the first play (a screen that can play
    // opened), off the UI thread.
    void prepare();
    // Starts, pauses or resumes; false when the file is missing or the
    // player failed. A start asked while the player still opens begins
    // once it is open.
    bool toggle(const QString &id, const QString &filePath);
    void stop();
    void seek(qint64 ms);
    void setRate(double rate);
    bool isActive(const QString &id) const { return activeId == id; }

    std::optional<QString> activeId;
    bool isPlaying = false;
    qint64 position = 0;
    qint64 duration = 0;
    double rate = 1.0;

  signals:
    void changed();

  private:
    bool start(const QString &filePath);

    std::unique_ptr<AudioFilePlayer> _player;
    int _request = 0; // a start waiting for the player goes ahead only if still the latest
};

// The file player over libmpv.
std::unique_ptr<AudioFilePlayer> makeAudioFilePlayer();
