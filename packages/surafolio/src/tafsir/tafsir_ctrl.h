#pragma once

#include "core/utils/download_failure.h"
#include "tafsir/content_hosts.h"
#include "tafsir/tafsir_catalogue.h"
#include "tafsir/tafsir_formats.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Tafsir and translations: the catalogue, the selected row and its loaded
// text, the text size, and which rows are downloaded. Downloads run one at
// a time. A row the content host carries is fetched surah by surah into
// "<file>.parts/" (kept across a cut, so a new try resumes), each reply
// checked, then written as the row's file whole; where a build configures
// mirrors, a row comes from the primary mirror or the fallback into
// "<file>.part", decoded and parsed as its format before it replaces the file.
class TafsirCtrl : public QObject {
    Q_OBJECT
  public:
    struct Config {
        // Empty: the package's own data folder (SurafolioPaths).
        QString documentsDirectory;
        // Where an older build put its downloads; the rows it recorded as
        // downloaded are moved from there at start. Empty: the user's
        // Documents when documentsDirectory is the default, else none.
        QString legacyDocumentsDirectory;
        // Mirrors, when configured, serve every row (no build publishes any).
        TafsirMirrors mirrors = TafsirMirrors::defaults();
        // The rows the content host carries and its base.
        ContentHosts contentHosts = ContentHosts::bundled();
        // Whether the default tafsir's file comes with the application; when
        // not, its first opening downloads it.
        bool defaultTafsirBundled = false;
        // The clock of the daily check for newer editions.
        std::function<QDateTime()> now;
        // Lets the host add its TLS trust to every request.
        std::function<void(QNetworkRequest &)> prepareRequest;
        // Text of a bundled file (asset path, plain fallback path).
        std::function<QFuture<QString>(const QString &, const QString &)> loadBundledText;
        int finishHoldMs = 250;
        int transferTimeoutMs = 60000;
        // The longest a reply of the content host may take as a whole: one
        // that keeps sending a little is never idle long enough for the
        // transfer time-out above.
        int replyTimeLimitMs = 5 * 60 * 1000;
        qint64 maxDownloadBytes = 128LL * 1024 * 1024;
        qint64 maxReplyBytes = 8LL * 1024 * 1024;
        // An edition from the content host, all its replies together: what
        // the reader takes of a file.
        qint64 maxEditionBytes = TafsirFormats::kMaxTextBytes;
    };

    // The edition a downloaded row holds, as the content host named it.
    struct EditionInfo {
        QString host;
        QString key;
        QString version; // empty: the host publishes none for it
        QString title;   // empty: the host's list does not hold it

        bool versionPublished() const { return !version.isEmpty(); }
        // The version as the chooser and About give it, or, in the interface
        // language, that the source publishes none.
        QString versionText() const;
    };

    TafsirCtrl();
    explicit TafsirCtrl(Config config, QObject *parent = nullptr);
    ~TafsirCtrl() override;
    static TafsirCtrl &instance();
    // The start-up wiring (or a test) puts its own in place; nullptr: the default again.
    static void setInstance(TafsirCtrl *ctrl);

    QCoro::Task<void> onInit();
    QCoro::Task<void> initTafsir();
    bool isInitialized() const { return m_initialized; }

    const QList<TafsirNameModel> &tafsirAndTranslationItems() const { return m_items; }
    int defaultTafsirIndex() const { return TafsirCatalogue::defaultTafsirIndex(m_items); }
    int translationsStartIndex() const { return TafsirCatalogue::translationsStartIndex(m_items); }
    bool isCurrentATranslation() const;
    bool isCurrentAcustomTafsir() const;
    std::optional<TafsirNameModel> selectedTafsir() const;

