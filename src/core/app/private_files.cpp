#include "core/app/private_files.h"

#include "whole_file_writer.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcPrivateFiles, "nuravo.files")

namespace PrivateFiles {

void restrictToOwner(const QStringList &folders) {
    WholeFileWriter::setPrivateFolders(folders);
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        if (!QDir().mkpath(folder) ||
            !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadUser | QFile::WriteUser | QFile::ExeUser))
            qCWarning(lcPrivateFiles).noquote() << "[files] could not close to other users:" << folder;
    }
}

QStringList applicationFolders() {
    QStringList out;
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation,
                                QStandardPaths::CacheLocation}) {
        const QString dir = QStandardPaths::writableLocation(location);
        if (!dir.isEmpty() && !out.contains(dir))
            out << dir;
    }
    return out;
}

} // namespace PrivateFiles
