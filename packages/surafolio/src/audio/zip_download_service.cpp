/*
 * Fetches a zip archive from a list of mirrors, one after another, and unpacks it as a replacement
 * for a folder. downloadAndExtract() streams each reply to zipFile, with signal handlers that
 * check the headers, count the bytes and note failures in flags; after the co_await those flags
 * decide between the next mirror and extract(). extract() unpacks into a temporary folder beside
 * the target and swaps it in with replaceFolder() only when the entries have been handled, so a
 * failure before that leaves the target as it was. The failures of the mirrors are merged into one
 * reason, which is thrown after the last one.
 */
#include "audio/zip_download_service.h"

#include "audio/recitation_download.h"
#include "core/utils/download_failure.h"
#include "network_access.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

Q_LOGGING_CATEGORY(lcZip, "ZipDownloadService")

namespace {

void log(const QString &logName, const QString &line) {
    qCDebug(lcZip).noquote() << "[" + logName + "]"
                             << QDateTime::currentDateTime().toString(Qt::ISODateWithMs) << line;
}

// For example, attributes 0xA1FF0000 give the mode 0120777, whose type bits 0120000 mean a
// symbolic link.
bool isSymlink(const QuaZipFileInfo64 &info) {
    // Unix mode bits live in the high half of the external attributes.
    return ((info.externalAttr >> 16) & 0170000) == 0120000;
}

// Writes out what the file still buffers and closes it; false when any of
// it could not be written.
bool closeChecked(QFile &file) {
    // The result is kept because close() may change the error state; the file is closed either
    // way.
    const bool flushed = file.flush();
    file.close();
    return flushed && file.error() == QFileDevice::NoError;
}

// Moves the freshly unpacked folder into place, replacing what was there.
void replaceFolder(const QString &fresh, const QString &target) {
    const QFileInfo t(target);
    // A dot-named sibling of the target, so the rename stays within one folder: /data/7 goes to
    // /data/.7.old- followed by 32 hex digits.
    const QString old = t.absolutePath() + QStringLiteral("/.") + t.fileName() + QStringLiteral(".old-") +
                        QUuid::createUuid().toString(QUuid::Id128);
    const bool hadTarget = t.exists();
    // The old folder must leave first, as a rename onto a name in use fails.
    if (hadTarget && !QDir().rename(target, old))
        throw DownloadError(DownloadFailure::cannotSave, "cannot move the old folder aside");
    if (!QDir().rename(fresh, target)) {
        // Puts the old folder back, so a failed swap does not lose it.
        if (hadTarget)
            QDir().rename(old, target);
        throw DownloadError(DownloadFailure::cannotSave, "cannot move the unpacked folder into place");
    }
    // Deleted last: until the new folder is in place, the old one may still have to go back.
    if (hadTarget)
        QDir(old).removeRecursively();
}

} // namespace

