// Recitation downloads: one file at a time into the documents directory,
// the per-surah ayah batch, and the marks of present files.
#include "audio/audio_ctrl.h"

#include "core/utils/host_language.h"
#include "core/utils/internet_connection.h"
#include "core/utils/number_utils.h"
#include "preference_store.h"
#include "quran/presentation/controllers/quran_ctrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {
QString noInternet() {
    return AudioCtrl::failureText(PlaybackFailure::offline);
}
QString mobileData() {
    return HostLanguage::pick(QStringLiteral("تنبيه: أنت تستخدم بيانات الجوال للتحميل"),
                              QStringLiteral("Note: you are downloading over mobile data"));
}
const QString kProgressChannel = QStringLiteral("surahDownloadManager_id");
const QString kAyahChannel = QStringLiteral("ayahDownloadManager");
// A failure the batch's other files cannot escape: no connection (or no
// host of that name), or a server that does not answer. A file missing on
// the server says nothing of the next one.
bool failsEveryFile(DownloadFailure failure) {
    return failure == DownloadFailure::offline || failure == DownloadFailure::unreachable;
}
} // namespace

// Transfers one file and mirrors its progress into the state. Strings are taken by value because
// the coroutine's frame must own them while it is suspended. The batch passes false for
// updateGlobalDownloading, as it holds the downloading flag itself across all its files.
QCoro::Task<bool> AudioCtrl::_downloadFile(QString path, QString url, std::optional<int> ayahUqNumber,
                                           bool updateGlobalDownloading) {
    QPointer<AudioCtrl> self(this);
    state.cancelToken = std::make_shared<CancelToken>();
    // A second owner of the token. cancelDownload puts a new token into the state, and this
    // transfer must go on watching the one it was started with.
    const std::shared_ptr<CancelToken> token = state.cancelToken;
    if (updateGlobalDownloading)
        state.isDownloading.set(true);
    state.progressString.set(QStringLiteral("0"));
    state.progress.set(0.0);
    state.progressIndeterminate.set(false);
    state.downloadedBytes.set(0);
    update({kProgressChannel});

    // Both callbacks hold the guarded pointer instead of a bare this, since the transfer may
    // report after the controller is gone.
    auto onSize = [self](qint64 size) {
        if (self)
            self->state.fileSize.set(size);
    };
    auto onProgress = [self](qint64 received, qint64 total) {
        if (!self)
            return;
        SurahState &s = self->state;
        // Without an announced size no fraction can be given, so the bar turns indeterminate and
        // only the byte count moves.
        if (total > 0) {
            // A body longer than announced must not push the bar past full.
            const double fraction = qBound(0.0, double(received) / double(total), 1.0);
            // 50 of 200 bytes give 0.25 and the text 25; 150 received of an announced 100 are held
            // at 1.0 and 100.
            s.progress.set(fraction);
            s.progressString.set(QString::number(qRound(fraction * 100)));
            s.progressIndeterminate.set(false);
        } else {
            s.progressIndeterminate.set(true);
        }
        s.downloadedBytes.set(received);
        self->update({kProgressChannel});
    };
    const RecitationDownload::Result result =
        co_await RecitationDownload::run(network(), url, path, token, onSize, onProgress);
    if (!self)
        co_return false;
    if (updateGlobalDownloading)
        state.isDownloading.set(false);
    state.progressIndeterminate.set(false);
    if (result.ok) {
        state.progressString.set(QStringLiteral("100"));
        state.progress.set(1.0);
        // The list is indexed directly by the ayah's unique number, so entry 0 is not used and the
        // size must exceed the highest number marked.
        if (ayahUqNumber && *ayahUqNumber >= 1 && *ayahUqNumber < state.ayahsDownloadStatus.size()) {
            state.ayahsDownloadStatus[*ayahUqNumber] = true;
            update({kAyahChannel});
        }
        co_return true;
    }
    // Handled before the failure code so that a cancelled transfer leaves no cause behind in
    // m_lastTransferFailure or m_lastDownloadFailure.
    if (result.cancelled) {
        qCDebug(lcAudioCtrl) << "Download canceled";
        co_return false;
    }
    qCWarning(lcAudioCtrl).noquote() << "download of" << url << "failed:" << result.error;
    // One cause for the download's message and for the play that waited on it.
    const DownloadFailure cause =
        result.local ? DownloadFailure::cannotSave
                     : DownloadFailures::givenConnection(
                           DownloadFailures::ofTransfer(result.networkError, result.httpStatus));
    // The batch reads this one to decide whether to go on; _playAyahsFile reads the playback form
    // below to word its message.
    m_lastTransferFailure = cause;
    m_lastDownloadFailure = playbackFailureOf(cause);
    state.progressString.set(QStringLiteral("0"));
    update({kProgressChannel});
    co_return false;
}

