// Ayah playback: one ayah on demand, or a surah from an ayah on through a
// sliding playlist of local files that keeps one or two ayahs queued ahead.
#include "audio/audio_ctrl.h"

#include "core/utils/internet_connection.h"
#include "quran/presentation/controllers/quran_ctrl.h"

#include "preference_store.h"

#include <QCoroFuture>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {
// Upper limit for the first playlist only. Later ayahs are added one at a time by onSequenceIndex
// and appendWindowItem as playback nears the last queued file.
constexpr int kWindowSize = 4;
} // namespace

// A connection is enough, since a missing file can still be fetched. Without one, either the
// current ayah's file or the whole surah must be present. The surah test comes last because it may
// have to look for every file.
QCoro::Task<bool> AudioCtrl::validateBeforePlayAyah() {
    try {
        if (InternetConnectionController::instance().isConnected())
            co_return true;
        if (QFileInfo::exists(localAyahPath(currentAyahFileName())))
            co_return true;
        co_return co_await isAyahSurahFullyDownloaded(currentSurahNumber());
    } catch (const std::exception &) {
        co_return false;
    }
}

QFuture<bool> AudioCtrl::preparePlayer() {
    return m_env.preparePlayer ? m_env.preparePlayer() : MpvPlayer::preloadLibrary();
}

QCoro::Task<void> AudioCtrl::playAyah(QWidget *contextWidget, int ayahUq, bool playSingleAyah,
                                      std::optional<bool>) {
    // The coroutine may resume after the controller is destroyed, so this pointer is tested after
    // a co_await before members are touched again.
    QPointer<AudioCtrl> self(this);
    // The view that asked may close while the checks run.
    QPointer<QWidget> context(contextWidget);
    state.playbackError.set(QString());
    // libmpv opens while the checks run, off the UI thread.
    const QFuture<bool> library = preparePlayer();
    const bool valid = co_await validateBeforePlayAyah();
    if (!self)
        co_return;
    // The load began before validation, so the two waits overlap. Its result is not read here; the
    // await keeps the playback code below from running while the library is still loading.
    co_await library;
    if (!self)
        co_return;
    if (!valid) {
        reportPlaybackFailure(context, PlaybackFailure::offline);
        co_return;
    }
    if (!canPlayAudio(context))
        co_return;
    // skipNextAyah and skipPreviousAyah read this later: true makes them load another file, false
    // makes them seek inside the playlist.
    state.playSingleAyahOnly = playSingleAyah;
    // Must be set before the branches below, because _playSingleAyahFile selects the ayah stored
    // here, not the one in its argument.
    state.currentAyahUQNumber.set(ayahUq);
    disableSurahPositionSaving();
    state.isSurahMode = false;
    quran().isShowControl.set(true);
    quran().update({QStringLiteral("isShowControl")});
    if (state.audioPlayer->playing())
        pausePlayer();
    QTimer::singleShot(m_env.audioBarExpandDelayMs, this, [this] { quran().state.isPlayExpanded.set(true); });
    if (playSingleAyah)
        co_await _playSingleAyahFile(context, ayahUq);
    else
        co_await _playAyahsFile(context, ayahUq);
}

