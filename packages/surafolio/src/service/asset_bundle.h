#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The package's data files, addressed as "packages/surafolio/assets/...".
// They are looked up beside the executable first, then in the source tree
// (development runs); tests and benchmarks point the bundle elsewhere.
class AssetBundle {
  public:
    static QStringList roots();
    // Replaces the search roots; an empty list restores the default ones.
    static void setRoots(const QStringList &roots);
    // Absolute file of an asset, or an empty string when no root holds it.
    static QString resolve(const QString &assetPath);
    // The asset's bytes; throws SurafolioDataError when it cannot be read.
    static QByteArray read(const QString &assetPath);
};

// Version of the packaged data: files cached from the data of another version are
// never reused.
inline constexpr char kPackDataVersion[] = "v4.4.0";

// The platform's documents and cache directories, unchanged.
namespace SurafolioPaths {
QString documentsDirectory();
QString cacheDirectory();
} // namespace SurafolioPaths

// A decoded copy of a packaged asset kept on disk, with "<file>.sha256"
// beside it naming the asset it came from and the copy itself. A copy whose
// asset changed, or whose bytes differ from what was written, is not
// trusted, so a damaged copy that still parses is rebuilt.
namespace CachedCopy {
// Hex SHA-256 of the asset's packaged bytes; empty when it cannot be read.
QByteArray assetDigest(const QString &assetPath);
// The copy's bytes, or a null array when it is missing or fails its digests
// (an empty assetDigest, the asset being unreadable, checks the copy only).
QByteArray read(const QString &file, const QByteArray &assetDigest);
// Writes the copy, then its digests; false (and nothing trusted) on failure.
bool write(const QString &file, const QByteArray &bytes, const QByteArray &assetDigest,
           QString *error = nullptr);
// Removes the copy and its digests.
void remove(const QString &file);
} // namespace CachedCopy

// The most a packaged file may inflate to: the largest one is about 7 MB,
// so this leaves a wide margin while a hostile stream cannot ask for GBs.
constexpr qsizetype kMaxGunzipOutput = 64 * 1024 * 1024;

// gzip/zlib stream to bytes; throws SurafolioDataError on a damaged stream
// or one that inflates beyond maxOutput.
QByteArray gunzipBytes(const QByteArray &compressed, qsizetype maxOutput = kMaxGunzipOutput);

// Hands memory freed after a large parse back to the system (glibc keeps
// per-thread heaps otherwise); runs on a worker, a no-op elsewhere.
void releaseFreedHeapLater();
// The same once the caches stop letting go of memory for a while (pages
// being turned free a page's worth each time), so turning stays undisturbed.
void releaseFreedHeapWhenIdle();
