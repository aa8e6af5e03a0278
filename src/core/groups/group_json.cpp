#include "group_json.h"

#include "api_client.h"
#include "api_exception.h"
#include "backend_address.h"
#include "device_identity.h"
#include "json_number.h"
#include "preference_store.h"

#include <QUrl>

namespace GroupJson {

void typeError(const char *key) {
    throw ApiException(QStringLiteral("type error: \"%1\" has the wrong type").arg(QLatin1String(key)),
                       ApiErrorKind::badResponse);
}

int number(const QJsonObject &o, const char *key, int fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    const auto n = JsonNumber::toInt(v, JsonNumber::Fraction::Truncate);
    if (!n)
        typeError(key);
    return *n;
}

bool flag(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

QString text(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isUndefined() || v.isNull())
        return {};
    typeError(key);
}

QList<QJsonObject> objects(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        typeError(key);
    QList<QJsonObject> out;
    for (const QJsonValue &item : v.toArray())
        if (item.isObject())
            out.append(item.toObject());
    return out;
}

} // namespace GroupJson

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