// Plays from ayahUq towards the end of its surah. The surah's files must all be present before the
// first one starts, so later appends need no network. A window of files is then given to the
// player, and the player's signals drive the selection, the page turns and the appends.
QCoro::Task<void> AudioCtrl::_playAyahsFile(QWidget *contextWidget, int ayahUq) {
    QPointer<AudioCtrl> self(this);
    QPointer<QWidget> context(contextWidget);
    QElapsedTimer timer;
    timer.start();
    SurahModel surah;
    try {
        surah = currentAyahsSurah();
    } catch (const std::exception &e) {
        qCWarning(lcAudioController) << "Error in ayahs playFile:" << e.what();
        co_return;
    }
    const int number = surah.surahNumber;
    if (!co_await isAyahSurahFullyDownloaded(number)) {
        if (!self)
            co_return;
        // Without the reset, a reason left by an earlier attempt could be reported for this one.
        m_lastDownloadFailure.reset();
        if (m_env.showAyahDownloadSheet)
            co_await m_env.showAyahDownloadSheet(context, number);
        else if (downloadSheetOpener)
            co_await downloadSheetOpener(context, number);
        else // no download sheet in this build: fetch the surah's missing ayahs
            co_await startDownloadAyahSurah(number, context);
        if (!self)
            co_return;
        // No outcome is taken from the sheet or the batch. A sheet closed early and a failed
        // transfer both show up as a surah that is still incomplete.
        const bool complete = co_await isAyahSurahFullyDownloaded(number);
        if (!self)
            co_return;
        if (!complete) {
            const bool connected = InternetConnectionController::instance().isConnected();
            reportPlaybackFailure(context, !connected
                                               ? PlaybackFailure::offline
                                               : m_lastDownloadFailure.value_or(PlaybackFailure::incomplete));
            co_return;
        }
    }
    if (!self)
        co_return;
    const QStringList names = selectedSurahAyahsFileNames();

    // The old connections have to go before new ones are made below, or one index change would be
    // handled once for each playlist started.
    state.audioPlayer->stop();
    state.cancelAllSubscriptions();
    // Stays 0 if ayahUq is not found in the surah, and playback then begins at the first ayah.
    int start = 0;
    for (int i = 0; i < surah.ayahs.size(); ++i)
        if (surah.ayahs.at(i).ayahUQNumber == ayahUq) {
            start = i;
            break;
        }
    const int total = int(surah.ayahs.size());
    // With 7 ayahs and start 5 this is min(4, 2) = 2, so positions 5 and 6 are queued and
    // names.at() stays inside the surah.
    const int k = qMin(kWindowSize, total - start);
    Window w;
    w.surahNumber = number;
    w.ayahs = surah.ayahs;
    w.fileNames = names;
    w.start = start;
    for (int i = 0; i < k; ++i) {
        w.sources << localAyahPath(names.at(start + i));
        w.scheduled.insert(start + i);
    }
    w.previousAyah = ayahUq;
    // A timer armed for the previous playlist still carries the old number, which lets
    // appendWindowItem recognise and drop its request.
    w.generation = ++m_playlistGeneration;
    m_window = std::move(w);

    state.audioPlayer->setPlaylist(m_window.sources);
    state.audioPlayer->setShuffleModeEnabled(false);
    std::optional<MpvPlayer::LoopMode> loop = loopModeResolver ? loopModeResolver() : std::nullopt;
    state.audioPlayer->setLoopMode(loop.value_or(MpvPlayer::LoopMode::off));
    state.sequenceStateSubscription << connect(state.audioPlayer, &MpvPlayer::currentIndexChanged, this,
                                               &AudioCtrl::onSequenceIndex)
                                    << connect(state.audioPlayer, &MpvPlayer::errorOccurred, this,
                                               &AudioCtrl::onPlaylistError);
    state.isPlaying.set(true);
    state.audioPlayer->play();
    state.playerStateSubscription = connect(
        state.audioPlayer, &MpvPlayer::processingStateChanged, this, [this](MpvPlayer::ProcessingState s) {
            if (s != MpvPlayer::ProcessingState::completed)
                return;
            qCDebug(lcAudioController) << "Surah playlist completed. Stopping playback.";
            state.isPlaying.set(false);
            state.audioPlayer->stop();
        });
    qCDebug(lcAudioTimer) << "playlist of surah" << number << "from position" << start << "started after"
                          << timer.elapsed() << "ms with" << k << "sources";
}

void AudioCtrl::onPlaylistError(const QString &message) {
    state.isPlaying.set(false);
    state.audioPlayer->stop();
    state.cancelAllSubscriptions();
    qCWarning(lcAudioController).noquote() << "Error in ayahs playFile:" << message;
    reportPlaybackFailure(nullptr, PlaybackFailure::cannotPlay);
}

