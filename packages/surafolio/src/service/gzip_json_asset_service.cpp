#include "service/gzip_json_asset_service.h"

#include "service/asset_bundle.h"
#include "service/surafolio_error.h"
#include "service/thread_priority.h"
#include "service/work_pool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QPromise>
#include <QRegularExpression>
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

bool isGzipAsset(const QString &assetPath) {
    return assetPath.endsWith(QStringLiteral(".gz"));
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

// The transformations below run on the worker that loaded the bytes instead
// of as continuations of a future another thread finishes: the Qt release
// this builds against can run such a continuation twice and crash.
template <typename T, typename Make>
QFuture<T> GzipJsonAssetService::_loadAs(const QString &assetPath, const QString &fallbackPlainAssetPath,
                                         Make make) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    _whenUtf8(assetPath, fallbackPlainAssetPath,
              [promise, make = std::move(make)](const QByteArray &bytes, std::exception_ptr failure) {
                  try {
                      if (failure)
                          std::rethrow_exception(failure);
                      promise->addResult(make(bytes));
                  } catch (...) {
                      promise->setException(std::current_exception());
                  }
                  promise->finish();
              });
    return future;
}

QFuture<QString> GzipJsonAssetService::loadText(const QString &assetPath,
                                                const QString &fallbackPlainAssetPath) {
    const auto decode = [assetPath](const QByteArray &bytes) {
        const auto text = decodeUtf8(bytes);
        if (!text)
            throw SurafolioDataError(QStringLiteral("Invalid UTF-8 in ") + assetPath);
        return *text;
    };
    // A text at hand is handed over at once, as it was asked for.
    if (const auto plain = _keptPlain(assetPath))
        return QtFuture::makeReadyFuture(decode(*plain));
    return _loadAs<QString>(assetPath, fallbackPlainAssetPath, decode);
}

QByteArray GzipJsonAssetService::plainOf(const Kept &kept) {
    return kept.gzipped ? gunzipBytes(kept.bytes) : kept.bytes;
}

std::optional<QByteArray> GzipJsonAssetService::_keptPlain(const QString &assetPath) {
    QMutexLocker lock(&m_mutex);
    const auto it = _cache.constFind(assetPath + QStringLiteral("::text"));
    if (it == _cache.constEnd() || it.value().gzipped)
        return std::nullopt;
    return it.value().bytes;
}

QFuture<QByteArray> GzipJsonAssetService::loadUtf8(const QString &assetPath,
                                                   const QString &fallbackPlainAssetPath) {
    if (const auto plain = _keptPlain(assetPath))
        return QtFuture::makeReadyFuture(*plain);
    // Every caller gets a future of its own; all of them wait for the one load.
    return _loadAs<QByteArray>(assetPath, fallbackPlainAssetPath,
                               [](const QByteArray &bytes) { return bytes; });
}

void GzipJsonAssetService::_whenUtf8(const QString &assetPath, const QString &fallbackPlainAssetPath,
                                     TextWaiter waiter) {
    const QString key = assetPath + QStringLiteral("::text");
    QThreadPool *pool = m_config.pool ? m_config.pool : surafolio::workPool();
    QMutexLocker lock(&m_mutex);
    m_loads.removeIf([](const QFuture<void> &f) { return f.isFinished(); });
    if (auto it = _cache.constFind(key); it != _cache.constEnd()) {
        // Kept compressed: inflating megabytes is a worker's job, not the
        // caller's (often the UI thread while the splash plays).
        m_loads.append(QtConcurrent::run(pool, [kept = it.value(), waiter = std::move(waiter)] {
            surafolio::lowerThisThread();
            QByteArray plain;
            std::exception_ptr failure;
            try {
                plain = plainOf(kept);
            } catch (...) {
                failure = std::current_exception();
            }
            waiter(plain, failure);
        }));
        return;
    }
    const bool running = _inflightText.contains(key);
    _inflightText[key].append(std::move(waiter));
    if (running)
        return;
    m_loads.append(QtConcurrent::run(pool, [this, key, assetPath, fallbackPlainAssetPath] {
        surafolio::lowerThisThread();
        Loaded loaded;
        std::exception_ptr failure;
        try {
            loaded = _loadTextInternal(assetPath, fallbackPlainAssetPath);
        } catch (...) {
            failure = std::current_exception();
        }

        QList<TextWaiter> waiters;
        {
            QMutexLocker lock(&m_mutex);
            waiters = _inflightText.take(key);
            // Kept as packaged (compressed), not compressed again: a later
            // call inflates it. After a failure nothing is remembered.
            if (!failure)
                _cache.insert(key, std::move(loaded.kept));
        }
        for (const TextWaiter &w : waiters)
            w(loaded.plain, failure);
    }));
}

