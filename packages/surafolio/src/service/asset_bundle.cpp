#include "service/asset_bundle.h"
#include "service/surafolio_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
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

QByteArray gunzipBytes(const QByteArray &compressed) {
    z_stream zs{};
    // 32 + MAX_WBITS: accept gzip and zlib headers alike.
    if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK)
        throw SurafolioDataError(QStringLiteral("gzip: cannot start inflater"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    zs.avail_in = uInt(compressed.size());
    QByteArray out;
    out.resize(qMax<qsizetype>(compressed.size() * 4, 4096));
    int ret = Z_OK;
    while (true) {
        if (qsizetype(zs.total_out) >= out.size())
            out.resize(out.size() * 2);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + zs.total_out);
        zs.avail_out = uInt(out.size() - qsizetype(zs.total_out));
        ret = inflate(&zs, Z_NO_FLUSH);
        if (ret == Z_STREAM_END) {
            // Concatenated gzip members continue as one stream.
            if (zs.avail_in > 0 && inflateReset(&zs) == Z_OK)
                continue;
            break;
        }
        if (ret != Z_OK) {
            const QString msg = zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("code %1").arg(ret);
            inflateEnd(&zs);
            throw SurafolioDataError(QStringLiteral("gzip: damaged stream (") + msg + QLatin1Char(')'));
        }
        if (zs.avail_in == 0 && zs.avail_out > 0) {
            inflateEnd(&zs);
            throw SurafolioDataError(QStringLiteral("gzip: truncated stream"));
        }
    }
    out.resize(qsizetype(zs.total_out));
    inflateEnd(&zs);
    return out;
}

void releaseFreedHeapLater() {
#ifdef __GLIBC__
    (void)QtConcurrent::run([] { malloc_trim(0); });
#endif
}