// Follows the player from file to file. The index counts from the start of the playlist, not of
// the surah: with start 2, index 1 is surah position 3.
void AudioCtrl::onSequenceIndex(int i) {
    Window &w = m_window;
    // Drops indexes outside the queued files and a repeat of the last one handled. Moving back to
    // an earlier index still gets through.
    if (i < 0 || i >= w.sources.size() || (w.lastHandledIndex && *w.lastHandledIndex == i))
        return;
    w.lastHandledIndex = i;
    const int g = w.start + i;
    const int total = int(w.ayahs.size());
    if (g < 0 || g >= total)
        return;
    const int u = w.ayahs.at(g).ayahUQNumber;
    const int p = w.previousAyah;
    w.previousAyah = u;
    state.currentAyahUQNumber.set(u);
    quran().toggleAyahSelection(u);
    const int fromPage = quran().getPageNumberByAyahUqNumber(p);
    const int toPage = quran().getPageNumberByAyahUqNumber(u);
    if (fromPage != toPage) {
        qCDebug(lcAudioController).noquote()
            << "Page changed:" << fromPage << "->" << toPage << ", animating...";
        // Page numbers count from 1 and the view's pages from 0, so page 5 is view index 4.
        quran().quranPagesController()->animateToPage(toPage - 1, 600, QEasingCurve::InOutCubic);
    }
    // Surah position of the last queued file. With start 0 and 4 files it is 3: nothing is added
    // at positions 0 and 1, position 4 is requested at 2 and position 5 at 3. Once it reaches
    // total - 1 the surah is fully queued.
    const int last = w.start + int(w.sources.size()) - 1;
    // Each surah position is queued once, however often the index moves.
    if (last < total - 1 && last - g <= 1 && !w.scheduled.contains(last + 1)) {
        // Marked here and not in appendWindowItem, because the append is deferred: until it runs,
        // sources has not grown and another index change would request the same position.
        w.scheduled.insert(last + 1);
        const quint64 generation = w.generation;
        QTimer::singleShot(0, this,
                           [this, pos = last + 1, generation] { appendWindowItem(pos, generation); });
    }
}

void AudioCtrl::appendWindowItem(int pos, quint64 generation) {
    Window &w = m_window;
    if (generation != w.generation || pos >= w.fileNames.size())
        return; // a newer playlist replaced this one
    try {
        const QString source = localAyahPath(w.fileNames.at(pos));
        state.audioPlayer->append(source);
        // Grows only after the player took the file, since onSequenceIndex relies on sources
        // having the same order and length as the player's list.
        w.sources << source;
        qCDebug(lcAudioController).noquote()
            << "Appended ayah at global index" << pos << "to playlist for surah" << w.surahNumber << ".";
    } catch (const std::exception &e) {
        qCWarning(lcAudioController).noquote()
            << "Error appending next window ayah for surah" << w.surahNumber << ":" << e.what();
    }
}

// Fetches the ayah's file if needed and plays it alone. Callers store the ayah in
// state.currentAyahUQNumber first; ayahUq itself only goes to the download. Every failure ends in
// the catch block, which resets the playing state and reports once.
QCoro::Task<void> AudioCtrl::_playSingleAyahFile(QWidget *contextWidget, int ayahUq) {
    QPointer<AudioCtrl> self(this);
    QPointer<QWidget> context(contextWidget);
    PlaybackFailure failure = PlaybackFailure::cannotPlay;
    try {
        const QString name = currentAyahFileName();
        const QString path = localAyahPath(name);
        state.stopAllAudio();
        quran().toggleAyahSelection(state.currentAyahUQNumber.value());
        m_lastDownloadFailure.reset();
        // Told once below when the file cannot be had, not by the transfer.
        co_await _downloadFileIfNotExist(currentAyahUrl(), name, ayahUq, context, true, false);
        if (!self)
            co_return;
        // _downloadFileIfNotExist returns the path even when the transfer failed, so only the file
        // itself tells whether there is something to play.
        if (!QFileInfo::exists(path)) {
            failure = missingFileFailure();
            // Thrown so that a missing file takes the same cleanup and report as other errors,
            // with the more exact reason set above.
            throw std::runtime_error("the ayah's file could not be obtained");
        }
        state.audioPlayer->setSource(path);
        state.isPlaying.set(true);
        state.audioPlayer->play();
        state.playerStateSubscription = connect(state.audioPlayer, &MpvPlayer::processingStateChanged, this,
                                                [this](MpvPlayer::ProcessingState s) {
                                                    if (s != MpvPlayer::ProcessingState::completed)
                                                        return;
                                                    state.isPlaying.set(false);
                                                    state.audioPlayer->stop();
                                                });
        state.sequenceStateSubscription
            << connect(state.audioPlayer, &MpvPlayer::errorOccurred, this, [this](const QString &message) {
                   state.isPlaying.set(false);
                   state.audioPlayer->stop();
                   qCWarning(lcAudioController).noquote() << "Error in playFile:" << message;
                   reportPlaybackFailure(nullptr, PlaybackFailure::cannotPlay);
               });
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        state.isPlaying.set(false);
        state.audioPlayer->stop();
        qCWarning(lcAudioController) << "Error in playFile:" << e.what();
        reportPlaybackFailure(context, failure);
    }
}

