#include "core/desktop/startup_launch.h"

#include <QDir>
#include <QSettings>

namespace {
const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

QString command(const QString &executable) {
    return QLatin1Char('"') + QDir::toNativeSeparators(executable) + QStringLiteral("\" ") +
           QLatin1String(StartupLaunch::kArgument);
}
} // namespace

bool StartupLaunch::isEnabled() {
    ensureSetup();
    QSettings run(kRunKey, QSettings::NativeFormat);
    return run.status() == QSettings::NoError && run.value(m_appName).toString() == command(m_executable);
}

bool StartupLaunch::setEnabled(bool on) {
    ensureSetup();
    {
        QSettings run(kRunKey, QSettings::NativeFormat);
        if (on)
            run.setValue(m_appName, command(m_executable));
        else
            run.remove(m_appName);
        run.sync();
        if (run.status() != QSettings::NoError)
            return false;
    }
    return isEnabled();
}
