// The package's data files as it reads them: the packaged asset (gzip by
// its name, else plain), the inflated copy kept on disk with its digests,
// strict UTF-8 and JSON. The same asset gives the same value whether it
// was inflated, read back from its copy, or inflated again because the
// copy was damaged.
#include "gunzip.h"
#include "service/asset_bundle.h"
#include "service/gzip_json_asset_service.h"
#include "service/surafolio_error.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

// Each input writes, reads and inflates a few files' worth of buffers: with
// the sanitizer's default quarantine (256 MB of freed memory held back) every
// one of them lands on fresh pages, and faulting those in was half of what
// an input cost. 16 MB still holds what many inputs freed.
extern "C" const char *__asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

namespace {
// The value, or none when the load failed.
std::optional<QJsonValue> load(const QString &cacheDir, const QString &asset, QString *copyFile = nullptr) {
    GzipJsonAssetService::Config config;
    config.documentsDirectory = cacheDir;
    GzipJsonAssetService service(config);
    if (copyFile)
        *copyFile = service._diskCacheFileFor(asset);
    try {
        // Finished first: result() on a future still running reads its
        // failure outside the future's lock, and can see the flag before the
        // exception itself (a null rethrow).
        QFuture<QJsonValue> value = service.loadJsonDynamic(asset);
        value.waitForFinished();
        return value.result();
    } catch (const QException &) {
        return std::nullopt;
    }
}

void write(const QString &file, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        abort();
}
} // namespace

// Streams that inflate past this are only checked by the bare inflater: the
// service's own cap is tested elsewhere, and the text the service sizes,
// copies and parses per input is what a run can afford (as much as an input
// may hold).
constexpr qsizetype kMaxInflated = 64 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    static const QString assets = dir.filePath(QStringLiteral("assets"));
    static const QString cache = dir.filePath(QStringLiteral("cache"));
    AssetBundle::setRoots({assets});
    const QByteArray bytes = fuzzBytes(data, size);
    // The bare inflater with a small cap.
    try {
        (void)gunzipBytes(bytes, 1 << 16);
    } catch (const SurafolioDataError &) {
    }
    QString error;
    if (!Gunzip::inflate(bytes, kMaxInflated, &error) && error.contains(QLatin1String("larger than")))
        return -1;
    // The inflater sizes its output from the size a gzip stream ends with, up
    // to the service's cap: a forged size (which the inflater then refuses)
    // costs the sanitizers megabytes of bookkeeping per input.
    if (bytes.size() >= 18 && Gunzip::hasGzipMagic(bytes)) {
        const auto *tail = reinterpret_cast<const uchar *>(bytes.constData() + bytes.size() - 4);
        if ((quint32(tail[0]) | quint32(tail[1]) << 8 | quint32(tail[2]) << 16 | quint32(tail[3]) << 24) >
            quint32(kMaxInflated))
            return -1;
    }
    QDir(cache).removeRecursively();
    for (const QString &asset : {QStringLiteral("data/file.json.gz"), QStringLiteral("data/file.json")}) {
        write(QDir(assets).filePath(asset), bytes);
        QString copy;
        const std::optional<QJsonValue> first = load(cache, asset, &copy);
        // A load that failed (most inputs: no JSON) fails again from its
        // copy: the copy holds the same text, and the digests that keep a
        // different one out are tried by every input that loads.
        if (!first)
            continue;
        // From the copy on disk.
        if (load(cache, asset) != first)
            abort();
        // A damaged copy is not trusted.
        if (QFile::exists(copy)) {
            write(copy, bytes.left(bytes.size() / 2) + "x");
            if (load(cache, asset) != first)
                abort();
        }
    }
    return 0;
}
