#pragma once

#include "audio/mpv_player.h"
#include "audio/readers_constants.h"
#include "audio/recitation_download.h"
#include "audio/surah_position_saver.h"
#include "core/utils/download_failure.h"
#include "quran/data/quran_models.h"
#include "quran/presentation/controllers/controller_ports.h"
#include "quran/presentation/controllers/controller_registry.h"
#include "quran/presentation/controllers/observable.h"

#include <QCoroTask>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QuranCtrl;
class QWidget;
class PreferenceStore;

Q_DECLARE_LOGGING_CATEGORY(lcAudioCtrl)       // surah playback, transfers, focus
Q_DECLARE_LOGGING_CATEGORY(lcAudioController) // ayah playback, batches
Q_DECLARE_LOGGING_CATEGORY(lcAudioTimer)      // playlist start timings

// Keys of the package's box used by recitation.
namespace AudioKeys {
inline const QString ayahReaderIndex = QStringLiteral("AYAH_READER_INDEX");
inline const QString surahReaderIndex = QStringLiteral("SURAH_READER_INDEX");
inline const QString ayahAudioPlayerSound = QStringLiteral("AYAH_AUDIO_PLAYER_SOUND");
inline const QString lastSurah = QStringLiteral("LAST_SURAH");
inline const QString selectedSurahIndex = QStringLiteral("SELECTED_SURAH_INDEX");
inline const QString lastPosition = QStringLiteral("LAST_POSITION");
// "surah_" n "ـ" r: the surah's ayah files for reciter row r are all present.
QString surahFullyDownloaded(int surah, int ayahReaderIndex);
} // namespace AudioKeys

// What the controller takes from its surroundings; tests replace parts.
struct AudioEnvironment {
    // Where recitations are downloaded (empty: the package's own data folder).
    std::function<QString()> documentsDirectory;
    // Where an older build downloaded them; what it wrote there is moved at
    // start. Unset: the user's Documents when documentsDirectory is unset too.
    std::function<QString()> legacyDocumentsDirectory;
    MpvPlayer::Options playerOptions;
    std::function<qint64()> clockMs;
    // Floating messages; default ToastUtils over the global context.
    std::function<void(QWidget *context, const QString &text)> toast;
    // Opens the ayah download sheet for a surah and completes when it
    // closes. Absent: the surah's missing ayahs are downloaded directly.
    std::function<QCoro::Task<void>(QWidget *context, int surah)> showAyahDownloadSheet;
    // The registry's QuranCtrl when null.
    QuranCtrl *quranCtrl = nullptr;
    PreferenceStore *box = nullptr; // the package's box when null
    int pageFollowDebounceMs = 300;
    int audioBarExpandDelayMs = 400;
    // Opens the player's library in the background ahead of a first play;
    // the answer: whether it could be opened. MpvPlayer::preloadLibrary when unset.
    std::function<QFuture<bool>()> preparePlayer;
    // The transfers' network access (a new one owned by the controller when unset).
    std::function<QNetworkAccessManager *(QObject *owner)> network;
};

// Why a recitation could not start or stopped at once; the user is told in
// one short message (AudioCtrl::failureText).
enum class PlaybackFailure {
    offline,     // no connection and the file is not here
    unreachable, // the audio host did not answer (refused, timed out, TLS)
    notOnServer, // the host answered with an error: the file is not there
    incomplete,  // a surah's ayah files are still missing for a playlist
    cannotPlay,  // the file is here but could not be played
};

// Observable recitation state held by AudioCtrl.
class SurahState : public QObject {
    Q_OBJECT
  public:
    explicit SurahState(const MpvPlayer::Options &playerOptions, QObject *parent = nullptr);
    ~SurahState() override;

    MpvPlayer *audioPlayer;
    Observable<bool> isPlaying{false};
    Observable<bool> isDownloading{false};
    Observable<QString> progressString{QStringLiteral("0")};
    Observable<double> progress{0.0};
    // The running transfer gave no length: progress shows as indeterminate.
    Observable<bool> progressIndeterminate{false};
    Observable<qint64> fileSize{0};
    Observable<qint64> downloadedBytes{0};
    std::shared_ptr<CancelToken> cancelToken = std::make_shared<CancelToken>();
    Observable<bool> cancelRequested{false};
    Observable<int> downloadingAyahSurahNumber{-1};
    bool mobileDataWarned = false;
    Observable<int> currentAyahUQNumber{1};
    bool playSingleAyahOnly = false;
    Observable<int> ayahReaderIndex{0};
    Observable<int> surahReaderIndex{0};
    Observable<int> selectedSurahIndex{0};
    Observable<int> lastPosition{0};
    bool isSurahMode = false;
    Observable<QHash<QString, bool>> surahDownloadStatus;
    QVector<bool> ayahsDownloadStatus = QVector<bool>(6237, false); // index: running number
    Observable<QString> appIconUrl{QStringLiteral("https://nuravo.invalid/surafolio/logo.png")};
    // The message of the last recitation that could not start; empty once a
    // recitation plays or a new one is asked for.
    Observable<QString> playbackError;

