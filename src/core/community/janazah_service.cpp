#include "janazah_service.h"

#include "api_client.h"
#include "api_exception.h"
#include "backend_address.h"
#include "community_json.h"
#include "device_identity.h"
#include "preference_store.h"

#include <QJsonObject>

JanazahService::JanazahService(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_client(client ? *client : ApiClient::instance()), m_prefs(prefs), m_device(device) {}

void JanazahService::_ensureBaseUrl() {
    if (m_baseUrlSet)
        return;
    m_client.setBaseUrl(BackendAddress::configured(m_prefs ? *m_prefs : PreferenceStore::instance()));
    m_baseUrlSet = true;
}

QCoro::Task<std::optional<JanazahDaily>> JanazahService::fetchDaily() {
    _ensureBaseUrl();
    auto request = m_client.get(QStringLiteral("/api/janazah/daily-name"));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue name = reply.value(QStringLiteral("name"));
    const auto id = CommunityJson::asInt(reply.value(QStringLiteral("id")));
    if (!name.isString() || name.toString().trimmed().isEmpty() || !id)
        co_return std::nullopt;
    co_return JanazahDaily{*id, name.toString().trimmed(),
                           CommunityJson::asInt(reply.value(QStringLiteral("ameen_count"))).value_or(0)};
}

QCoro::Task<JanazahDaily> JanazahService::ameen(qint64 id) {
    _ensureBaseUrl();
    const QString device = (m_device ? *m_device : DeviceIdentity::instance()).deviceId().value_or(QString());
    auto request =
        m_client.post(QStringLiteral("/api/janazah/%1/ameen").arg(id), QJsonObject{{"device_id", device}});
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue item = reply.value(QStringLiteral("item"));
    if (!item.isObject())
        throw ApiException(QStringLiteral("استجابة غير صالحة من الخادم."), ApiErrorKind::server);
    const QJsonObject o = item.toObject();
    QJsonValue name = o.value(QStringLiteral("deceased_name"));
    if (name.isUndefined() || name.isNull())
        name = o.value(QStringLiteral("name"));
    co_return JanazahDaily{CommunityJson::asInt(o.value(QStringLiteral("id"))).value_or(id),
                           CommunityJson::textOf(name).trimmed(),
                           CommunityJson::asInt(o.value(QStringLiteral("ameen_count"))).value_or(0)};
}
