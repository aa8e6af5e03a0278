#include "device_profile.h"

#include "api_client.h"
#include "backend_address.h"
#include "community_json.h"
#include "device_identity.h"
#include "json_text.h"
#include "preference_store.h"

#include <QUrl>

DeviceProfile DeviceProfile::fromJson(const QJsonObject &o) {
    DeviceProfile p;
    p.fullName = CommunityJson::trimmedText(o.value("full_name"));
    p.country = CommunityJson::trimmedText(o.value("country"));
    p.city = CommunityJson::trimmedText(o.value("city"));
    p.phone = CommunityJson::trimmedText(o.value("phone"));
    p.area = CommunityJson::trimmedText(o.value("area"));
    p.masjid = CommunityJson::trimmedText(o.value("masjid"));
    p.mapUrl = CommunityJson::trimmedText(o.value("map_url"));
    p.lat = CommunityJson::decimal(o.value("lat"));
    p.lng = CommunityJson::decimal(o.value("lng"));
    return p;
}

ProfileService::ProfileService(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_client(client ? *client : ApiClient::instance()), m_prefs(prefs), m_device(device) {}

void ProfileService::_ensureBaseUrl() {
    if (m_baseUrlSet)
        return;
    m_client.setBaseUrl(BackendAddress::configured(m_prefs ? *m_prefs : PreferenceStore::instance()));
    m_baseUrlSet = true;
}

QString ProfileService::deviceId() const {
    return (m_device ? *m_device : DeviceIdentity::instance()).deviceId().value_or(QString());
}

QCoro::Task<std::optional<DeviceProfile>> ProfileService::fetch() {
    _ensureBaseUrl();
    const QString id = QString::fromUtf8(QUrl::toPercentEncoding(deviceId()));
    auto request = m_client.get(QStringLiteral("/api/profile?device_id=") + id);
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue profile = reply.value(QStringLiteral("profile"));
    if (!profile.isObject())
        co_return std::nullopt;
    co_return DeviceProfile::fromJson(profile.toObject());
}

QByteArray ProfileService::saveBody(const Fields &f) const {
    using JsonText::utf8;
    JsonText::Ordered body = JsonText::Ordered::object();
    body["device_id"] = utf8(deviceId());
    body["full_name"] = utf8(f.fullName.trimmed());
    body["country"] = utf8(f.country.value_or(QString()).trimmed());
    body["city"] = utf8(f.city.value_or(QString()).trimmed());
    body["phone"] = utf8(f.phone.trimmed());
    body["area"] = utf8(f.area.trimmed());
    body["masjid"] = utf8(f.masjid.trimmed());
    body["map_url"] = utf8(f.mapUrl.value_or(QString()).trimmed());
    if (f.lat)
        body["lat"] = *f.lat;
    if (f.lng)
        body["lng"] = *f.lng;
    return JsonText::dump(body);
}

QCoro::Task<DeviceProfile> ProfileService::save(Fields fields) {
    _ensureBaseUrl();
    auto request = m_client.postJson(QStringLiteral("/api/profile"), saveBody(fields));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue profile = reply.value(QStringLiteral("profile"));
    co_return profile.isObject() ? DeviceProfile::fromJson(profile.toObject()) : DeviceProfile{};
}
