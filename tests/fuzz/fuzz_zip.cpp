// Archive extraction: entry names, sizes, links and damaged streams. A
// failed archive leaves the target as it was; a good one puts nothing
// outside it and leaves no unpacking folder behind.
#include "audio/zip_download_service.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

namespace {
// Everything below the folder (hidden files and links included), relative.
QStringList contents(const QString &folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            abort();
        out << QDir(folder).relativeFilePath(it.filePath());
    }
    out.sort();
    return out;
}

// Whether a central directory record claims a name, extra field and comment
// that run past the end of the input: the unzip library reads those a byte
// at a time past the end, seconds an input under the sanitizers, and a run
// would do little else.
bool recordRunsPastTheEnd(const uint8_t *data, size_t size) {
    const auto u16 = [data](size_t at) { return size_t(data[at]) | size_t(data[at + 1]) << 8; };
    for (size_t at = 0; at + 46 <= size; ++at)
        if (data[at] == 'P' && data[at + 1] == 'K' && data[at + 2] == 1 && data[at + 3] == 2 &&
            at + 46 + u16(at + 28) + u16(at + 30) + u16(at + 32) > size)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (recordRunsPastTheEnd(data, size))
        return -1;
    static QTemporaryDir root;
    const QString archive = root.filePath(QStringLiteral("in.zip"));
    const QString home = root.filePath(QStringLiteral("home"));
    const QString target = QDir(home).filePath(QStringLiteral("target"));
    QDir(home).removeRecursively();
    QDir().mkpath(target);
    {
        QFile keep(QDir(target).filePath(QStringLiteral("keep.txt")));
        if (!keep.open(QIODevice::WriteOnly) || keep.write("previous") != 8)
            abort();
        QFile in(archive);
        if (!in.open(QIODevice::WriteOnly) ||
            in.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            abort();
    }
    // Small limits: every check of the extraction still meets them, and
    // each input costs a few files, not megabytes written out.
    ZipLimits limits;
    limits.maxUnpackedBytes = 256 * 1024;
    limits.maxEntries = 16;
    bool ok = true;
    try {
        ZipDownloadService::extract(archive, target, QStringLiteral("fuzz"), limits);
    } catch (const std::runtime_error &) {
        ok = false;
    }
    // Only the target itself below home: no unpacking folder left over, nothing beside it.
    if (contents(home).filter(QRegularExpression(QStringLiteral("^[^/]+$"))) !=
        QStringList{QStringLiteral("target")})
        abort();
    const QStringList now = contents(target);
    if (!ok && now != QStringList{QStringLiteral("keep.txt")})
        abort();
    return 0;
}
