#include "core/desktop/startup_launch.h"

#include "whole_file_writer.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcStartupLaunch, "nuravo.desktop.autostart")

StartupLaunch::StartupLaunch(QString appName, QString executable, QString autostartFolder)
    : m_appName(std::move(appName)), m_executable(std::move(executable)),
      m_folder(std::move(autostartFolder)) {}

StartupLaunch &StartupLaunch::instance() {
    static StartupLaunch launch;
    return launch;
}

void StartupLaunch::ensureSetup() {
    if (m_setUp)
        return;
    m_setUp = true;
    if (m_appName.isEmpty())
        m_appName = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Nuravo")
                                                                  : QCoreApplication::applicationName();
    if (m_executable.isEmpty())
        m_executable = QCoreApplication::applicationFilePath();
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/autostart");
}

QString StartupLaunch::execLine(const QString &executable) {
    // Quoted argument rules of desktop entries: inside double quotes, ", `, $
    // and \ take a backslash; the string value then escapes each backslash.
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QStringLiteral("\" ") + QLatin1String(kArgument);
}

QString StartupLaunch::tryExecValue(const QString &executable) {
    // A plain string value: only the backslash and line breaks take escapes.
    QString value = executable;
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    value.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    value.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return value;
}

// The icon's theme name, or a file the desktop can read; empty when there is none.
QString StartupLaunch::installedIcon() const {
    if (!m_iconName.isEmpty())
        return m_iconName;
    if (m_iconSource.isEmpty())
        return {};
    QFile source(m_iconSource);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = source.readAll();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = QDir(folder).filePath(QStringLiteral("icons/") + QFileInfo(m_iconSource).fileName());
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return path;
    existing.close();
    if (!WholeFileWriter::write(path, bytes))
        return {};
    return path;
}

#ifndef Q_OS_WIN
namespace {
QString entryPath(const QString &folder, const QString &appName) {
    QString file = appName.toLower();
    file.remove(QLatin1Char('/'));
    return folder + QLatin1Char('/') + file + QStringLiteral(".desktop");
}
} // namespace

bool StartupLaunch::isEnabled() {
    ensureSetup();
    QFile f(entryPath(m_folder, m_appName));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString wanted = QStringLiteral("Exec=") + execLine(m_executable);
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    return lines.contains(wanted) && !lines.contains(QStringLiteral("Hidden=true"));
}

bool StartupLaunch::setEnabled(bool on) {
    ensureSetup();
    const QString path = entryPath(m_folder, m_appName);
    if (on) {
        // TryExec: once the program is removed, the session skips the entry
        // instead of trying to start a missing program at every login.
        QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nTryExec=%2\nExec=%3\n")
                           .arg(m_appName, tryExecValue(m_executable), execLine(m_executable));
        if (const QString icon = installedIcon(); !icon.isEmpty())
            text += QStringLiteral("Icon=") + icon + QLatin1Char('\n');
        text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
        const QByteArray entry = text.toUtf8();
        if (QString why; !WholeFileWriter::write(path, entry, &why)) {
            qCDebug(lcStartupLaunch) << "[autostart] could not write" << path << why;
            return false;
        }
    } else if (QFile::exists(path) && !QFile::remove(path)) {
        return false;
    }
    return isEnabled();
}
#endif
