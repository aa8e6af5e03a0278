#include "core/groups/group_json.h"

#include "core/api/api_client.h"
#include "core/api/backend_address.h"
#include "core/device/device_identity.h"
#include "preference_store.h"

#include <QUrl>

GroupClient::GroupClient(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_client(client ? *client : ApiClient::instance()), m_prefs(prefs), m_device(device) {}

ApiClient &GroupClient::api() {
    if (!m_baseUrlSet) {
        m_client.setBaseUrl(BackendAddress::configured(m_prefs ? *m_prefs : PreferenceStore::instance()));
        m_baseUrlSet = true;
    }
    return m_client;
}

QString GroupClient::_dev() const {
    return (m_device ? *m_device : DeviceIdentity::instance()).deviceId().value_or(QString());
}

QString GroupClient::devQuery() const {
    return QString::fromUtf8(QUrl::toPercentEncoding(_dev()));
}