// Fetches the file only if it is absent. The path is returned in every case, also after a failure
// or without a connection, so callers must test that the file exists.
QCoro::Task<QString> AudioCtrl::_downloadFileIfNotExist(QString url, QString name, int ayahUq,
                                                        QWidget *context, bool setDownloadingStatus,
                                                        bool tellUser) {
    QPointer<AudioCtrl> self(this);
    const bool connected = InternetConnectionController::instance().isConnected();
    const bool phoneData = InternetConnectionController::instance().isPhoneData();
    const QString path = localAyahPath(name);
    if (!QFileInfo::exists(path)) {
        if (setDownloadingStatus && !state.isDownloading.value())
            state.isDownloading.set(true);
        // mkpath also succeeds when the directory is already there. A failure is only logged, and
        // the transfer is still tried.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            qCWarning(lcAudioController).noquote()
                << "Error creating directory:" << QFileInfo(path).absolutePath();
        if (!state.mobileDataWarned) {
            if (!connected) {
                if (tellUser)
                    toast(context, noInternet());
            } else if (phoneData) {
                // Keeps a batch from repeating the notice for each file; startDownloadAyahSurah
                // clears the flag, so each batch can warn once.
                state.mobileDataWarned = true;
                toast(context, mobileData());
            }
        }
        if (connected) {
            co_await _downloadFile(path, url, ayahUq, setDownloadingStatus);
            if (!self)
                co_return path;
        } else if (tellUser) {
            toast(context, noInternet());
        }
    }
    if (setDownloadingStatus && state.isDownloading.value())
        state.isDownloading.set(false);
    co_return path;
}

// Brings the missing files of a surah one after another; files already on disk cost no transfer,
// so a stopped batch can be resumed by calling this again. Single failures are counted and the
// loop goes on, unless the cause would hit the remaining files too.
QCoro::Task<void> AudioCtrl::startDownloadAyahSurah(int surahNumber, QWidget *context) {
    QPointer<AudioCtrl> self(this);
    QPointer<QWidget> asking(context);
    pausePlayer();
    state.downloadingAyahSurahNumber.set(surahNumber);
    state.isDownloading.set(true);
    state.mobileDataWarned = false;
    state.cancelRequested.set(false);
    m_batchFailures.remove(surahNumber);
    // The files the batch could not bring, and the reason that says most.
    int missing = 0;
    std::optional<DownloadFailure> why;
    // Set when a failure stopped the batch: the user is told once, at its end.
    std::optional<DownloadFailure> stoppedBy;
    const auto &surahs = quran().surahs;
    if (surahNumber >= 1 && surahNumber <= surahs.size()) {
        // A copy, not a reference: the loop suspends at each file, and the list in quran() must
        // not change under it. Surah numbers count from 1, hence the - 1.
        const QList<AyahModel> ayahs = surahs.at(surahNumber - 1).ayahs;
        for (qsizetype i = 0; i < ayahs.size(); ++i) {
            const AyahModel &ayah = ayahs.at(i);
            if (state.cancelRequested.value()) {
                qCDebug(lcAudioController) << "تم طلب إيقاف التحميل - إيقاف فوري للدُفعة";
                update({kAyahChannel});
                break;
            }
            const QString name = _ayahFileNameFor(surahNumber, ayah.ayahNumber);
            // Cleared for each ayah, so that a cause found below belongs to this file and not to
            // an earlier one.
            m_lastTransferFailure.reset();
            const QString path = co_await _downloadFileIfNotExist(ayahDownloadSource() + name, name,
                                                                  ayah.ayahUQNumber, asking, false, false);
            if (!self)
                co_return;
            if (!QFileInfo::exists(path) && !state.cancelRequested.value()) {
                ++missing;
                // Without a connection _downloadFile is not run and records no cause, which is why
                // offline is the fallback.
                const DownloadFailure failure = m_lastTransferFailure.value_or(DownloadFailure::offline);
                why = why ? DownloadFailures::worse(*why, failure) : failure;
                if (failsEveryFile(failure)) {
                    // The rest would fail alike, one after another: they stay missing.
                    stoppedBy = failure;
                    // Counts the files that will not be tried, leaving out those already on disk.
                    // If ayah 3 of 7 is the first to fail and ayah 5 is present, ayahs 4, 6 and 7
                    // add 3 to the 1 counted above, giving 4.
                    for (qsizetype j = i + 1; j < ayahs.size(); ++j)
                        missing += !QFileInfo::exists(
                            localAyahPath(_ayahFileNameFor(surahNumber, ayahs.at(j).ayahNumber)));
                    qCWarning(lcAudioController).noquote()
                        << "surah" << surahNumber << "download stopped:" << DownloadFailures::reason(failure);
                    update({kAyahChannel});
                    break;
                }
            }
            update({kAyahChannel});
        }
        // Needed for more than the log line: the check also stores the surah's completion flag,
        // which later calls read.
        if (co_await isAyahSurahFullyDownloaded(surahNumber))
            qCDebug(lcAudioController).noquote() << "تم تحميل جميع آيات السورة" << surahNumber << "بالكامل";
        if (!self)
            co_return;
    } else {
        qCWarning(lcAudioController) << "Error downloading surah ayahs: no surah" << surahNumber;
    }
    if (missing > 0 && why) {
        qCWarning(lcAudioController).noquote()
            << "surah" << surahNumber << ":" << missing << "ayah files not downloaded";
        const QString count = QString::number(missing);
        // The text is filled in two steps. The inner arg() replaces %1 with the count in each
        // language's digits and leaves %2, which the outer arg() fills with the reason after the
        // language is picked. A count of 4 gives "4 ayah(s) could not be downloaded: " and then
        // the reason.
        m_batchFailures.insert(
            surahNumber,
            HostLanguage::pick(
                QStringLiteral("تعذّر تحميل %1 من الآيات: %2.")
                    .arg(ConvertArabicToEnglishNumbersExtension::convertEnglishNumbersToArabic(count)),
                QStringLiteral("%1 ayah(s) could not be downloaded: %2.").arg(count))
                .arg(DownloadFailures::reason(*why)));
    }
    // Reached after a full run, a stop, a cancel and an unknown surah number alike, so the busy
    // state does not outlast the batch.
    state.isDownloading.set(false);
    state.downloadingAyahSurahNumber.set(-1);
    state.cancelRequested.set(false);
    update({kAyahChannel});
    // Said once, where the bar's failures are said (its line, else a floating message).
    if (stoppedBy)
        reportPlaybackFailure(asking, playbackFailureOf(*stoppedBy));
}

