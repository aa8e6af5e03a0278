#include "core/device/device_backend.h"

#include "core/api/api_client.h"
#include "core/api/backend_address.h"
#include "core/device/device_identity.h"
#include "preference_store.h"

#include <QUrl>

DeviceBackend::DeviceBackend(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_client(client ? *client : ApiClient::instance()), m_prefs(prefs), m_device(device) {}

ApiClient &DeviceBackend::client() {
    if (!m_baseUrlSet) {
        m_client.setBaseUrl(BackendAddress::configured(m_prefs ? *m_prefs : PreferenceStore::instance()));
        m_baseUrlSet = true;
    }
    return m_client;
}

QString DeviceBackend::deviceId() const {
    return (m_device ? *m_device : DeviceIdentity::instance()).deviceId().value_or(QString());
}

QString DeviceBackend::deviceIdQuery() const {
    return QString::fromUtf8(QUrl::toPercentEncoding(deviceId()));
}

void DeviceBackend::dispose() {
    m_client.dispose();
}
