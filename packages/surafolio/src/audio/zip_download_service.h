#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// Bounds on what one archive may bring.
struct ZipLimits {
    qint64 maxArchiveBytes = 200LL * 1024 * 1024;
    qint64 maxUnpackedBytes = 1024LL * 1024 * 1024;
    int maxEntries = 20000;
};

// Fetches one zip archive from the first mirror that delivers a plausible
// one and unpacks it. Unpacking goes to a private folder beside the target
// that replaces the target only when every entry was written, so a failed
// attempt leaves the target as it was.
class ZipDownloadService {
  public:
    using Limits = ZipLimits;

    // Throws std::invalid_argument for an empty list and DownloadError (a
    // std::runtime_error) with the reason the user is told when no mirror
    // succeeded.
    static QCoro::Task<void> downloadAndExtract(QStringList urls, QString targetDir, QString zipFile,
                                                qint64 minBytes,
                                                std::function<void(double percent)> onProgress,
                                                QString logName, Limits limits = {});

    // Unpacks an archive as above; throws std::runtime_error with the reason
    // (a DownloadError when it is this device's, or the archive's size).
    static void extract(const QString &zipFile, const QString &targetDir, const QString &logName,
                        const Limits &limits);
    // Whether an entry name stays inside the target: no leading "/", no
    // drive letter, no ".." part (either slash).
    static bool isSafeEntryName(const QString &name);
};
