#pragma once

#include <QString>

// Start at login with the single argument "--autostart". Linux: an XDG
// autostart entry; Windows: the user's Run key.
class StartupLaunch {
  public:
    static constexpr auto kArgument = "--autostart";

    // Empty values take the application's name, the running executable and,
    // on Linux, the user's autostart folder.
    explicit StartupLaunch(QString appName = {}, QString executable = {}, QString autostartFolder = {});

    static StartupLaunch &instance();

    // The icon the autostart entry shows (a resource or a file); it is
    // copied into the application's data folder when the entry is written.
    void setIconSource(const QString &source) { m_iconSource = source; }
    // An installed icon theme's name for it instead, written as it is.
    void setIconName(const QString &name) { m_iconName = name; }

    bool isEnabled();
    // Registers or removes, then answers the state read back.
    bool setEnabled(bool on);

    // The autostart entry's Exec line for a path (Linux).
    static QString execLine(const QString &executable);
    // Its TryExec value: the same path as a desktop entry string (Linux).
    static QString tryExecValue(const QString &executable);

  private:
    void ensureSetup();
    QString installedIcon() const;

    QString m_appName;
    QString m_executable;
    QString m_folder;
    QString m_iconSource;
    QString m_iconName;
    bool m_setUp = false;
};
