/*
 * Drives a libmpv handle, created on first use, and mirrors its state for the UI. Requests go to
 * mpv as commands and properties; answers come back as events, which a wakeup callback on mpv's
 * thread hands to this object's thread, where they update the members and emit signals on change.
 * Local MP3 files are probed on a worker when they join the playlist, and a load hook keeps mpv
 * from opening such a file until its probe has answered. The function table has to be resolved
 * before the handle exists, so methods either call ensureStarted() or do nothing while the handle
 * is null.
 */
#include "audio/mpv_player.h"

#include "late_library.h"
#include "network_access.h"
#include "service/pool_result.h"

#include <mpv/client.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcMpv, "AudioCtrl.mpv")

// libmpv brings some two hundred libraries with it (FFmpeg, the audio and
// video outputs; some 34 MB resident): it is opened when a player first
// starts, or beforehand in the background once the user heads for audio
// (MpvPlayer::preloadLibrary), never with the program.
#define NURAVO_MPV_FUNCTIONS(X)                                                                              \
    X(mpv_create)                                                                                            \
    X(mpv_initialize)                                                                                        \
    X(mpv_terminate_destroy)                                                                                 \
    X(mpv_set_option_string)                                                                                 \
    X(mpv_set_property_string)                                                                               \
    X(mpv_observe_property)                                                                                  \
    X(mpv_request_log_messages)                                                                              \
    X(mpv_set_wakeup_callback)                                                                               \
    X(mpv_wait_event)                                                                                        \
    X(mpv_command)                                                                                           \
    X(mpv_error_string)                                                                                      \
    X(mpv_get_property_string)                                                                               \
    X(mpv_free)                                                                                              \
    X(mpv_hook_add)                                                                                          \
    X(mpv_hook_continue)

struct MpvApi {
// The pointer's type is taken from mpv's own header, so a call through the table is checked like a
// direct call.
#define NURAVO_MPV_MEMBER(fn) decltype(&::fn) fn = nullptr;
    NURAVO_MPV_FUNCTIONS(NURAVO_MPV_MEMBER)
#undef NURAVO_MPV_MEMBER
};

