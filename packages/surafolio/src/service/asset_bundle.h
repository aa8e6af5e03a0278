#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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
inline constexpr char kPackDataVersion[] = "v4.3.0";

// The platform's documents and cache directories, unchanged.
namespace SurafolioPaths {
QString documentsDirectory();
QString cacheDirectory();
} // namespace SurafolioPaths

// gzip/zlib stream to bytes; throws SurafolioDataError on a damaged stream.
QByteArray gunzipBytes(const QByteArray &compressed);

// Hands memory freed after a large parse back to the system (glibc keeps
// per-thread heaps otherwise); runs on a worker, a no-op elsewhere.
void releaseFreedHeapLater();
