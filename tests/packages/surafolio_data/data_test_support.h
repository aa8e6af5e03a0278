#pragma once

#include "preference_store.h"
#include "service/asset_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <zlib.h>

namespace surafolio_test {

// Gzip with a gzip header, as the packaged assets are stored.
inline QByteArray gzip(const QByteArray &plain) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(plain.size())) + 32), 0);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

inline QString fixtureRoot() {
    return QStringLiteral(NURAVO_SOURCE_DIR "/tests/packages/surafolio_data/fixtures");
}
inline QString realAssetRoot() {
    return QStringLiteral(NURAVO_SOURCE_DIR);
}
// True once the data pack is in the tree.
inline bool hasRealPack() {
    return QFileInfo::exists(realAssetRoot() + "/packages/surafolio/assets/jsons/qpc_v4_ayah_info.json.gz") &&
           QFileInfo::exists(
               realAssetRoot() +
               "/packages/surafolio/assets/fonts/quran_fonts_qfc4/QCF4003_COLOR-Regular.ttf.gz");
}

// Runs the event loop until the future ends (results hop through it).
template <typename T> bool waitFor(const QFuture<T> &future, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return future.isFinished();
}

template <typename Pred> bool waitUntil(Pred pred, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// The failure message a future ended with, or empty when it succeeded.
template <typename T> QString failureOf(QFuture<T> future) {
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            (void)future.result();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// A private copy of the fixture assets the test may change, used as the
// only asset root while it lives; plus a private documents folder.
class AssetSandbox {
  public:
    explicit AssetSandbox(const QString &source = fixtureRoot()) {
        copyTree(source + "/packages", root() + "/packages");
        AssetBundle::setRoots({root()});
        QDir().mkpath(documents());
        QDir().mkpath(cache());
    }
    ~AssetSandbox() { AssetBundle::setRoots({}); }
    QString root() const { return m_dir.path() + "/assets"; }
    QString documents() const { return m_dir.path() + "/documents"; }
    QString cache() const { return m_dir.path() + "/cache"; }
    QString asset(const QString &path) const { return root() + "/" + path; }
    static void copyTree(const QString &from, const QString &to) {
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + file.mid(from.size());
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
    }

  private:
    QTemporaryDir m_dir;
};

// A private package box for the test's lifetime.
class BoxSandbox {
  public:
    BoxSandbox() : m_store(std::make_unique<PreferenceStore>(m_dir.path() + "/box.sqlite")) {
        PreferenceStore::setBoxInstance(m_store.get());
    }
    ~BoxSandbox() { PreferenceStore::setBoxInstance(nullptr); }
    PreferenceStore &store() { return *m_store; }

  private:
    QTemporaryDir m_dir;
    std::unique_ptr<PreferenceStore> m_store;
};

} // namespace surafolio_test