// Accepts only relative names without a .. part, with backslashes read as slashes. So a/b.mp3 and
// ..a/b pass, while /a, \a, C:a and a/../b are refused.
bool ZipDownloadService::isSafeEntryName(const QString &name) {
    const QString n = QString(name).replace('\\', '/');
    if (n.startsWith('/'))
        return false;
    if (n.size() >= 2 && n.at(1) == ':' && n.at(0).isLetter() && n.at(0).unicode() < 128)
        return false;
    for (const QString &part : n.split('/'))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// Throws DownloadError with a reason for storage and size failures, and std::runtime_error for an
// archive that is unreadable, empty or has too many entries. Files already in targetDir do not
// survive a success, since the folder is replaced as a whole.
void ZipDownloadService::extract(const QString &zipFile, const QString &targetDir, const QString &logName,
                                 const Limits &limits) {
    QuaZip zip(zipFile);
    if (!zip.open(QuaZip::mdUnzip))
        throw std::runtime_error("Failed to extract ZIP file: not a zip archive");
    const int count = zip.getEntriesCount();
    if (count <= 0)
        throw std::runtime_error("Failed to extract ZIP file: Archive is empty");
    if (count > limits.maxEntries)
        throw std::runtime_error("Failed to extract ZIP file: too many entries");

    const QFileInfo target(targetDir);
    QDir().mkpath(target.absolutePath());
    // Made beside the target so that the final rename needs no copy across file systems. Its
    // destructor removes the unpacked files when an exception leaves this function.
    QTemporaryDir fresh(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".unpack-XXXXXX"));
    if (!fresh.isValid())
        throw DownloadError(DownloadFailure::cannotSave, "Failed to extract ZIP file: no temporary folder");
    const QString base = QDir::cleanPath(fresh.path());

    // Summed over all entries, so the limit holds for the archive as a whole.
    qint64 unpacked = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            throw std::runtime_error("Failed to extract ZIP file: unreadable entry");
        const QString stored = info.name;
        // Folders come from the mkpath() below, made for the files in them.
        if (stored.endsWith('/') || stored.endsWith('\\'))
            continue; // folder entry
        if (!isSafeEntryName(stored)) {
            log(logName, QStringLiteral("Rejected unsafe ZIP entry: ") + stored);
            continue;
        }
        if (isSymlink(info)) {
            log(logName, QStringLiteral("Rejected symbolic link ZIP entry: ") + stored);
            continue;
        }
        const QString out = QDir::cleanPath(base + '/' + QString(stored).replace('\\', '/'));
        // The slash in the comparison matters: without it a sibling whose name merely begins with
        // the base name would also match the prefix.
        if (out != base && !out.startsWith(base + '/')) {
            log(logName, QStringLiteral("Rejected out-of-bounds ZIP entry: ") + stored);
            continue;
        }
        QDir().mkpath(QFileInfo(out).absolutePath());
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly))
            throw std::runtime_error("Failed to extract ZIP file: cannot read " + stored.toStdString());
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw DownloadError(DownloadFailure::cannotSave,
                                "Failed to extract ZIP file: cannot write " + stored.toStdString());
        char buffer[64 * 1024];
        for (;;) {
            const qint64 n = entry.read(buffer, sizeof buffer);
            if (n < 0)
                throw std::runtime_error("Failed to extract ZIP file: damaged entry " + stored.toStdString());
            if (n == 0)
                break;
            // Counted as written, not as the header claims.
            unpacked += n;
            if (unpacked > limits.maxUnpackedBytes)
                throw DownloadError(DownloadFailure::tooLarge,
                                    "Failed to extract ZIP file: unpacked size over the limit");
            if (file.write(buffer, n) != n)
                throw DownloadError(DownloadFailure::cannotSave,
                                    "Failed to extract ZIP file: write failed: " +
                                        file.errorString().toStdString());
        }
        // The last piece may still sit in the file's buffer; a full disk
        // shows only when it is written out.
        if (!closeChecked(file))
            throw DownloadError(DownloadFailure::cannotSave, "Failed to extract ZIP file: write failed: " +
                                                                 file.errorString().toStdString());
        entry.close();
        // The entry's checksum is compared when it is closed after a full read, so damage can show
        // up only here.
        if (entry.getZipError() != 0)
            throw std::runtime_error("Failed to extract ZIP file: damaged entry " + stored.toStdString());
    }
    zip.close();
    replaceFolder(fresh.path(), targetDir);
    // Only after the swap: if replaceFolder() throws, the temporary folder must still be removed.
    fresh.setAutoRemove(false);
}

namespace {
// Not from inside the reply's own signal, and never once it has finished:
// aborting a finished reply emits finished() again, which would resume the
// waiting download a second time.
void abortLater(QNetworkReply *r) {
    // With r as context the timer is dropped if the reply is deleted first.
    QTimer::singleShot(0, r, [r] {
        if (!r->isFinished())
            r->abort();
    });
}
} // namespace