namespace {
LateLibrary &mpvLibrary() {
    // The client API version holds its major number in the upper 16 bits, so 0x20003 gives 2.
    // Preloading and resolving share this one object, so a library opened in the background is the
    // one the functions come from.
    static LateLibrary library("mpv", MPV_CLIENT_API_VERSION >> 16);
    return library;
}

// The functions, or null when libmpv is missing or too old.
const MpvApi *mpvApi() {
    LateLibrary &library = mpvLibrary();
    static MpvApi api;
    static const MpvApi *loaded = nullptr;
    static std::once_flag once;
    // Runs once per process, so a failure is remembered: later calls return null without another
    // attempt.
    std::call_once(once, [&library] {
        bool ok = true;
// After the first function that is not found the rest are not looked up. The table is then only
// partly filled, which is why callers get it through the pointer that is set on full success.
#define NURAVO_MPV_RESOLVE(fn) ok = ok && LATE_RESOLVE(library, api, fn);
        NURAVO_MPV_FUNCTIONS(NURAVO_MPV_RESOLVE)
#undef NURAVO_MPV_RESOLVE
        if (ok)
            loaded = &api;
        else
            qCWarning(lcMpv) << "libmpv could not be opened:" << library.errorString();
    });
    return loaded;
}

// These ids are handed to mpv when observing or hooking; for properties they come back in
// reply_userdata, where handleEvent picks its case by them.
enum Observed : uint64_t {
    kPlaylistPos = 1,
    kTimePos,
    kDuration,
    kPause,
    kPausedForCache,
    kIdleActive,
    kCacheTime,
    kOnLoadHook
};

// The probes of MP3 files: one at a time, off the UI thread and off the
// pool Qt's painter shares its work with.
QThreadPool *paddingPool() {
    // Owned by the application object, which must therefore exist before the first probe. With a
    // single thread the probes run in the order they were queued.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

// The local file of a source, or empty for a stream.
QString localFileOf(const QString &source) {
    // A file address is decoded to a path and a plain path is returned as it is. Any other scheme
    // counts as a stream and gives an empty string, which probePadding takes as nothing to read.
    if (source.startsWith(QLatin1String("file://")))
        return QUrl(source).toLocalFile();
    return source.contains(QLatin1String("://")) ? QString() : source;
}

// A stream whose address may not be opened (a file always may).
bool refused(const QString &source) {
    return source.contains(QLatin1String("://")) && !NetworkAccess::allows(QUrl(source));
}
} // namespace

MpvPlayer::MpvPlayer(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

MpvPlayer::~MpvPlayer() {
    // Null when mpv was never needed or did not start, in which case m_api may be null too.
    if (!m_mpv)
        return;
    // After this returns mpv calls the callback no more; queued drains die with this object.
    m_api->mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    m_api->mpv_terminate_destroy(m_mpv);
    m_mpv = nullptr;
}

QFuture<bool> MpvPlayer::preloadLibrary() {
    return mpvLibrary().loadInBackground();
}

bool MpvPlayer::isLibraryRequested() {
    return mpvLibrary().isRequested();
}

void MpvPlayer::finishPreload() {
    mpvLibrary().waitForBackgroundLoad();
}

// Safe to repeat: a running handle returns at once. A failure leaves m_mpv null, so the next call
// tries to create mpv again, unless the library itself could not be loaded.
bool MpvPlayer::ensureStarted() {
    if (m_mpv)
        return true;
    m_api = mpvApi();
    if (!m_api)
        return false;
    const MpvApi &mpv = *m_api;
    // libmpv refuses to start under a locale whose decimal point is not ".".
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *h = mpv.mpv_create();
    if (!h) {
        qCWarning(lcMpv) << "libmpv could not be created";
        return false;
    }
    // "idle" keeps mpv alive with an empty playlist, so one handle serves one playlist after
    // another. "pause" makes a new handle agree with m_playing, which starts false.
    const QList<QPair<QString, QString>> base{
        {"config", "no"},
        {"terminal", "no"},
        {"video", "no"},
        {"audio-display", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"gapless-audio", "yes"},
        {"prefetch-playlist", "yes"},
        {"tls-verify", "yes"},
        {"input-default-bindings", "no"},
        {"ytdl", "no"},
        {"load-scripts", "no"},
        {"resume-playback", "no"},
        {"pause", "yes"},
        // Streams name the application as every other request does.
        {"user-agent", QString::fromLatin1(NetworkAccess::userAgent())},
    };
    // The caller's options come second, so they win over a base option of the same name. All are
    // set before mpv_initialize, since some take effect only there. A refused option is logged and
    // does not stop the start.
    for (const auto &list : {base, m_options.extra})
        for (const auto &[k, v] : list)
            if (const int err = mpv.mpv_set_option_string(h, k.toUtf8().constData(), v.toUtf8().constData());
                err < 0)
                qCWarning(lcMpv) << "mpv option" << k << "=" << v << "refused:" << mpv.mpv_error_string(err);
    if (const int err = mpv.mpv_initialize(h); err < 0) {
        qCWarning(lcMpv) << "libmpv could not start:" << mpv.mpv_error_string(err);
        mpv.mpv_terminate_destroy(h);
        return false;
    }
    // The format given here fixes the type handleEvent may cast to: INT64 to int64_t, DOUBLE to
    // double, FLAG to int. Change both together.
    mpv.mpv_observe_property(h, kPlaylistPos, "playlist-pos", MPV_FORMAT_INT64);
    mpv.mpv_observe_property(h, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv.mpv_observe_property(h, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv.mpv_observe_property(h, kPause, "pause", MPV_FORMAT_FLAG);
    mpv.mpv_observe_property(h, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv.mpv_observe_property(h, kIdleActive, "idle-active", MPV_FORMAT_FLAG);
    mpv.mpv_observe_property(h, kCacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    mpv.mpv_request_log_messages(h, "warn");
    // Each file, as mpv opens it, waits for what its probe found.
    if (m_options.trimUntoldPadding)
        mpv.mpv_hook_add(h, kOnLoadHook, "on_load", 0);
    // Stored only after initialisation succeeded, so elsewhere a non-null m_mpv means a usable
    // handle.
    m_mpv = h;
    mpv.mpv_set_wakeup_callback(m_mpv, &MpvPlayer::onWakeup, this);
    return true;
}

void MpvPlayer::onWakeup(void *self) {
    // mpv's thread: hand over to the UI thread once per burst of events.
    auto *player = static_cast<MpvPlayer *>(self);
    // exchange() returns the earlier value, so only the first wakeup of a burst queues a drain.
    // mpv's functions must not be called from inside this callback, and the members belong to the
    // other thread.
    if (!player->m_wakeupPending.exchange(true))
        QMetaObject::invokeMethod(
            player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents() {
    // Cleared before reading, not after: an event that arrives once the loop has seen an empty
    // queue then queues a new drain. Cleared afterwards, that wakeup could be swallowed and the
    // event would wait for the next one.
    m_wakeupPending = false;
    while (m_mpv) {
        // A timeout of 0 never blocks the UI thread. The event belongs to mpv and holds only until
        // the next call of this function, so handleEvent has to finish with it or copy from it.
        mpv_event *event = m_api->mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvPlayer::handleEvent(const mpv_event &event) {
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<const mpv_event_log_message *>(event.data);
        qCDebug(lcMpv).noquote() << msg->prefix << QString::fromUtf8(msg->text).trimmed();
        break;
    }
    case MPV_EVENT_HOOK:
        if (const auto *hook = static_cast<const mpv_event_hook *>(event.data))
            onLoadHook(hook->id);
        break;
    case MPV_EVENT_START_FILE:
        // Forgets how the previous file ended, so only the last file's ending decides between
        // completed and idle.
        m_lastEndWasEof = false;
        setState(ProcessingState::loading);
        break;
    case MPV_EVENT_FILE_LOADED:
        setState(ProcessingState::ready);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        emit playbackStarted();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        // Stopping, replacing and errors also end a file, but only a natural end counts. The value
        // is kept for the idle-active report, which carries no reason of its own.
        m_lastEndWasEof = end && end->reason == MPV_END_FILE_REASON_EOF;
        // A file played to its end rests at its end (mpv's last position
        // report comes a little before it).
        if (m_lastEndWasEof && m_durationMs > 0 && m_positionMs != m_durationMs) {
            // With a duration of 3000 ms and a last report of 2950 ms, listeners get a final 3000.
            m_positionMs = m_durationMs;
            emit positionChanged(m_positionMs);
        }
        if (end && end->reason == MPV_END_FILE_REASON_ERROR)
            emit errorOccurred(QString::fromUtf8(m_api->mpv_error_string(end->error)));
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *prop = static_cast<const mpv_event_property *>(event.data);
        // mpv sends no value for a property that is unavailable just now; the data pointer may be
        // read only when this is false.
        const bool none = prop->format == MPV_FORMAT_NONE || !prop->data;
        switch (event.reply_userdata) {
        case kPlaylistPos: {
            // No value is treated as no current item. setPlaylist sets m_index to -1 beforehand,
            // so index 0 of a new list is announced even after index 0 of the old one.
            const int index = none ? -1 : int(*static_cast<int64_t *>(prop->data));
            if (index != m_index) {
                m_index = index;
                emit currentIndexChanged(index);
            }
            break;
        }
        case kTimePos: {
            if (none)
                break;
            // Seconds are rounded to whole milliseconds before comparing, so 1.2346 becomes 1235
            // and reports within the same millisecond emit nothing.
            const qint64 ms = std::llround(*static_cast<double *>(prop->data) * 1000.0);
            if (ms != m_positionMs) {
                m_positionMs = ms;
                emit positionChanged(ms);
            }
            break;
        }
        case kDuration: {
            // Once a file has ended mpv no longer knows its duration: it stays
            // with the position, or a finished track would read "00:03 / 00:00".
            // stop() clears both.
            if (none)
                break;
            const qint64 ms = std::llround(*static_cast<double *>(prop->data) * 1000.0);
            if (ms != m_durationMs) {
                m_durationMs = ms;
                emit durationChanged(ms);
            }
            break;
        }
        case kPausedForCache:
            // Ready is restored only from buffering. A plain "not paused for cache" report while
            // loading or idle must not make the player look ready.
            if (!none && *static_cast<int *>(prop->data))
                setState(ProcessingState::buffering);
            else if (m_state == ProcessingState::buffering)
                setState(ProcessingState::ready);
            break;
        case kIdleActive:
            m_idle = !none && *static_cast<int *>(prop->data);
            // An idle mpv means completed only after a natural end with a playlist still set.
            // stop() clears both conditions first, so it ends in idle.
            if (m_idle)
                setState(m_lastEndWasEof && !m_playlist.isEmpty() ? ProcessingState::completed
                                                                  : ProcessingState::idle);
            break;
        case kCacheTime: {
            // Unlike position and duration, a missing cache time counts as 0, because nothing is
            // buffered ahead once no file is open.
            const qint64 ms = none ? 0 : std::llround(*static_cast<double *>(prop->data) * 1000.0);
            if (ms != m_bufferedMs) {
                m_bufferedMs = ms;
                emit bufferedPositionChanged(ms);
            }
            break;
        }
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

void MpvPlayer::setState(ProcessingState state) {
    if (state == m_state)
        return;
    // The member changes before the signal goes out, so a slot that asks processingState() gets
    // the new value.
    m_state = state;
    emit processingStateChanged(state);
}

// The flag holds what play() or pause() last asked for, not whether sound is coming out; it stays
// true while buffering. The processing state tells the rest.
void MpvPlayer::setPlayingFlag(bool playing) {
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void MpvPlayer::command(const QStringList &args) {
    if (!m_mpv)
        return;
    // These byte arrays own the text that argv points into. They are all built before the first
    // pointer is taken and live until mpv_command has returned.
    std::vector<QByteArray> bytes;
    bytes.reserve(args.size());
    std::vector<const char *> argv;
    for (const QString &a : args)
        bytes.push_back(a.toUtf8());
    for (const QByteArray &b : bytes)
        argv.push_back(b.constData());
    // mpv finds the end of the arguments by this null. Since each argument is its own string,
    // paths with spaces need no quoting.
    argv.push_back(nullptr);
    if (const int err = m_api->mpv_command(m_mpv, argv.data()); err < 0)
        qCDebug(lcMpv) << "mpv command" << args.value(0) << "failed:" << m_api->mpv_error_string(err);
}

void MpvPlayer::setProperty(const char *name, const QString &value) {
    if (!m_mpv)
        return;
    if (const int err = m_api->mpv_set_property_string(m_mpv, name, value.toUtf8().constData()); err < 0)
        qCDebug(lcMpv) << "mpv property" << name << "refused:" << m_api->mpv_error_string(err);
}

void MpvPlayer::setPlaylist(const QStringList &sources, double startSeconds) {
    if (!ensureStarted())
        return;
    // The new list must not sound before play(), even when the old one was playing.
    pause();
    // One refused address refuses the whole list, and what was playing is stopped, so no partial
    // playlist with shifted indexes is left.
    if (std::any_of(sources.begin(), sources.end(), refused)) {
        m_playlist.clear();
        m_index = -1;
        command({"stop"});
        reportRefused();
        return;
    }
    m_playlist = sources;
    m_lastEndWasEof = false;
    m_index = -1; // the new playlist's first index must be reported even if it equals the old one
    if (sources.isEmpty()) {
        command({"stop"});
        return;
    }
    QStringList first{"loadfile", sources.first(), "replace"};
    if (startSeconds > 0)
        first << QStringLiteral("start=%1").arg(startSeconds, 0, 'f', 3);
    // Probes of an earlier playlist that this one does not play are dropped.
    for (auto it = m_padding.begin(); it != m_padding.end();)
        it = sources.contains(it.key()) ? std::next(it) : m_padding.erase(it);
    // A source still in m_padding, kept from the earlier list or repeated in this one, is not read
    // again. Dropping an entry does not cancel a probe already running; its result is just not
    // used.
    for (const QString &source : sources)
        probePadding(source);
    command(first);
    // Appended in list order, so mpv's playlist position can be used directly as an index into
    // m_playlist.
    for (qsizetype i = 1; i < sources.size(); ++i)
        command({"loadfile", sources.at(i), "append"});
}

void MpvPlayer::append(const QString &source) {
    if (!ensureStarted())
        return;
    if (refused(source)) {
        reportRefused();
        return;
    }
    // Kept in step with mpv's own playlist, since seekToNext() tests its bounds against this list.
    // A refused source changes neither.
    m_playlist.append(source);
    probePadding(source);
    command({"loadfile", source, "append"});
}

void MpvPlayer::reportRefused() {
    // As mpv reports a stream it could not open: after the call that asked for it.
    QMetaObject::invokeMethod(
        this, [this] { emit errorOccurred(QStringLiteral("address refused")); }, Qt::QueuedConnection);
}

void MpvPlayer::probePadding(const QString &source) {
    const QString file = localFileOf(source);
    if (!m_options.trimUntoldPadding || file.isEmpty() || m_padding.contains(source) ||
        !file.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        return;
    // The key is the source as given to mpv, not the local path, because onLoadHook looks it up by
    // the name mpv reports. Sources that are not local MP3 files get no entry and so are never
    // waited for.
    m_padding.insert(source, QtConcurrent::run(paddingPool(), untoldCodecPadding, file));
}

// mpv holds the file until the hook is continued, so each path here has to end in
// mpv_hook_continue. The one exception is a player or handle that is gone by the time the probe
// answers.
void MpvPlayer::onLoadHook(quint64 hookId) {
    // The string is allocated by mpv: it is copied first and then released with mpv_free, not with
    // the program's own free.
    char *opened = m_api->mpv_get_property_string(m_mpv, "stream-open-filename");
    const QString source = opened ? QString::fromUtf8(opened) : QString();
    if (opened)
        m_api->mpv_free(opened);
    QFuture<std::optional<CodecPadding>> probe = m_padding.value(source);
    // A source without an entry yields a default future, which is not valid, and the file opens at
    // once, uncut.
    if (!probe.isValid()) {
        m_api->mpv_hook_continue(m_mpv, hookId);
        return;
    }
    // Only this file waits; in practice its probe ended long before.
    const QPointer<MpvPlayer> self(this);
    // May run long after this method has returned, so it holds its own copies. The handle is
    // compared as well as the player, as a hook id means something only to the handle that issued
    // it.
    auto apply = [self, hookId, probe, mpv = m_mpv] {
        if (!self || self->m_mpv != mpv)
            return;
        // A probe that ended without a result, or found nothing to cut, leaves the file whole.
        if (probe.resultCount() > 0)
            if (const std::optional<CodecPadding> padding = probe.result()) {
                // Cut by the audio's own timestamps, so a seek inside the file
                // keeps the cut where it is; mpv's start and end options would
                // also end the file in the playlist before its sound has.
                QStringList trim{QStringLiteral("start=%1").arg(padding->startSeconds, 0, 'f', 6)};
                // An end of 0 stands for the end of the file, so no end is passed and the filter
                // runs until the audio stops.
                if (padding->endSeconds > 0)
                    trim << QStringLiteral("end=%1").arg(padding->endSeconds, 0, 'f', 6);
                // A start of 0.025 and an end of 3.1 give
                // lavfi=[atrim=start=0.025000:end=3.100000]. As a file-local option it is dropped
                // when this file ends and does not cut the next one.
                self->setProperty("file-local-options/af",
                                  QStringLiteral("lavfi=[atrim=%1]").arg(trim.join(QLatin1Char(':'))));
            }
        self->m_api->mpv_hook_continue(mpv, hookId);
    };
    // A finished probe is applied right away. Otherwise only mpv's loading waits, while the UI
    // thread goes on.
    if (probe.isFinished())
        apply();
    else
        surafolio::whenFinished(probe, this,
                                [apply](const QFuture<std::optional<CodecPadding>> &) { apply(); });
}

void MpvPlayer::play() {
    if (!ensureStarted())
        return;
    setProperty("pause", "no");
    setPlayingFlag(true);
}

// Does not start mpv: without a handle only the flag changes, and a later handle begins paused
// anyway.
void MpvPlayer::pause() {
    setProperty("pause", "yes");
    setPlayingFlag(false);
}

void MpvPlayer::stop() {
    pause();
    // The playlist and the end flag are cleared before the command, so the idle report that
    // follows cannot be taken for a completed playlist.
    m_playlist.clear();
    m_lastEndWasEof = false;
    command({"stop"});
    m_index = -1;
    setState(ProcessingState::idle);
    if (m_positionMs != 0) {
        m_positionMs = 0;
        emit positionChanged(0);
    }
    // Cleared by hand because handleEvent ignores a duration that has become unavailable.
    if (m_durationMs != 0) {
        m_durationMs = 0;
        emit durationChanged(0);
    }
}

void MpvPlayer::seek(double seconds) {
    // A negative target becomes 0, so -2.5 is sent as 0.000.
    command({"seek", QString::number(qMax(0.0, seconds), 'f', 3), "absolute"});
}

void MpvPlayer::seekToNext() {
    // With three items and index 2 nothing is sent, whatever the loop mode. The index is the last
    // one reported and may lag behind mpv; "weak" makes mpv itself stay put at the end.
    if (m_index >= 0 && m_index + 1 < m_playlist.size())
        command({"playlist-next", "weak"});
}

void MpvPlayer::seekToPrevious() {
    if (m_index > 0)
        command({"playlist-prev", "weak"});
}

void MpvPlayer::setLoopMode(LoopMode mode) {
    // Remembered even when libmpv is missing, so loopMode() answers with what was asked for.
    m_loop = mode;
    if (!ensureStarted())
        return;
    // Both properties are written each time, so a change from one to all also switches the
    // single-file loop off.
    setProperty("loop-file", mode == LoopMode::one ? "inf" : "no");
    setProperty("loop-playlist", mode == LoopMode::all ? "inf" : "no");
}

void MpvPlayer::setSpeed(double speed) {
    m_speed = speed;
    if (!ensureStarted())
        return;
    // QString::number writes a "." whatever the locale, as mpv expects: 1.25 is sent as 1.250.
    setProperty("speed", QString::number(speed, 'f', 3));
}