QCoro::Task<void> AudioCtrl::skipNextAyah(QWidget *context, int ayahUq) {
    if (state.playSingleAyahOnly)
        pausePlayer();
    if (ayahUq >= 6236 || isLastAyahInPage())
        co_return;
    const int next = state.currentAyahUQNumber.value() + 1;
    // Stored before _playSingleAyahFile is called, which reads the ayah to select from the state.
    state.currentAyahUQNumber.set(next);
    quran().toggleAyahSelection(next, true);
    if (state.playSingleAyahOnly) {
        // Our choice: a single-ayah skip across a page turns the page too.
        const int page = quran().getPageNumberByAyahUqNumber(next);
        if (page != quran().state.currentPageNumber.value())
            quran().quranPagesController()->animateToPage(page - 1, 600, QEasingCurve::InOutCubic);
        co_await _playSingleAyahFile(context, next);
    } else {
        // The next file is already in the playlist, so nothing is loaded here. The index change
        // that follows reaches onSequenceIndex, which extends the window when needed.
        state.audioPlayer->seekToNext();
    }
}

QCoro::Task<void> AudioCtrl::skipPreviousAyah(QWidget *context, int ayahUq) {
    if (state.playSingleAyahOnly)
        pausePlayer();
    if (ayahUq <= 1 || isFirstAyahInPage())
        co_return;
    const int previous = state.currentAyahUQNumber.value() - 1;
    state.currentAyahUQNumber.set(previous);
    quran().toggleAyahSelection(previous, true);
    if (state.playSingleAyahOnly) {
        const int page = quran().getPageNumberByAyahUqNumber(previous);
        if (page != quran().state.currentPageNumber.value())
            quran().quranPagesController()->animateToPage(page - 1, 600, QEasingCurve::InOutCubic);
        co_await _playSingleAyahFile(context, previous);
    } else {
        state.audioPlayer->seekToPrevious();
    }
}

QCoro::Task<void> AudioCtrl::changeAyahReadersOnTap(QWidget *context, int index) {
    QPointer<AudioCtrl> self(this);
    if (index < 0 || index >= ReadersConstants::ayahReaderCount) {
        qCWarning(lcAudioController) << "no ayah reciter row" << index;
        co_return;
    }
    box().setString(AudioKeys::ayahAudioPlayerSound, ReadersConstants::ayahReader(index).readerNamePath);
    box().setInt(AudioKeys::ayahReaderIndex, index);
    state.ayahReaderIndex.set(index);
    // The picker closes; the replay runs over the view that opened it.
    QPointer<QWidget> host(context);
    for (QWidget *w = context; w; w = w->parentWidget())
        if (w->property("surafolioModal").toBool() || qobject_cast<QDialog *>(w)) {
            // Read before close(), because a dialog set to delete itself on closing may not be
            // used afterwards. The picker's parent outlives it and can carry the messages of the
            // replay.
            host = w->parentWidget();
            w->close();
            break;
        }
    update({QStringLiteral("change_ayah_reader")});
    co_await _updateDownloadedAyahsMap();
    if (!self)
        co_return;
    // Not awaited: the replay goes on by itself after this coroutine ends. It starts the current
    // ayah again in the same mode, now with the new reciter's files.
    if (host && state.isPlaying.value())
        playAyah(host, state.currentAyahUQNumber.value(), state.playSingleAyahOnly);
}