// Tries the urls in order and returns at the first archive that unpacks; the archive then stays at
// zipFile. The parameters are taken by value because the coroutine can outlive the call that
// started it, and the caller's arguments with it.
QCoro::Task<void> ZipDownloadService::downloadAndExtract(QStringList urls, QString targetDir, QString zipFile,
                                                         qint64 minBytes,
                                                         std::function<void(double)> onProgress,
                                                         QString logName, Limits limits) {
    if (urls.isEmpty())
        throw std::invalid_argument("urls must not be empty");
    QDir().mkpath(targetDir);
    // co_await on a reply resumes inside its finished signal (or inside the
    // abort() that emitted it); deleting the manager there would delete that
    // reply under it, so the manager goes once that call has returned.
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> nam(NetworkAccess::create());
    // What the user hears when no mirror delivers: the reason that says most.
    DownloadFailure why = DownloadFailure::noSource;
    for (const QString &url : std::as_const(urls)) {
        log(logName, QStringLiteral("Attempting to download from: ") + url);
        const QUrl target(url);
        if (!AudioNetwork::isAllowedUrl(target)) {
            log(logName, QStringLiteral("Download error with URL, trying next: https required"));
            continue;
        }
        QNetworkRequest req = AudioNetwork::request(target, 120000);
        req.setRawHeader("Accept", "*/*");
        std::unique_ptr<QNetworkReply, DeleteLater> reply(nam->get(req));
        QFile out(zipFile);
        QDir().mkpath(QFileInfo(zipFile).absolutePath());
        bool opened = false, rejected = false, tooLarge = false, writeFailed = false;
        DownloadFailure rejectedAs = DownloadFailure::notOnServer;
        // A length of 0 means the server gave none: the early size checks and the progress calls
        // are then skipped, and the limit rests on received.
        qint64 received = 0, length = 0;
        QNetworkReply *r = reply.get();
        // Receiver of the handlers below: they use this pass's locals, so they
        // are cut off before those go, while the reply may still be around.
        const QObject handlers;
        QObject::connect(r, &QNetworkReply::metaDataChanged, &handlers, [&, r] {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status < 400)
                return; // a redirect on its way
            const QString type = r->header(QNetworkRequest::ContentTypeHeader).toString();
            length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            // The first check that matches gives the reason; for a mirror sending an HTML page
            // with status 200 that is damaged.
            if (status != 200) {
                log(logName, QStringLiteral("Failed to connect to %1: %2").arg(url).arg(status));
                rejected = true;
                rejectedAs = DownloadFailure::notOnServer;
            } else if (type.startsWith(QLatin1String("text/")) || type.contains(QLatin1String("html"))) {
                log(logName, QStringLiteral("Rejected %1 due to suspicious content-type: %2").arg(url, type));
                rejected = true;
                rejectedAs = DownloadFailure::damaged;
            } else if (length > 0 && length < minBytes) {
                log(logName,
                    QStringLiteral("Rejected %1 due to too small content-length: %2").arg(url).arg(length));
                rejected = true;
                rejectedAs = DownloadFailure::damaged;
            } else if (length > limits.maxArchiveBytes) {
                log(logName, QStringLiteral("Rejected %1: archive larger than allowed (%2 bytes)")
                                 .arg(url)
                                 .arg(length));
                rejected = true;
                rejectedAs = DownloadFailure::tooLarge;
            }
            if (rejected)
                abortLater(r);
        });
        QObject::connect(r, &QNetworkReply::readyRead, &handlers, [&, r] {
            // The abort comes later from the event loop, so more data may arrive in between.
            if (rejected || tooLarge || writeFailed)
                return;
            if (!opened) {
                // Opened on the first data, which also drops what an earlier run left in the file.
                opened = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
                if (!opened) {
                    writeFailed = true;
                    abortLater(r);
                    return;
                }
            }
            const QByteArray chunk = r->readAll();
            received += chunk.size();
            // Tested before writing, so the file does not grow past the limit.
            if (received > limits.maxArchiveBytes) {
                tooLarge = true;
                abortLater(r);
                return;
            }
            if (out.write(chunk) != chunk.size()) {
                writeFailed = true;
                abortLater(r);
                return;
            }
            // For example, 5000000 of 20000000 bytes report 25.0.
            if (length > 0 && onProgress)
                onProgress(double(received) / double(length) * 100.0);
        });
        co_await r;
        // closeChecked() comes before the flag tests so that an open file is closed on each path,
        // ahead of the remove() calls below.
        if (opened && !closeChecked(out) && !rejected && !tooLarge)
            writeFailed = true;
        // Tested before r->error(), because our own abort also sets an error there and would hide
        // the real reason.
        if (rejected) {
            why = DownloadFailures::worse(why, rejectedAs);
            QFile::remove(zipFile);
            continue;
        }
        if (tooLarge || writeFailed || r->error() != QNetworkReply::NoError) {
            const QString detail = tooLarge      ? QStringLiteral("archive larger than allowed")
                                   : writeFailed ? QStringLiteral("cannot write ") + zipFile
                                                 : r->errorString();
            log(logName, QStringLiteral("Download error with URL, trying next: ") + detail);
            why = DownloadFailures::worse(
                why, tooLarge ? DownloadFailure::tooLarge
                     : writeFailed
                         ? DownloadFailure::cannotSave
                         : DownloadFailures::ofTransfer(
                               r->error(), r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
            QFile::remove(zipFile);
            continue;
        }
        const qint64 size = QFileInfo(zipFile).size();
        log(logName, QStringLiteral("Downloaded ZIP file size: %1 bytes").arg(size));
        // Without any data the file was never opened, and the size could be that of an older file
        // at this path.
        if (!opened || size < minBytes) {
            log(logName, QStringLiteral("Zip too small, trying next mirror..."));
            why = DownloadFailures::worse(why, DownloadFailure::damaged);
            QFile::remove(zipFile);
            continue;
        }
        // An archive that does not unpack counts as a failed mirror. DownloadError brings its own
        // reason, and other exceptions are recorded as damaged.
        try {
            extract(zipFile, targetDir, logName, limits);
        } catch (const DownloadError &e) {
            log(logName,
                QStringLiteral("Failed to extract ZIP from %1: %2").arg(url, QString::fromUtf8(e.what())));
            why = DownloadFailures::worse(why, e.failure());
            QFile::remove(zipFile);
            continue;
        } catch (const std::exception &e) {
            log(logName,
                QStringLiteral("Failed to extract ZIP from %1: %2").arg(url, QString::fromUtf8(e.what())));
            why = DownloadFailures::worse(why, DownloadFailure::damaged);
            QFile::remove(zipFile);
            continue;
        }
        if (onProgress)
            onProgress(100.0);
        co_return;
    }
    // Reached only when no mirror has delivered; why then holds the recorded reasons folded
    // together by worse().
    throw DownloadError(DownloadFailures::givenConnection(why),
                        "All mirrors failed to provide a valid ZIP or extraction failed");
}