QJsonValue GzipJsonAssetService::parseJson(const QString &text) {
    return parseJson(text.toUtf8());
}

QJsonValue GzipJsonAssetService::parseJson(const QByteArray &utf8) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        throw SurafolioDataError(QStringLiteral("JSON: ") + error.errorString() +
                                 QStringLiteral(" at offset %1").arg(error.offset));
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue();
}

QJsonValue GzipJsonAssetService::_parseOrReload(const QByteArray &bytes, const QString &assetPath) {
    try {
        return parseJson(bytes);
    } catch (const SurafolioDataError &) {
        // Maybe a damaged disk copy: decode the asset once more; a second
        // failure is the caller's.
        return parseJson(_reloadFromAssets(assetPath));
    }
}

QFuture<QJsonValue> GzipJsonAssetService::loadJsonDynamic(const QString &assetPath) {
    // Parsed straight from the inflated UTF-8 bytes: no text is made on the way.
    return _loadAs<QJsonValue>(assetPath, QString(), [this, assetPath](const QByteArray &bytes) {
        return _parseOrReload(bytes, assetPath);
    });
}

QJsonValue GzipJsonAssetService::reloadJsonFromAssets(const QString &assetPath) {
    return parseJson(_reloadFromAssets(assetPath));
}

QByteArray GzipJsonAssetService::reloadUtf8FromAssets(const QString &assetPath) {
    return _reloadFromAssets(assetPath);
}

QByteArray GzipJsonAssetService::_reloadFromAssets(const QString &assetPath) {
    const QString key = assetPath + QStringLiteral("::text");
    {
        QMutexLocker lock(&m_mutex);
        _cache.remove(key);
    }
    const QString file = _diskCacheFileFor(assetPath);
    if (!file.isEmpty())
        CachedCopy::remove(file);
    Loaded loaded = _loadAndDecodeTextFromAssets(assetPath);
    _writeToDisk(assetPath, loaded.plain);
    QMutexLocker lock(&m_mutex);
    _cache.insert(key, std::move(loaded.kept));
    return loaded.plain;
}

