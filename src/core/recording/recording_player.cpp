#include "recording_player.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QUrl>
#include <algorithm>

Q_LOGGING_CATEGORY(lcRecPlayer, "nuravo.recording_player")

namespace {
RecordingPlayer *g_instance = nullptr;

class QtAudioFilePlayer : public AudioFilePlayer {
  public:
    QtAudioFilePlayer() {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            emit playingChanged(s == QMediaPlayer::PlayingState);
        });
        connect(&m_player, &QMediaPlayer::durationChanged, this, &AudioFilePlayer::durationChanged);
        connect(&m_player, &QMediaPlayer::positionChanged, this, &AudioFilePlayer::positionChanged);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia)
                emit completed();
        });
    }
    bool play(const QString &path) override {
        m_player.setSource(QUrl::fromLocalFile(path));
        m_player.setPosition(0);
        m_player.play();
        return m_player.error() == QMediaPlayer::NoError;
    }
    bool pause() override {
        m_player.pause();
        return true;
    }
    bool resume() override {
        m_player.play();
        return m_player.error() == QMediaPlayer::NoError;
    }
    bool stop() override {
        m_player.stop();
        return true;
    }
    void seek(qint64 ms) override { m_player.setPosition(ms); }
    bool setRate(double rate) override {
        m_player.setPlaybackRate(rate);
        return true;
    }

  private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
};
} // namespace

std::unique_ptr<AudioFilePlayer> makeQtAudioFilePlayer() {
    return std::make_unique<QtAudioFilePlayer>();
}

RecordingPlayer::RecordingPlayer(std::unique_ptr<AudioFilePlayer> player, QObject *parent)
    : QObject(parent), _player(player ? std::move(player) : makeQtAudioFilePlayer()) {
    connect(_player.get(), &AudioFilePlayer::playingChanged, this, [this](bool playing) {
        isPlaying = playing;
        emit changed();
    });
    connect(_player.get(), &AudioFilePlayer::durationChanged, this, [this](qint64 ms) {
        duration = ms;
        emit changed();
    });
    connect(_player.get(), &AudioFilePlayer::positionChanged, this, [this](qint64 ms) {
        position = ms;
        emit changed();
    });
    connect(_player.get(), &AudioFilePlayer::completed, this, [this] {
        position = 0;
        isPlaying = false;
        activeId.reset();
        emit changed();
    });
}

RecordingPlayer::~RecordingPlayer() {
    if (_player)
        _player->stop();
}

RecordingPlayer &RecordingPlayer::instance() {
    if (!g_instance)
        g_instance = new RecordingPlayer();
    return *g_instance;
}

void RecordingPlayer::setInstance(RecordingPlayer *player) {
    g_instance = player;
}

bool RecordingPlayer::toggle(const QString &id, const QString &filePath) {
    if (activeId == id) {
        const bool ok = isPlaying ? _player->pause() : _player->resume();
        if (!ok)
            qCWarning(lcRecPlayer) << "[recording-player] resume/pause failed: player error";
        return ok;
    }
    if (!QFileInfo(filePath).isFile()) {
        activeId.reset();
        isPlaying = false;
        emit changed();
        return false;
    }
    activeId = id;
    position = 0;
    duration = 0;
    emit changed();
    if (!_player->stop() || !_player->play(filePath)) {
        qCWarning(lcRecPlayer) << "[recording-player] play failed: player error";
        activeId.reset();
        isPlaying = false;
        emit changed();
        return false;
    }
    _player->setRate(rate);
    return true;
}

void RecordingPlayer::stop() {
    _player->stop();
    activeId.reset();
    isPlaying = false;
    position = 0;
    emit changed();
}

void RecordingPlayer::seek(qint64 ms) {
    _player->seek(ms);
}

void RecordingPlayer::setRate(double value) {
    rate = std::clamp(value, 0.5, 2.0);
    if (!_player->setRate(rate))
        qCWarning(lcRecPlayer) << "[recording-player] setRate failed: player error";
    emit changed();
}
