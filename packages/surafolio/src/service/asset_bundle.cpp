#include "service/asset_bundle.h"
#include "service/cache_budgets.h"
#include "service/surafolio_error.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSaveFile>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <zlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
QMutex rootsMutex;
QStringList customRoots;
} // namespace

QString surafolioErrorMessage(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SurafolioDataError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QStringList AssetBundle::roots() {
    QMutexLocker lock(&rootsMutex);
    if (!customRoots.isEmpty())
        return customRoots;
    QStringList roots;
    if (QCoreApplication::instance())
        roots << QCoreApplication::applicationDirPath();
#ifdef NURAVO_SURAFOLIO_SOURCE_ROOT
    roots << QStringLiteral(NURAVO_SURAFOLIO_SOURCE_ROOT);
#endif
    return roots;
}

void AssetBundle::setRoots(const QStringList &roots) {
    QMutexLocker lock(&rootsMutex);
    customRoots = roots;
}

QString AssetBundle::resolve(const QString &assetPath) {
    for (const QString &root : roots()) {
        const QString file = root + QLatin1Char('/') + assetPath;
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

QByteArray AssetBundle::read(const QString &assetPath) {
    const QString file = resolve(assetPath);
    if (file.isEmpty())
        throw SurafolioDataError(QStringLiteral("Asset not found: ") + assetPath);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw SurafolioDataError(QStringLiteral("Cannot read asset ") + assetPath + QStringLiteral(": ") +
                                 f.errorString());
    return f.readAll();
}

QString SurafolioPaths::documentsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString SurafolioPaths::cacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

namespace {
// The copy's own check against a torn or damaged file: a CRC over its
// bytes, read at every start (a SHA-256 of the 7 MB word file cost more
// than inflating it again).
QByteArray copyCheck(const QByteArray &bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (qsizetype at = 0; at < bytes.size();) {
        const uInt n = uInt(std::min<qsizetype>(bytes.size() - at, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes.constData() + at), n);
        at += n;
    }
    return QByteArrayLiteral("crc32:") + QByteArray::number(qulonglong(crc), 16) + ':' +
           QByteArray::number(bytes.size());
}
QString digestFileOf(const QString &file) {
    return file + QStringLiteral(".sha256");
}
} // namespace

QByteArray CachedCopy::assetDigest(const QString &assetPath) {
    const QString file = AssetBundle::resolve(assetPath);
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

QByteArray CachedCopy::read(const QString &file, const QByteArray &assetDigest) {
    QFile digests(digestFileOf(file));
    if (!digests.open(QIODevice::ReadOnly))
        return QByteArray();
    const QList<QByteArray> lines = digests.read(256).split('\n');
    // Without the packaged asset (not shipped beside this build) only the
    // copy's own digest can be checked.
    if (lines.size() < 2 || (!assetDigest.isEmpty() && lines.at(0) != assetDigest))
        return QByteArray();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = f.readAll();
    if (copyCheck(bytes) != lines.at(1))
        return QByteArray();
    return bytes;
}

bool CachedCopy::write(const QString &file, const QByteArray &bytes, const QByteArray &assetDigest,
                       QString *error) {
    // The digests go last: until they are in place the copy is not trusted.
    QFile::remove(digestFileOf(file));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    QSaveFile sums(digestFileOf(file));
    if (!sums.open(QIODevice::WriteOnly) || sums.write(assetDigest + '\n' + copyCheck(bytes) + '\n') < 0 ||
        !sums.commit()) {
        if (error)
            *error = sums.errorString();
        return false;
    }
    return true;
}

void CachedCopy::remove(const QString &file) {
    QFile::remove(digestFileOf(file));
    QFile::remove(file);
}

QByteArray gunzipBytes(const QByteArray &compressed, qsizetype maxOutput) {
    z_stream zs{};
    // 32 + MAX_WBITS: accept gzip and zlib headers alike.
    if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK)
        throw SurafolioDataError(QStringLiteral("gzip: cannot start inflater"));
    auto failWith = [&zs](const QString &what) {
        inflateEnd(&zs);
        throw SurafolioDataError(QStringLiteral("gzip: ") + what);
    };
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    zs.avail_in = uInt(compressed.size());
    QByteArray out;
    // A gzip stream ends with its inflated size (modulo 2^32): sized right
    // at once, the output is neither copied as it grows nor left oversized.
    qsizetype expected = compressed.size() * 4;
    if (compressed.size() >= 18 && uchar(compressed[0]) == 0x1f && uchar(compressed[1]) == 0x8b) {
        const auto *tail = reinterpret_cast<const uchar *>(compressed.constData() + compressed.size() - 4);
        expected = qsizetype(quint32(tail[0]) | quint32(tail[1]) << 8 | quint32(tail[2]) << 16 |
                             quint32(tail[3]) << 24) +
                   1;
    }
    out.resize(qBound<qsizetype>(4096, expected, maxOutput + 1));
    // Counted here, not from total_out: that restarts with each member of a
    // multi-member stream.
    qsizetype produced = 0;
    while (true) {
        if (produced >= out.size()) {
            // One byte beyond the cap tells a stream that ends exactly there
            // from one that goes on.
            if (out.size() > maxOutput)
                failWith(QStringLiteral("output larger than %1 bytes").arg(maxOutput));
            out.resize(std::min(out.size() * 2, maxOutput + 1));
        }
        const qsizetype room = std::min<qsizetype>(out.size() - produced, 1 << 30);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(room);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        produced += room - qsizetype(zs.avail_out);
        if (ret == Z_STREAM_END) {
            // Concatenated gzip members continue as one stream.
            if (zs.avail_in > 0 && inflateReset(&zs) == Z_OK)
                continue;
            break;
        }
        if (ret != Z_OK)
            failWith(QStringLiteral("damaged stream (") +
                     (zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("code %1").arg(ret)) +
                     QLatin1Char(')'));
        if (zs.avail_in == 0 && zs.avail_out > 0)
            failWith(QStringLiteral("truncated stream"));
    }
    if (produced > maxOutput)
        failWith(QStringLiteral("output larger than %1 bytes").arg(maxOutput));
    out.resize(produced);
    inflateEnd(&zs);
    return out;
}

void releaseFreedHeapLater() {
#ifdef __GLIBC__
    (void)QtConcurrent::run([] { malloc_trim(0); });
#endif
}

void releaseFreedHeapWhenIdle() {
#ifdef __GLIBC__
    static QTimer *const timer = [] {
        auto *t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        t->setInterval(surafolio::CacheBudgets::kHeapReleaseIdleMs);
        QObject::connect(t, &QTimer::timeout, [] { releaseFreedHeapLater(); });
        return t;
    }();
    timer->start();
#endif
}
