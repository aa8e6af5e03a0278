#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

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

namespace SurafolioPaths {
// Where the package keeps what it downloads (recitations, tafsir and
// translation files, word-study data): the application-data folder, which
// is what a phone's private "documents directory" is on the desktop.
QString documentsDirectory();
QString cacheDirectory();
// The user's Documents folder, where older builds put those downloads.
// Looked at only to move what they wrote there; never written.
QString legacyDocumentsDirectory();
// Moves the plain file at `relative` under `fromRoot` to the same place
// under `toRoot`, whole or not at all; the folders it leaves empty go too
// (never `fromRoot` itself). Where a file of that name is already at the new
// place, the old one goes only when it holds the same bytes; else it stays
// where it is. True when the old place no longer holds it.
bool moveLegacyFile(const QString &fromRoot, const QString &toRoot, const QString &relative);
// The same for a folder and everything in it, merged file by file into a
// folder already at the new place.
bool moveLegacyFolder(const QString &fromRoot, const QString &toRoot, const QString &relative);
// Removes under `folder` the files `isOurs` names by their path relative to
// it (with "/"; links are never followed), then the folders that leaves
// empty, `folder` itself included; anything else in it stays. The number of
// files removed, or -1 when there is no such folder.
int removeOwnFiles(const QString &folder, const std::function<bool(const QString &relative)> &isOurs);
} // namespace SurafolioPaths

// A decoded copy of a packaged asset kept on disk, with "<file>.sha256"
// beside it naming the asset it came from and the copy itself. A copy whose
// asset changed, or whose bytes differ from what was written, is not
// trusted, so a damaged copy that still parses is rebuilt.
namespace CachedCopy {
// Hex SHA-256 of the asset's packaged bytes; empty when it cannot be read.
QByteArray assetDigest(const QString &assetPath);
// The same of an asset's bytes already read.
QByteArray digestOf(const QByteArray &packaged);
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
// Every cache calls it when it lets go of something.
void releaseFreedHeapWhenIdle();
// How many releases have run (for tests and benchmarks).
int freedHeapReleases();
// Called first in main, before any thread starts: at most two heaps (glibc
// gives every thread that allocates one of its own, and each kept tens of MB
// of freed pages), and blocks of a page image's size or more mapped on their
// own, so freeing one hands it straight back. A no-op elsewhere.
void useCompactHeap();