    int radioValue() const { return m_radioValue; }
    QString translationFileStem() const { return m_translationFileStem; }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size); // 20 to 50, stored, sends "change_font_size"
    bool isLoading() const { return m_loading; }
    const QList<TafsirTableData> &tafsirRows() const { return m_tafsirRows; }
    const QList<TranslationModel> &translationList() const { return m_translationList; }
    const QList<int> &downloadedIndices() const { return m_downloadedIndices; }
    const QMap<int, bool> &tafsirDownloadStatus() const { return m_status; }
    bool isDownloading() const { return m_downloading; }
    bool isDownloadStarting() const { return m_downloadStarting; }
    double downloadProgress() const { return m_progress; }
    QString progressText() const { return m_progressText; }
    int downloadIndex() const { return m_downloadIndex; }
    // Why the row's last download failed, in the interface language; empty
    // when it did not, or once it is tried again.
    QString downloadFailure(int index) const;
    void setDownloadIndex(int index) { m_downloadIndex = index; }
    // Array-format files parsed so far (the two-entry cache spares re-parsing).
    int parseCount() const { return m_parseCount; }

    QCoro::Task<void> fetchData();
    QCoro::Task<void> fetchTranslate();
    // Loads the selected row by its format.
    QCoro::Task<void> fetchSelected();

    // The loaded text is the selected row's and holds something: a row whose
    // file is missing or empty, or an earlier row's text still held, is not.
    bool selectedTextLoaded() const;
    // The row's file can be fetched (not shipped, not custom, a source for it).
    bool isDownloadable(int index) const;
    // A downloadable row whose file is not here (also the default tafsir,
    // counted as there from the start, before its first download).
    bool needsDownload(int index) const;
    // A built-in row this build has no source for: its text cannot be had.
    bool isUnavailable(int index) const;
    // The edition a downloaded row holds; none for a row not from the host.
    std::optional<EditionInfo> editionInfo(int index) const;
    // A newer version the host lists for a downloaded row; empty when none.
    QString newerVersion(int index) const;
    // Asks the host for the versions of the downloaded editions, at most
    // once a calendar day; never fails, sends "tafsirs_menu_list" on news.
    QCoro::Task<void> checkForUpdates();
    // The content host's name for a row it carries; empty for any other.
    QString sourceName(int index) const;
    // The work and its translator as the host's list titles a translation
    // row's edition (as it was downloaded, else as last listed); empty while
    // not known. Outside text: shown as plain text.
    QString sourceTitle(int index) const;
    // Learns those titles from the host's lists, at most once a calendar
    // day; never fails, sends "tafsirs_menu_list" on news.
    QCoro::Task<void> checkSourceTitles();

    // The entry of that ayah, or none: a missing key never borrows another
    // ayah's entry.
    std::optional<TranslationModel> translationForAyah(int surah, int ayah) const;
    std::optional<TafsirTableData> tafsirRowForAyah(int surah, int ayah) const;
    // The selected row's loaded text holds the ayah but no words for it (an
    // edition that leaves some ayahs blank; notes it may still have): a text
    // of its own, not a failure.
    bool ayahHasNoText(int surah, int ayah) const;

    QCoro::Task<void> handleRadioValueChanged(int index);
    bool getIsRemovableItem(int index) const;
    QCoro::Task<bool> deleteTafsirOrTranslation(int index);

    QCoro::Task<void> tafsirAndTranslationDownload(int index);
    // Fetches the selected row when it can be downloaded and nothing else
    // downloads; true when it did and the row is still the selected one.
    QCoro::Task<bool> downloadSelected();
    void cancelDownload();

    QString documentsDirectory() const;
    QString localPathFor(int index) const;

  signals:
    // "tafsirs_menu_list", "change_font_size", "actualTafsirContent".
    void updated(const QString &channel);
    void downloadProgressChanged();
    void initDone();

  private:
    enum class Transfer { Ok, Failed, Cancelled };
    QCoro::Task<void> runInit();
    void loadPersistedCustoms();
    void loadTafsirDownloadIndices();
    // Moves the files of downloaded rows from where an older build put them.
    void moveLegacyDownloads();
    void checkAllTafsirDownloaded();
    void saveDownloadIndices();
    void updateDownloadStatus(int index, bool ok);
    QCoro::Task<bool> downloadFile(TafsirNameModel row, QString localPath);
    QCoro::Task<bool> downloadEdition(TafsirNameModel row, ContentEdition edition, QString localPath);
    // What the host publishes of an edition: the version from its own
    // record, else from its language's list, and the title from that list
    // (asked only `withTitle` or for want of a version). `lists` keeps the
    // lists one pass has asked, by language (none: not reached).
    struct VersionAnswer {
        QString version;
        QString title;
        bool reached = false; // some source answered, naming the edition or not
        bool cancelled = false;
        DownloadFailure failure = DownloadFailure::unreachable; // when none answered
    };
    using PassLists = QHash<QString, std::optional<QByteArray>>;
    QCoro::Task<VersionAnswer> askVersion(ContentEdition edition, bool ofDownload, bool withTitle,
                                          PassLists *lists);
    // The new file made whole at `staged` takes the row's file's place, after
    // the full ring has shown; a cancel until then leaves the row as it was.
    QCoro::Task<bool> installStaged(QString staged, QString localPath);
    // One reply into memory, refused past cap; Failed leaves its reason. A
    // download's request is the one a cancel stops.
    QCoro::Task<Transfer> fetchReply(QUrl url, qint64 cap, QByteArray *body, bool ofDownload = true);
    // Asks the host's list of each language, at most once a calendar day
    // (the day kept under checkedKey) and not while busy or downloading,
    // and hands each list reached to `read`.
    QCoro::Task<void> readEditionListsDaily(QString checkedKey, bool *busy, QStringList languages,
                                            std::function<void(const QString &, const QByteArray &)> read);
    // The full ring, held a moment, then "100"; false when the controller went away meanwhile.
    QCoro::Task<bool> finishDownload();
    // Whether a content host's reply came; else its failure is kept (a cancel is logged only).
    bool replyArrived(Transfer got, const char *onCancel);
    bool mirrorsConfigured() const;
    // A built-in row whose text comes from elsewhere: in range, not custom,
    // not the translation that ships, not a default tafsir that ships.
    bool isFetchedRow(int index) const;
    std::optional<ContentEdition> editionOf(int index) const;
    void saveEditionInfo(const QString &stem, const EditionInfo &info);
    void forgetEditionInfo(const QString &stem);
    // Failed leaves its reason in m_transferFailure.
    QCoro::Task<Transfer> transfer(QUrl url, QString partPath);
    // How a reply is received: a file's download (its progress shown), a
    // piece of a download (a cancel stops it), or a request of its own.
    enum class Receiving { download, downloadPart, request };
    // One GET, its body handed to `write` chunk by chunk within `cap` bytes.
    QCoro::Task<Transfer> receive(QUrl url, qint64 cap, std::function<bool(const QByteArray &)> write,
                                  Receiving kind);
    void setProgress(qint64 received, qint64 total);
    void send(const char *channel) { emit updated(QString::fromLatin1(channel)); }

    Config m_config;
    QNetworkAccessManager *m_nam = nullptr;
    QList<TafsirNameModel> m_items;
    QList<CustomTafsirEntry> m_customs;
    QList<TafsirTableData> m_tafsirRows;
    QList<TranslationModel> m_translationList;
    QHash<QString, int> m_translationIndex;
    // The catalogue rows the two loaded lists belong to (-1: none).
    int m_tafsirRowsOf = -1;
    int m_translationListOf = -1;
    QString m_translationFileStem = QStringLiteral("en");
    int m_radioValue = 4;
    double m_fontSize = 20;
    bool m_loading = false;
    QList<int> m_downloadedIndices;
    QMap<int, bool> m_status;
    bool m_downloading = false;
    bool m_downloadStarting = false;
    bool m_cancelled = false;
    double m_progress = 0;
    QString m_progressText = QStringLiteral("0");
    int m_downloadIndex = 0;
    QHash<int, DownloadFailure> m_failures;
    // The downloaded editions by row stem, as stored (read once, kept in step with the store).
    QJsonObject m_editions;
    // Newer versions the host lists, by row stem.
    QHash<QString, QString> m_newerVersions;
    bool m_checkingUpdates = false;
    // The titles the host's lists gave, by row stem, as stored.
    QJsonObject m_sourceTitles;
    bool m_checkingTitles = false;
    DownloadFailure m_transferFailure = DownloadFailure::unreachable;
    int m_transferStatus = 0;   // the last reply's HTTP status (0: none came)
    bool m_replyPacked = false; // the last reply came gzip-encoded
    DownloadFailure m_fileFailure = DownloadFailure::unreachable;
    QPointer<QNetworkReply> m_reply;
    // At most two parsed array-format files, oldest first.
    QList<QPair<QString, QList<TafsirTableData>>> m_cache;
    int m_parseCount = 0;
    bool m_initialized = false;
    bool m_initRunning = false;
};
