#include "core/content/device_profile.h"

#include "core/api/api_client.h"
#include "core/json/json_text.h"
#include "json_fields.h"

DeviceProfile DeviceProfile::fromJson(const QJsonObject &o) {
    DeviceProfile p;
    p.fullName = JsonField::trimmedText(o.value("full_name"));
    p.country = JsonField::trimmedText(o.value("country"));
    p.city = JsonField::trimmedText(o.value("city"));
    p.phone = JsonField::trimmedText(o.value("phone"));
    p.area = JsonField::trimmedText(o.value("area"));
    p.masjid = JsonField::trimmedText(o.value("masjid"));
    p.mapUrl = JsonField::trimmedText(o.value("map_url"));
    p.lat = JsonField::decimal(o.value("lat"));
    p.lng = JsonField::decimal(o.value("lng"));
    return p;
}

ProfileService::ProfileService(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_backend(client, prefs, device) {}

QCoro::Task<std::optional<DeviceProfile>> ProfileService::fetch() {
    const QString id = m_backend.deviceIdQuery();
    auto request = m_backend.client().get(QStringLiteral("/api/profile?device_id=") + id);
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue profile = reply.value(QStringLiteral("profile"));
    if (!profile.isObject())
        co_return std::nullopt;
    co_return DeviceProfile::fromJson(profile.toObject());
}

QByteArray ProfileService::saveBody(const Fields &f) const {
    using JsonText::utf8;
    JsonText::Ordered body = JsonText::Ordered::object();
    body["device_id"] = utf8(m_backend.deviceId());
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
    auto request = m_backend.client().postJson(QStringLiteral("/api/profile"), saveBody(fields));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue profile = reply.value(QStringLiteral("profile"));
    co_return profile.isObject() ? DeviceProfile::fromJson(profile.toObject()) : DeviceProfile{};
}
