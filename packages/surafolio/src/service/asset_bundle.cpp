#include "service/asset_bundle.h"
#include "service/cache_budgets.h"
#include "service/surafolio_error.h"

#include "gunzip.h"
#include "service/work_pool.h"

#include "whole_file_writer.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <zlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcAssetBundle, "SurafolioPaths")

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
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString SurafolioPaths::legacyDocumentsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

namespace {
bool isInsideRoot(const QString &root, const QString &relative) {
    const QString clean = QDir::cleanPath(relative);
    return !root.isEmpty() && !clean.isEmpty() && clean != QLatin1String(".") &&
           clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../")) &&
           !QDir::isAbsolutePath(clean);
}

// Removes the folders of `relative` under `root` that are now empty,
// deepest first; never `root` itself (QDir::rmpath would go on above it).
void removeEmptied(const QString &root, const QString &relative) {
    QString folder = QDir::cleanPath(relative);
    while (isInsideRoot(root, folder) && QDir(root).rmdir(folder)) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            break;
        folder.truncate(slash);
    }
}

bool samePlace(const QString &a, const QString &b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}
} // namespace

bool SurafolioPaths::moveLegacyFile(const QString &fromRoot, const QString &toRoot, const QString &relative) {
    if (!isInsideRoot(fromRoot, relative) || toRoot.isEmpty() || samePlace(fromRoot, toRoot))
        return false;
    const QString from = QDir(fromRoot).filePath(relative);
    const QString to = QDir(toRoot).filePath(relative);
    const QFileInfo info(from);
    // A link may lead anywhere.
    if (info.isSymLink() || !info.isFile())
        return false;
    QString why;
    if (QFileInfo::exists(to)) {
        // The file at the new place is the one in use. The old one goes only
        // when it is the same; another of that name stays where it is.
        if (!WholeFileWriter::sameContent(from, to) || !QFile::remove(from)) {
            qCInfo(lcAssetBundle) << "kept" << from << "beside a different" << to;
            return false;
        }
    } else if (!WholeFileWriter::move(from, to, &why)) {
        qCWarning(lcAssetBundle) << "could not move" << from << ":" << why;
        return false;
    }
    removeEmptied(fromRoot, QFileInfo(relative).path());
    return true;
}

bool SurafolioPaths::moveLegacyFolder(const QString &fromRoot, const QString &toRoot,
                                      const QString &relative) {
    if (!isInsideRoot(fromRoot, relative) || toRoot.isEmpty() || samePlace(fromRoot, toRoot))
        return false;
    const QString from = QDir(fromRoot).filePath(relative);
    const QFileInfo info(from);
    if (info.isSymLink() || !info.isDir())
        return false;
    // Whole, where nothing is at the new place yet and both share a file system.
    const QString to = QDir(toRoot).filePath(relative);
    if (!QFileInfo(to).exists() && !QFileInfo(to).isSymLink() &&
        QDir().mkpath(QFileInfo(to).absolutePath())) {
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                                std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
        if (!ec) {
            removeEmptied(fromRoot, QFileInfo(relative).path());
            return true;
        }
    }
    // Else file by file, each kept where it cannot go.
    bool moved = false;
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    for (const QString &file : std::as_const(files))
        moved = moveLegacyFile(fromRoot, toRoot, QDir(fromRoot).relativeFilePath(file)) || moved;
    return moved;
}

int SurafolioPaths::removeOwnFiles(const QString &folder,
                                   const std::function<bool(const QString &relative)> &isOurs) {
    const QFileInfo root(folder);
    if (folder.isEmpty() || root.isSymLink() || !root.isDir())
        return -1;
    const QDir dir(folder);
    QStringList files, folders;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = dir.relativeFilePath(path);
        if (info.isDir() && !info.isSymLink())
            folders << relative;
        else if (info.isFile() && !info.isSymLink() && isOurs(relative))
            files << path;
    }
    int removed = 0;
    for (const QString &file : std::as_const(files))
        removed += QFile::remove(file) ? 1 : 0;
    // Deepest first: a folder is empty once its own folders went.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    for (const QString &f : std::as_const(folders))
        dir.rmdir(f); // only when empty
    QDir().rmdir(folder);
    return removed;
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

QByteArray CachedCopy::digestOf(const QByteArray &packaged) {
    return QCryptographicHash::hash(packaged, QCryptographicHash::Sha256).toHex();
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
    return WholeFileWriter::write(file, bytes, error) &&
           WholeFileWriter::write(digestFileOf(file), assetDigest + '\n' + copyCheck(bytes) + '\n', error);
}

void CachedCopy::remove(const QString &file) {
    QFile::remove(digestFileOf(file));
    QFile::remove(file);
}

QByteArray gunzipBytes(const QByteArray &compressed, qsizetype maxOutput) {
    QString error;
    std::optional<QByteArray> out = Gunzip::inflate(compressed, maxOutput, &error);
    if (!out)
        throw SurafolioDataError(error);
    return *std::move(out);
}

namespace {
std::atomic_int heapReleases{0};
} // namespace

void releaseFreedHeapLater() {
#ifdef __GLIBC__
    (void)QtConcurrent::run(surafolio::workPool(), [] {
        malloc_trim(0);
        ++heapReleases;
    });
#endif
}

int freedHeapReleases() {
    return heapReleases.load();
}

void useCompactHeap() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
    // Fixed, so glibc does not raise it after each large free (up to 32 MB),
    // which put every page image back into the heaps for good.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void releaseFreedHeapWhenIdle() {
#ifdef __GLIBC__
    // Caches let go of memory on workers too (glyph images are drawn
    // there): the timer lives on the application's thread, and a worker's
    // call is handed over once until it has been taken.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        static std::atomic_bool handedOver{false};
        if (!handedOver.exchange(true))
            QMetaObject::invokeMethod(
                app,
                [] {
                    handedOver = false;
                    releaseFreedHeapWhenIdle();
                },
                Qt::QueuedConnection);
        return;
    }
    static QTimer *const timer = [app] {
        auto *t = new QTimer(app);
        t->setSingleShot(true);
        t->setInterval(surafolio::CacheBudgets::kHeapReleaseIdleMs);
        QObject::connect(t, &QTimer::timeout, [] { releaseFreedHeapLater(); });
        return t;
    }();
    timer->start();
#endif
}
