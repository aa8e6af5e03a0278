#include "core/app/install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace InstallLayout {

namespace {
QString installedDataDir(const QString &exeDir) {
    const QString dir = QDir::cleanPath(QDir(exeDir).filePath(QStringLiteral(NURAVO_INSTALL_DATA_FROM_BIN)));
    return QFileInfo(dir).isDir() ? dir : QString();
}

// The build tree's programs (the application, the tests, the tools) read the
// data where it is kept in the sources.
bool inBuildTree(const QString &exeDir) {
    if (QStringLiteral(NURAVO_BUILD_TREE).isEmpty())
        return false; // a package's program
    const auto real = [](const QString &path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    };
    const QString build = real(QStringLiteral(NURAVO_BUILD_TREE));
    const QString dir = real(exeDir);
    return dir == build || dir.startsWith(build + QLatin1Char('/'));
}

QString runningExeDir() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}
} // namespace

QString dataDirFor(const QString &exeDir) {
    if (exeDir.isEmpty())
        return {};
    if (const QString dir = installedDataDir(exeDir); !dir.isEmpty())
        return dir;
    if (inBuildTree(exeDir) && QFileInfo(QStringLiteral(NURAVO_SOURCE_TREE)).isDir())
        return QDir::cleanPath(QStringLiteral(NURAVO_SOURCE_TREE));
    return {};
}

QString dataDir() {
    return dataDirFor(runningExeDir());
}

bool isInstalled() {
    const QString exeDir = runningExeDir();
    return !exeDir.isEmpty() && !installedDataDir(exeDir).isEmpty();
}

} // namespace InstallLayout
