#include "dua_service.h"

#include "api_client.h"
#include "api_exception.h"
#include "community_json.h"

namespace {
[[noreturn]] void typeError(const char *key) {
    throw ApiException(QStringLiteral("type error: \"%1\" has the wrong type").arg(QLatin1String(key)),
                       ApiErrorKind::badResponse);
}

qint64 count(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return 0;
    const auto n = CommunityJson::integer(v);
    if (!n)
        typeError(key);
    return *n;
}

std::optional<QString> textOrNull(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        typeError(key);
    return v.toString();
}
} // namespace

Dua Dua::fromJson(const QJsonObject &o) {
    Dua d;
    d.id = count(o, "id");
    const QJsonValue body = o.value(QStringLiteral("body"));
    d.body = body.isUndefined() || body.isNull() ? QString() : CommunityJson::textOf(body);
    d.ameenCount = count(o, "ameen_count");
    const QJsonValue featured = o.value(QStringLiteral("is_featured"));
    d.isFeatured =
        (featured.isBool() && featured.toBool()) || (featured.isDouble() && featured.toDouble() == 1);
    d.authorName = textOrNull(o, "author_name");
    d.status = textOrNull(o, "status");
    textOrNull(o, "created_at");
    return d;
}

DuaService::DuaService(ApiClient *client) : m_client(client ? *client : ApiClient::instance()) {}

QCoro::Task<std::optional<Dua>> DuaService::fetchDaily() {
    auto request = m_client.get(QStringLiteral("/api/duas/daily"));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue item = reply.value(QStringLiteral("item"));
    if (!item.isObject())
        co_return std::nullopt;
    co_return Dua::fromJson(item.toObject());
}

QCoro::Task<Dua> DuaService::ameen(qint64 id) {
    auto request = m_client.post(QStringLiteral("/api/duas/%1/ameen").arg(id));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue item = reply.value(QStringLiteral("item"));
    co_return Dua::fromJson(item.isObject() ? item.toObject() : reply);
}