    QMetaObject::Connection playerStateSubscription;
    QList<QMetaObject::Connection> sequenceStateSubscription;
    QMetaObject::Connection positionSubscription;

    // The running number of the current ayah under its other name.
    Observable<int> &currentAyahUq() { return currentAyahUQNumber; }

    void stopAllAudio();
    void cancelAllSubscriptions();
    bool isSurahDownloadedByNumber(int surahNumber) const;
    int currentAudioListSurahNum() const { return selectedSurahIndex.value() + 1; }
    const QString &dir() const { return m_dir; }
    void setDir(const QString &dir) { m_dir = dir; }

  private:
    QString m_dir;
};

// One value of the seek bar's position stream; a duration the player does
// not know yet is zero.
struct PackagePositionData {
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    bool operator==(const PackagePositionData &) const = default;
};

// Media item of a source (tags of the player's items).
struct AudioMediaItem {
    QString id, title, artist, artUri;
};

// The one controller of recitation audio: ayah playback with its sliding
// playlist, surah playback with its saved position, the downloads and the
// marks of present files.
class AudioCtrl : public SurafolioController, public AudioPlayingPort {
    Q_OBJECT
  public:
    explicit AudioCtrl(AudioEnvironment env = defaultEnvironment(), QObject *parent = nullptr);
    ~AudioCtrl() override;

    // The registered controller; the first call creates and registers it,
    // which starts onInit (not awaited).
    static AudioCtrl &instance();
    static AudioEnvironment defaultEnvironment();
    // What instance() builds a new controller with (tests).
    static void setEnvironmentFactory(std::function<AudioEnvironment()> factory);

    // Set at the end of a complete start, cleared by onClose.
    static bool audioServiceActive;
    // Opens the ayah download sheet when the environment names none; the
    // recitation views install it.
    static std::function<QCoro::Task<void>(QWidget *context, int surah)> downloadSheetOpener;
    // Start-up sets it from the repeat-ayah setting; read when an ayah playlist starts.
    static std::function<std::optional<MpvPlayer::LoopMode>()> loopModeResolver;

    SurahState state;

    void onInit() override;
    void onClose() override;
    // Completes when the running start has ended (at once when none runs).
    QCoro::Task<void> waitForInit();
    bool isPlaying() const override { return state.isPlaying.value(); }

    // ---- start and focus
    bool canPlayAudio(QWidget *context = nullptr);
    bool requestAudioFocus();
    void getAyahUQNumber(int pageIndex);
    QCoro::Task<void> initializeSurahDownloadStatus();
    QCoro::Task<QHash<QString, bool>> checkAllSurahsDownloaded();
    QCoro::Task<void> _updateDownloadedAyahsMap();
    void loadReaderIndex();
    void disableSurahAutoNextListener();

    // ---- reciter rows and names
    const ReaderInfo &ayahReader() const {
        return ReadersConstants::ayahReader(state.ayahReaderIndex.value());
    }
    const ReaderInfo &surahReader() const {
        return ReadersConstants::surahReader(state.surahReaderIndex.value());
    }
    QString ayahReaderValue() const { return ayahReader().readerNamePath; }
    QString ayahDownloadSource() const { return ayahReader().url; }
    QString _ayahFileNameFor(int surahNumber, int ayahNumber) const;
    QString currentAyahFileName() const;
    QString currentAyahUrl() const;
    QStringList selectedSurahAyahsFileNames() const;
    QString surahReaderNamePath() const { return surahReader().readerNamePath; }
    QString surahReaderUrl() const { return surahReader().url; }
    QString urlSurahFilePath() const;
    QString localSurahFilePath() const;
    QString localAyahPath(const QString &relativeName) const;

    // ---- getters around the current ayah and surah
    AyahModel currentAyah() const;
    SurahModel currentAyahsSurah() const;
    int currentSurahNumber() const { return currentAyahsSurah().surahNumber; }
    AudioMediaItem mediaItem() const;
    QList<AudioMediaItem> mediaItemsForCurrentSurah() const;
    bool isLastAyahInPage() const;
    bool isFirstAyahInPage() const;
    static QString formatDuration(qint64 seconds);
    // The latest value of the seek bar's stream (none before the player's
    // first position, duration or buffered-position report).
    std::optional<PackagePositionData> positionData() const { return m_positionData; }

    // ---- ayah playback
    // The user heads for audio (the play button hovered or focused): the
    // player's library opens in the background, once. Playing awaits it.
    QFuture<bool> preparePlayer();
    QCoro::Task<void> playAyah(QWidget *context, int ayahUq, bool playSingleAyah,
                               std::optional<bool> isDarkMode = std::nullopt);
    QCoro::Task<bool> validateBeforePlayAyah();
    QCoro::Task<void> skipNextAyah(QWidget *context, int ayahUq);
    QCoro::Task<void> skipPreviousAyah(QWidget *context, int ayahUq);
    // Stores the per-ayah reciter row, closes the picker that holds the
    // context, refreshes the marks and replays the current ayah when playing.
    QCoro::Task<void> changeAyahReadersOnTap(QWidget *context, int index);
    // Window of the running playlist (surah positions queued so far), for views and tests.
    int playlistWindowStart() const { return m_window.start; }
    int playlistWindowLength() const { return int(m_window.sources.size()); }