void AudioCtrl::cancelDownload() {
    state.isPlaying.set(false);
    state.isDownloading.set(false);
    state.downloadingAyahSurahNumber.set(-1);
    if (!state.cancelToken->isCancelled())
        state.cancelToken->cancel();
    // A cancelled token cannot serve the next transfer. The running one keeps its own reference to
    // the old token and still sees the cancel.
    state.cancelToken = std::make_shared<CancelToken>();
}

// A stored true is answered without looking at the disk, so code that removes files has to clear
// the flag. A stored false is not trusted: the files are checked again and the flag is rewritten.
// The key holds surah and reciter, as each reciter has separate files.
QCoro::Task<bool> AudioCtrl::isAyahSurahFullyDownloaded(int surahNumber) {
    const QString key = AudioKeys::surahFullyDownloaded(surahNumber, state.ayahReaderIndex.value());
    if (box().getBool(key).value_or(false))
        co_return true;
    const auto &surahs = quran().surahs;
    if (surahNumber < 1 || surahNumber > surahs.size())
        co_return false;
    for (const AyahModel &ayah : surahs.at(surahNumber - 1).ayahs)
        if (!QFileInfo::exists(localAyahPath(_ayahFileNameFor(surahNumber, ayah.ayahNumber)))) {
            box().setBool(key, false);
            co_return false;
        }
    box().setBool(key, true);
    co_return true;
}

QCoro::Task<void> AudioCtrl::deleteAyahSurahDownloads(int surahNumber) {
    const auto &surahs = quran().surahs;
    if (surahNumber < 1 || surahNumber > surahs.size()) {
        qCWarning(lcAudioController) << "Error deleting surah ayahs: no surah" << surahNumber;
        co_return;
    }
    for (const AyahModel &ayah : surahs.at(surahNumber - 1).ayahs) {
        const QString path = localAyahPath(_ayahFileNameFor(surahNumber, ayah.ayahNumber));
        // A file that is already absent counts as deleted, so a partly downloaded surah can be
        // removed too.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            qCWarning(lcAudioController).noquote() << "Error deleting surah ayahs:" << path;
            co_return;
        }
        if (ayah.ayahUQNumber >= 1 && ayah.ayahUQNumber < state.ayahsDownloadStatus.size())
            state.ayahsDownloadStatus[ayah.ayahUQNumber] = false;
        update({kAyahChannel});
    }
    // Without this, isAyahSurahFullyDownloaded would go on answering true from the stored flag
    // after the files are gone.
    box().setBool(AudioKeys::surahFullyDownloaded(surahNumber, state.ayahReaderIndex.value()), false);
    update({kAyahChannel});
}

void AudioCtrl::updateDownloadStatus(int surahNumber) {
    // Changes a copy and sets it back whole, so the change passes through set() like other state
    // changes. Keys join reciter index and surah number: reciter 2 and surah 18 give "2_18".
    QHash<QString, bool> next = state.surahDownloadStatus.value();
    next.insert(QStringLiteral("%1_%2").arg(state.surahReaderIndex.value()).arg(surahNumber), true);
    state.surahDownloadStatus.set(std::move(next));
}
