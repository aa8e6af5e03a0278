#include "service/gzip_json_asset_service.h"

#include "service/asset_bundle.h"
#include "service/surafolio_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QPromise>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcGzipJson, "GzipJsonAssetService")

namespace {
// Strict UTF-8: a bad sequence is an error, not a replacement character.
std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Texts stay in memory for the whole run, but a decoded pack runs to tens of
// megabytes as UTF-16 while its words compress well: kept deflated, a later
// call pays a quick inflate instead.
QByteArray packed(const QString &text) {
    return qCompress(text.toUtf8(), 1);
}

QString unpacked(const QByteArray &kept) {
    return QString::fromUtf8(qUncompress(kept));
}
} // namespace

GzipJsonAssetService::GzipJsonAssetService() : GzipJsonAssetService(Config()) {}

GzipJsonAssetService::GzipJsonAssetService(const Config &config) : m_config(config) {}

GzipJsonAssetService::~GzipJsonAssetService() {
    // Loads still running use this object.
    for (QFuture<void> &f : m_loads)
        f.waitForFinished();
}

GzipJsonAssetService &GzipJsonAssetService::instance() {
    static GzipJsonAssetService service;
    return service;
}

QString GzipJsonAssetService::documentsDirectory() const {
    // The cache is ours to rebuild: the application's cache folder, never
    // the user's documents.
    return m_config.documentsDirectory.isEmpty() ? SurafolioPaths::cacheDirectory()
                                                 : m_config.documentsDirectory;
}

