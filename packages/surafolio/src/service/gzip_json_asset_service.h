#pragma once

#include "service/asset_bundle.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Reads the package's JSON data files. A file is gunzipped once per data
// version and its plain text kept on disk; within a run every text stays in
// memory (as packaged) and concurrent callers of one asset share one load. Disk, gunzip
// and JSON parsing run on worker threads; callers continue on their own
// thread through QFuture::then(context, ...) or co_await.
class GzipJsonAssetService {
  public:
    struct Config {
        QString cacheRootName = QStringLiteral("surafolio_json_cache");
        QString dataVersion = QString::fromLatin1(kPackDataVersion);
        // The folder the cache root lives in. Empty: the application's cache
        // folder, looked up at each use (a copy left in the platform
        // documents directory by older versions is removed).
        QString documentsDirectory;
        // Where older versions kept the cache root. Empty: the platform
        // documents directory, when documentsDirectory is empty too.
        QString legacyDocumentsDirectory;
        // Empty: the package's work pool.
        QThreadPool *pool = nullptr;
    };

    GzipJsonAssetService();
    explicit GzipJsonAssetService(const Config &config);
    ~GzipJsonAssetService();

    // The process-wide service every caller uses.
    static GzipJsonAssetService &instance();

    QFuture<QString> loadText(const QString &assetPath, const QString &fallbackPlainAssetPath = QString());
    // A text that does not parse is decoded from the asset once more (the
    // disk copy may be damaged) before the failure is handed on.
    QFuture<QJsonValue> loadJsonDynamic(const QString &assetPath);
    // Fails with "Expected JSON Map in <path>" when the top level is no object.
    QFuture<QJsonObject> loadJsonMap(const QString &assetPath);

    // Drops the kept text and disk copy, decodes the packaged asset again
    // and parses it, on the calling thread (for data that parsed but failed
    // its checks); throws SurafolioDataError.
    QJsonValue reloadJsonFromAssets(const QString &assetPath);
    // The same, giving the UTF-8 text unparsed.
    QByteArray reloadUtf8FromAssets(const QString &assetPath);
    // The asset's text as UTF-8 bytes, with the same sharing, caching and
    // failures as loadText, for readers that parse bytes themselves.
    QFuture<QByteArray> loadUtf8(const QString &assetPath, const QString &fallbackPlainAssetPath = QString());

    static QString decodeGzipBytesToString(const QByteArray &bytes);
    // Parses text on the calling thread; throws SurafolioDataError.
    static QJsonValue parseJson(const QString &text);
    static QJsonValue parseJson(const QByteArray &utf8);

    // Disk cache file of an asset (its folder may not exist yet).
    QString _diskCacheFileFor(const QString &assetPath);
    static QString _safeFileName(const QString &assetPath);
    // How many times an asset was read and decoded (diagnostics and tests).
    int assetDecodeCount() const { return m_decodes.load(); }

  private:
    // Hears the asset's UTF-8 bytes or the failure, on the worker that has them.
    using TextWaiter = std::function<void(const QByteArray &plain, std::exception_ptr failure)>;
    // What a run keeps of an asset: its bytes as packaged (gzip for a
    // ".gz" asset), inflated again when asked for a second time.
    struct Kept {
        QByteArray bytes;
        bool gzipped = false;
    };
    struct Loaded {
        QByteArray plain; // the UTF-8 text
        Kept kept;
    };
    static QByteArray plainOf(const Kept &kept);
    // The kept text when it is kept uncompressed (handed over at once).
    std::optional<QByteArray> _keptPlain(const QString &assetPath);
    // Loads the asset's bytes (or joins the load running) and calls the
    // waiter on the worker; the service outlives it.
    void _whenUtf8(const QString &assetPath, const QString &fallbackPlainAssetPath, TextWaiter waiter);
    // A future settled on that worker with make(bytes), or the failure.
    template <typename T, typename Make>
    QFuture<T> _loadAs(const QString &assetPath, const QString &fallbackPlainAssetPath, Make make);
    QJsonValue _parseOrReload(const QByteArray &bytes, const QString &assetPath);
    Kept _keptFor(const QString &assetPath, const QByteArray &plain);
    Loaded _loadTextInternal(const QString &assetPath, const QString &fallback);
    QByteArray _tryReadFromDisk(const QString &assetPath);
    Loaded _loadAndDecodeTextFromAssets(const QString &assetPath);
    QByteArray _reloadFromAssets(const QString &assetPath);
    void _writeToDisk(const QString &assetPath, const QByteArray &plain);
    QString _diskCacheDir();
    QString documentsDirectory() const;

    Config m_config;
    QMutex m_mutex;
    QHash<QString, Kept> _cache;
    QHash<QString, QList<TextWaiter>> _inflightText; // waiters of each running load
    QList<QFuture<void>> m_loads;
    std::atomic_bool m_cleanupDone{false};
    std::atomic_int m_decodes{0};
};