    // ---- surah playback and position
    void pausePlayer();
    QCoro::Task<void> startDownloadOrPlayExistsSurah(QWidget *context = nullptr);
    QCoro::Task<void> downloadSurah(QWidget *context = nullptr);
    QCoro::Task<void> lastAudioSource();
    void updateMediaItemAndPlay();
    void enableSurahPositionSaving();
    void disableSurahPositionSaving();
    void loadLastSurahAndPosition();
    void saveLastSurahListen(int surahNumber);

    // ---- downloads
    QCoro::Task<bool> _downloadFile(QString path, QString url, std::optional<int> ayahUqNumber = std::nullopt,
                                    bool updateGlobalDownloading = true);
    // tellUser: false when the caller reports a missing file itself.
    QCoro::Task<QString> _downloadFileIfNotExist(QString url, QString name, int ayahUq, QWidget *context,
                                                 bool setDownloadingStatus = true, bool tellUser = true);
    QCoro::Task<void> startDownloadAyahSurah(int surahNumber, QWidget *context = nullptr);
    // How the last batch of the surah ended when files were left missing
    // ("3 ayahs could not be downloaded: <why>."), in the interface
    // language; empty when none were, or once a new batch starts.
    QString batchFailure(int surahNumber) const { return m_batchFailures.value(surahNumber); }
    void cancelDownload();
    QCoro::Task<void> deleteAyahSurahDownloads(int surahNumber);
    QCoro::Task<bool> isAyahSurahFullyDownloaded(int surahNumber);
    void updateDownloadStatus(int surahNumber);

    QNetworkAccessManager &network();

    // ---- failures the user is told about
    // The short message for a failure, in the host's interface language.
    static QString failureText(PlaybackFailure kind);
    // What a download's cause means for a play that waited on it.
    static PlaybackFailure playbackFailureOf(DownloadFailure cause);
    // Sets playbackError; a message view on screen shows it, else a toast does.
    void reportPlaybackFailure(QWidget *context, PlaybackFailure kind);
    // The bar's message for the failure shown, in the interface's present
    // language (a switch after the failure says it again); empty when none.
    QString playbackErrorText() const;
    // A view that shows playbackError itself (the audio bar) and whether it is on screen now.
    void addMessageView(QObject *view, std::function<bool()> isShown);

  signals:
    // The start (onInit) has ended, complete or not.
    void initFinished();
    // The seek bar's stream: position and duration combined.
    void positionDataChanged(const PackagePositionData &data);

  private:
    QuranCtrl &quran() const;
    PreferenceStore &box() const;
    void toast(QWidget *context, const QString &text) const;
    qint64 nowMs() const;
    QString documentsDirectory() const;
    QCoro::Task<void> runInit();
    // Moves the recitation files an older build downloaded into the user's
    // Documents: files named as the reciter tables name them, in the tables'
    // folders, nothing else.
    QCoro::Task<void> moveLegacyRecitations();
    QCoro::Task<void> _playAyahsFile(QWidget *context, int ayahUq);
    QCoro::Task<void> _playSingleAyahFile(QWidget *context, int ayahUq);
    void onSequenceIndex(int index);
    void appendWindowItem(int surahPosition, quint64 generation);
    void onPlaylistError(const QString &message);
    void startPageFollower();

    struct Window {
        int surahNumber = 0;
        QList<AyahModel> ayahs; // the surah's ayahs in order
        QStringList fileNames;
        int start = 0;
        QStringList sources;
        std::optional<int> lastHandledIndex;
        int previousAyah = 0;
        QSet<int> scheduled; // surah positions already queued or being queued
        quint64 generation = 0;
    };

    AudioEnvironment m_env;
    QNetworkAccessManager *m_nam = nullptr;
    SurahPositionSaver m_saver;
    Window m_window;
    quint64 m_playlistGeneration = 0;
    QTimer *m_pageFollow = nullptr;
    QMetaObject::Connection m_pageWatch;
    QMetaObject::Connection m_errorWatch;
    std::optional<PackagePositionData> m_positionData;
    // What the last failed transfer ran into; reset before a transfer that is reported.
    std::optional<PlaybackFailure> m_lastDownloadFailure;
    // The same as the user is told a download's failure.
    std::optional<DownloadFailure> m_lastTransferFailure;
    QHash<int, QString> m_batchFailures;
    QList<QPair<QPointer<QObject>, std::function<bool()>>> m_messageViews;
    std::optional<PlaybackFailure> m_failure;
    // Why the missing files of a playback could not be had.
    PlaybackFailure missingFileFailure() const;
    bool m_initRunning = false;
    int m_initRuns = 0;

  public:
    // How many times onInit ran on this controller.
    int initRuns() const { return m_initRuns; }
};