QFuture<QString> GzipJsonAssetService::loadText(const QString &assetPath,
                                                const QString &fallbackPlainAssetPath) {
    const QString key = assetPath + QStringLiteral("::text");
    QMutexLocker lock(&m_mutex);
    if (auto it = _cache.constFind(key); it != _cache.constEnd())
        return QtFuture::makeReadyFuture(unpacked(it.value()));
    if (auto it = _inflightText.constFind(key); it != _inflightText.constEnd())
        return it.value();
    QThreadPool *pool = m_config.pool ? m_config.pool : QThreadPool::globalInstance();
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    _inflightText.insert(key, future);
    m_loads.append(QtConcurrent::run(pool, [this, key, assetPath, fallbackPlainAssetPath, promise] {
        QString text;
        try {
            text = _loadTextInternal(assetPath, fallbackPlainAssetPath);
        } catch (...) {
            // Nothing is remembered after a failure: the next call tries again.
            {
                QMutexLocker lock(&m_mutex);
                _inflightText.remove(key);
            }
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        // The waiters go on with the text first; until its deflated copy is
        // kept, the finished load serves later callers.
        promise->addResult(text);
        promise->finish();
        const QByteArray kept = packed(text);
        text = QString();
        QMutexLocker lock(&m_mutex);
        _cache.insert(key, kept);
        _inflightText.remove(key);
    }));
    return future;
}

QJsonValue GzipJsonAssetService::parseJson(const QString &text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw SurafolioDataError(QStringLiteral("JSON: ") + error.errorString() +
                                 QStringLiteral(" at offset %1").arg(error.offset));
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue();
}

QFuture<QJsonValue> GzipJsonAssetService::loadJsonDynamic(const QString &assetPath) {
    return loadText(assetPath).then(QtFuture::Launch::Async, [this, assetPath](const QString &text) {
        try {
            return parseJson(text);
        } catch (const SurafolioDataError &) {
            // Maybe a damaged disk copy: decode the asset once more; a second
            // failure is the caller's.
            return parseJson(_reloadFromAssets(assetPath));
        }
    });
}

QJsonValue GzipJsonAssetService::reloadJsonFromAssets(const QString &assetPath) {
    return parseJson(_reloadFromAssets(assetPath));
}

QString GzipJsonAssetService::_reloadFromAssets(const QString &assetPath) {
    const QString key = assetPath + QStringLiteral("::text");
    {
        QMutexLocker lock(&m_mutex);
        _cache.remove(key);
    }
    const QString file = _diskCacheFileFor(assetPath);
    if (!file.isEmpty())
        CachedCopy::remove(file);
    const QString text = _loadAndDecodeTextFromAssets(assetPath);
    _writeToDisk(assetPath, text);
    const QByteArray kept = packed(text);
    QMutexLocker lock(&m_mutex);
    _cache.insert(key, kept);
    return text;
}

QFuture<QJsonObject> GzipJsonAssetService::loadJsonMap(const QString &assetPath) {
    return loadJsonDynamic(assetPath).then([assetPath](const QJsonValue &value) {
        if (!value.isObject())
            throw SurafolioDataError(QStringLiteral("Expected JSON Map in ") + assetPath);
        return value.toObject();
    });
}

QString GzipJsonAssetService::decodeGzipBytesToString(const QByteArray &bytes) {
    const auto text = decodeUtf8(gunzipBytes(bytes));
    if (!text)
        throw SurafolioDataError(QStringLiteral("Invalid UTF-8 in gzip data"));
    return *text;
}

QString GzipJsonAssetService::_loadTextInternal(const QString &assetPath, const QString &fallback) {
    QString text = _tryReadFromDisk(assetPath);
    if (!text.isNull())
        return text;
    try {
        text = _loadAndDecodeTextFromAssets(assetPath);
    } catch (const SurafolioDataError &) {
        if (fallback.isEmpty())
            throw;
        text = _tryReadFromDisk(assetPath);
        if (!text.isNull())
            return text;
        text = _loadAndDecodeTextFromAssets(fallback);
    }
    _writeToDisk(assetPath, text);
    return text;
}

QString GzipJsonAssetService::_loadAndDecodeTextFromAssets(const QString &assetPath) {
    QByteArray bytes = AssetBundle::read(assetPath);
    ++m_decodes;
    if (assetPath.endsWith(QStringLiteral(".gz")))
        bytes = gunzipBytes(bytes);
    const auto text = decodeUtf8(bytes);
    if (!text)
        throw SurafolioDataError(QStringLiteral("Invalid UTF-8 in ") + assetPath);
    return *text;
}

QString GzipJsonAssetService::_tryReadFromDisk(const QString &assetPath) {
    const QString file = _diskCacheFileFor(assetPath);
    if (file.isEmpty() || !QFile::exists(file))
        return QString();
    const QByteArray bytes = CachedCopy::read(file, CachedCopy::assetDigest(assetPath));
    if (bytes.isEmpty())
        return QString();
    const auto text = decodeUtf8(bytes);
    if (!text || text->isEmpty())
        return QString();
    return *text;
}

void GzipJsonAssetService::_writeToDisk(const QString &assetPath, const QString &text) {
    const QString file = _diskCacheFileFor(assetPath);
    if (file.isEmpty())
        return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Written to a temporary file and renamed, so a torn copy never exists.
    QString error;
    if (!CachedCopy::write(file, text.toUtf8(), CachedCopy::assetDigest(assetPath), &error))
        qCDebug(lcGzipJson) << "disk copy not kept:" << error;
}

QString GzipJsonAssetService::_diskCacheFileFor(const QString &assetPath) {
    const QString dir = _diskCacheDir();
    if (dir.isEmpty())
        return QString();
    return dir + QLatin1Char('/') + _safeFileName(assetPath) + QStringLiteral(".json");
}

QString GzipJsonAssetService::_safeFileName(const QString &assetPath) {
    return QString::fromLatin1(assetPath.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QString GzipJsonAssetService::_diskCacheDir() {
    const QString docs = documentsDirectory();
    if (docs.isEmpty())
        return QString();
    const QString root = docs + QLatin1Char('/') + m_config.cacheRootName;
    if (!m_cleanupDone.exchange(true)) {
        // The cache once lived among the user's documents; it goes, off this thread.
        if (m_config.documentsDirectory.isEmpty() && !SurafolioPaths::documentsDirectory().isEmpty())
            (void)QtConcurrent::run(
                [legacy = SurafolioPaths::documentsDirectory() + QLatin1Char('/') + m_config.cacheRootName] {
                    QDir dir(legacy);
                    if (dir.exists())
                        dir.removeRecursively();
                });
        // Folders of other data versions go; plain files in the root stay.
        QDir rootDir(root);
        if (rootDir.exists()) {
            const QStringList entries = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString &entry : entries) {
                const QString path =
                    QString(rootDir.filePath(entry)).replace(QLatin1Char('\\'), QLatin1Char('/'));
                if (path.section(QLatin1Char('/'), -1) == m_config.dataVersion)
                    continue;
                if (!QDir(path).removeRecursively())
                    break;
            }
        }
    }
    return root + QLatin1Char('/') + m_config.dataVersion;
}