QFuture<QJsonObject> GzipJsonAssetService::loadJsonMap(const QString &assetPath) {
    return _loadAs<QJsonObject>(assetPath, QString(), [this, assetPath](const QByteArray &bytes) {
        const QJsonValue value = _parseOrReload(bytes, assetPath);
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

GzipJsonAssetService::Loaded GzipJsonAssetService::_loadTextInternal(const QString &assetPath,
                                                                     const QString &fallback) {
    QByteArray plain = _tryReadFromDisk(assetPath);
    if (!plain.isNull())
        return {plain, _keptFor(assetPath, plain)};
    Loaded loaded;
    try {
        loaded = _loadAndDecodeTextFromAssets(assetPath);
    } catch (const SurafolioDataError &) {
        if (fallback.isEmpty())
            throw;
        plain = _tryReadFromDisk(assetPath);
        if (!plain.isNull())
            return {plain, Kept{plain, false}};
        loaded = _loadAndDecodeTextFromAssets(fallback);
    }
    _writeToDisk(assetPath, loaded.plain);
    return loaded;
}

GzipJsonAssetService::Kept GzipJsonAssetService::_keptFor(const QString &assetPath, const QByteArray &plain) {
    // The packaged bytes are a few times smaller than the text they hold.
    if (isGzipAsset(assetPath) && !AssetBundle::resolve(assetPath).isEmpty()) {
        try {
            return {AssetBundle::read(assetPath), true};
        } catch (const SurafolioDataError &) {
        }
    }
    return {plain, false};
}

GzipJsonAssetService::Loaded GzipJsonAssetService::_loadAndDecodeTextFromAssets(const QString &assetPath) {
    QByteArray bytes = AssetBundle::read(assetPath);
    ++m_decodes;
    Loaded loaded;
    if (isGzipAsset(assetPath)) {
        loaded.plain = gunzipBytes(bytes);
        loaded.kept = {std::move(bytes), true};
    } else {
        loaded.plain = bytes;
        loaded.kept = {std::move(bytes), false};
    }
    if (!QByteArrayView(loaded.plain).isValidUtf8())
        throw SurafolioDataError(QStringLiteral("Invalid UTF-8 in ") + assetPath);
    return loaded;
}

QByteArray GzipJsonAssetService::_tryReadFromDisk(const QString &assetPath) {
    const QString file = _diskCacheFileFor(assetPath);
    if (file.isEmpty() || !QFile::exists(file))
        return QByteArray();
    // The copy's digest was taken from valid UTF-8: bytes that pass it are that text.
    const QByteArray bytes = CachedCopy::read(file, CachedCopy::assetDigest(assetPath));
    if (bytes.isEmpty())
        return QByteArray();
    return bytes;
}

void GzipJsonAssetService::_writeToDisk(const QString &assetPath, const QByteArray &plain) {
    const QString file = _diskCacheFileFor(assetPath);
    if (file.isEmpty())
        return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Written to a temporary file and renamed, so a torn copy never exists.
    QString error;
    if (!CachedCopy::write(file, plain, CachedCopy::assetDigest(assetPath), &error))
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

namespace {
// "<data version>/<name>.json" (or its ".sha256"), the name an asset path of
// the package in the URL-safe Base64 the cache writes.
bool isOwnCopy(const QString &relative) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[^/]+/([A-Za-z0-9_-]+={0,2})\.json(\.sha256)?$)"));
    const QRegularExpressionMatch m = pattern.match(relative);
    if (!m.hasMatch())
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(
        m.captured(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.startsWith("packages/surafolio/");
}
} // namespace

QString GzipJsonAssetService::_diskCacheDir() {
    const QString docs = documentsDirectory();
    if (docs.isEmpty())
        return QString();
    const QString root = docs + QLatin1Char('/') + m_config.cacheRootName;
    if (!m_cleanupDone.exchange(true)) {
        // The cache once lived among the user's documents: its own files go,
        // off this thread, and the folder when nothing else is in it.
        const QString legacyDocs =
            !m_config.legacyDocumentsDirectory.isEmpty() ? m_config.legacyDocumentsDirectory
            : m_config.documentsDirectory.isEmpty()      ? SurafolioPaths::legacyDocumentsDirectory()
                                                         : QString();
        if (!legacyDocs.isEmpty())
            (void)QtConcurrent::run(
                surafolio::workPool(), [legacy = legacyDocs + QLatin1Char('/') + m_config.cacheRootName] {
                    const int removed = SurafolioPaths::removeOwnFiles(legacy, isOwnCopy);
                    if (removed < 0)
                        return;
                    if (!QFileInfo::exists(legacy))
                        qCInfo(lcGzipJson).noquote() << "removed the legacy documents data cache" << legacy;
                    else
                        qCInfo(lcGzipJson).noquote() << "removed" << removed << "cached data files from"
                                                     << legacy << "and kept the other files there";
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
