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

    bool isEnabled();
    // Registers or removes, then answers the state read back.
    bool setEnabled(bool on);

    // The autostart entry's Exec line for a path (Linux).
    static QString execLine(const QString &executable);

  private:
    void ensureSetup();

    QString m_appName;
    QString m_executable;
    QString m_folder;
    bool m_setUp = false;
};
