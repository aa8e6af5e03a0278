#include "core/device/device_identity.h"

#include "core/app/crash_sink_registry.h"
#include "preference_store.h"

#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcDevice, "nuravo.device")

namespace {
const QString kDeviceId = QStringLiteral("device_id");
const QString kContext = QStringLiteral("DeviceIdentity.load");

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

DeviceIdentity &DeviceIdentity::instance() {
    static DeviceIdentity identity;
    return identity;
}

PreferenceStore &DeviceIdentity::store() const {
    return m_store ? *m_store : PreferenceStore::instance();
}

QString DeviceIdentity::platformLabel() {
#ifdef Q_OS_WIN
    return QStringLiteral("Windows");
#else
    return QStringLiteral("Linux");
#endif
}

bool DeviceIdentity::clearKeepingId(PreferenceStore &store) {
    const std::optional<QString> kept = store.getString(kDeviceId);
    if (!store.clear())
        return false;
    if (kept && !kept->isEmpty())
        store.setString(kDeviceId, *kept);
    return true;
}

void DeviceIdentity::load() {
    try {
        const auto stored = store().getString(kDeviceId);
        if (stored && !stored->isEmpty()) {
            m_deviceId = *stored;
        } else if (store().isReadOnly()) {
            // Nothing can be saved and the store already told the user so:
            // an id for this run only, not a fault to report.
            m_deviceId = newUuid();
            qCInfo(lcDevice) << "[device] store cannot be written; the device id lasts for this run only";
        } else {
            m_deviceId = newUuid();
            if (!store().setString(kDeviceId, *m_deviceId) && !store().setString(kDeviceId, *m_deviceId))
                reportCrash(QStringLiteral("StateError: device_id setString returned false twice"), {},
                            QStringLiteral("manual"), kContext);
        }
        for (const char *legacy : {"device_is_emam", "device_is_admin"}) {
            if (store().contains(QLatin1String(legacy)) && !store().isReadOnly())
                store().remove(QLatin1String(legacy));
        }
    } catch (const std::exception &e) {
        if (!m_deviceId)
            m_deviceId = newUuid();
        reportCrash(QString::fromUtf8(e.what()), {}, QStringLiteral("manual"), kContext);
    }
    m_deviceLabel = platformLabel();
}
