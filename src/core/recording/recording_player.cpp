/*
 * Plays one recording at a time and keeps a copy of the player's state for the screens to read. A
 * press enters through toggle(), which pauses or resumes the loaded id, or loads another file
 * through start(), at once or after the player has opened. The libmpv adapter reports back through
 * signals. The handlers wired in the constructor copy each report into the public fields and then
 * emit changed(), so a listener finds them up to date.
 */
#include "core/recording/recording_player.h"

#include "audio/mpv_player.h"
#include "core/app/replaceable.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcRecPlayer, "nuravo.recording_player")

namespace {

// libmpv: it plays every format a recording or a saved recitation comes in,
// and a damaged or missing file is reported instead of silently not playing.
class MpvAudioFilePlayer : public AudioFilePlayer {
  public:
    MpvAudioFilePlayer() {
        connect(&m_player, &MpvPlayer::playingChanged, this, &AudioFilePlayer::playingChanged);
        connect(&m_player, &MpvPlayer::durationChanged, this, &AudioFilePlayer::durationChanged);
        connect(&m_player, &MpvPlayer::positionChanged, this, &AudioFilePlayer::positionChanged);
        connect(&m_player, &MpvPlayer::processingStateChanged, this, [this](MpvPlayer::ProcessingState s) {
            if (s != MpvPlayer::ProcessingState::completed)
                return;
            m_player.pause(); // the next play() reports playing again
            emit completed();
        });
        connect(&m_player, &MpvPlayer::errorOccurred, this, [this](const QString &message) {
            m_player.pause();
            emit failed(message);
        });
    }
    QFuture<bool> prepare() override { return MpvPlayer::preloadLibrary(); }
    bool play(const QString &path) override {
        if (!m_player.ensureStarted())
            return false;
        m_player.setSource(path);
        m_player.play();
        return true;
    }
    bool pause() override {
        m_player.pause();
        return true;
    }
    bool resume() override {
        // Unlike play(), this does not start the player: one not started yet has nothing loaded to
        // go on with.
        if (!m_player.isStarted())
            return false;
        m_player.play();
        return true;
    }
    bool stop() override {
        m_player.stop();
        return true;
    }
    // Milliseconds in, seconds out: 1500 becomes 1.5. The conversion to double comes first, as
    // whole-number division would lose the half second.
    void seek(qint64 ms) override { m_player.seek(double(ms) / 1000.0); }
    bool setRate(double rate) override {
        m_player.setSpeed(rate);
        return true;
    }

  private:
    MpvPlayer m_player;
};
} // namespace

// An already finished future lets toggle() start the file within the same call.
QFuture<bool> AudioFilePlayer::prepare() {
    return QtFuture::makeReadyFuture(true);
}

std::unique_ptr<AudioFilePlayer> makeAudioFilePlayer() {
    return std::make_unique<MpvAudioFilePlayer>();
}

RecordingPlayer::RecordingPlayer(std::unique_ptr<AudioFilePlayer> player, QObject *parent)
    : QObject(parent), _player(player ? std::move(player) : makeAudioFilePlayer()) {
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
        // With no active id, the next press on the same recording goes through start() and plays
        // from the beginning instead of resuming at the end.
        activeId.reset();
        emit changed();
    });
    connect(_player.get(), &AudioFilePlayer::failed, this, [this](const QString &message) {
        qCWarning(lcRecPlayer).noquote() << "[recording-player] playback failed:" << message;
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
    return Replaceable<RecordingPlayer, Lifetime::UntilReplaced>::get();
}

void RecordingPlayer::setInstance(RecordingPlayer *player) {
    Replaceable<RecordingPlayer, Lifetime::UntilReplaced>::replace(player);
}

void RecordingPlayer::prepare() {
    _player->prepare();
}

bool RecordingPlayer::toggle(const QString &id, const QString &filePath) {
    // Counted before anything else, so even a pause or a press on a missing file outdates a
    // waiting start. If request 1 waits and another press makes it 2, the watcher of 1 finds them
    // unequal and does nothing.
    const int request = ++_request;
    if (activeId == id) {
        // isPlaying is not set here; it follows when the player reports playingChanged.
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
    QFuture<bool> ready = _player->prepare();
    if (ready.isFinished())
        return start(filePath);
    // The player still opens (off the UI thread): the press is kept and
    // plays once it is open, unless another press or a stop came first.
    _player->stop();
    // Watched, not continued: a thread of its own opens the player, and Qt
    // 6.4 now and then ran a continuation of a future another thread
    // finished twice.
    auto *opening = new QFutureWatcher<bool>(this);
    connect(opening, &QFutureWatcherBase::finished, this, [this, opening, request, filePath] {
        // Deleted later, since the watcher is still emitting the signal this handler runs in.
        opening->deleteLater();
        if (request == _request)
            start(filePath);
    });
    // Set after the connection, so a future that finishes in between is still noticed.
    opening->setFuture(ready);
    // The press was accepted, nothing plays yet. A later failure shows only as changed() with no
    // active id.
    return true;
}

bool RecordingPlayer::start(const QString &filePath) {
    if (!_player->stop() || !_player->play(filePath)) {
        qCWarning(lcRecPlayer) << "[recording-player] play failed: player error";
        activeId.reset();
        isPlaying = false;
        emit changed();
        return false;
    }
    // The chosen rate outlives a single file, so it is applied again after each successful play().
    _player->setRate(rate);
    return true;
}

void RecordingPlayer::stop() {
    // Cancels a start still waiting for the player to open.
    ++_request;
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
    // Kept within range, so 3.0 becomes 2.0, and kept even if the player refuses it: the next
    // start() tries it again.
    rate = std::clamp(value, 0.5, 2.0);
    if (!_player->setRate(rate))
        qCWarning(lcRecPlayer) << "[recording-player] setRate failed: player error";
    emit changed();
}
