#include "core/community/dua_service.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/reply_json.h"
#include "core/json/json_text.h"
#include "json_fields.h"

#include <QJsonArray>
#include <QUrl>
#include <stdexcept>

namespace {
using ReplyJson::typeError;

qint64 count(const QJsonObject &o, const char *key) {
    const auto n = JsonField::integerOr(o, key, 0);
    if (!n)
        typeError(key);
    return *n;
}

std::optional<QString> textOrNull(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (JsonField::missing(v))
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
    d.body = body.isUndefined() || body.isNull() ? QString() : JsonField::textOf(body);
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

namespace {
QCoro::Task<std::optional<Dua>> oneItem(ApiClient &client, QString path) {
    auto request = client.get(path);
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue item = reply.value(QStringLiteral("item"));
    if (!item.isObject())
        co_return std::nullopt;
    co_return Dua::fromJson(item.toObject());
}

QCoro::Task<QList<Dua>> items(ApiClient &client, QString path) {
    auto request = client.get(path);
    const QJsonObject reply = co_await std::move(request);
    const auto duas = JsonField::listOf<Dua>(reply.value(QStringLiteral("items")));
    if (!duas)
        typeError("items");
    co_return *duas;
}

Dua changed(const QJsonObject &reply) {
    const QJsonValue item = reply.value(QStringLiteral("item"));
    return Dua::fromJson(item.isObject() ? item.toObject() : reply);
}
} // namespace

QCoro::Task<QList<Dua>> DuaService::fetchApproved() {
    return items(m_client, QStringLiteral("/api/duas"));
}

QCoro::Task<std::optional<Dua>> DuaService::fetchFeatured() {
    return oneItem(m_client, QStringLiteral("/api/duas/featured"));
}

QCoro::Task<std::optional<Dua>> DuaService::fetchDaily() {
    return oneItem(m_client, QStringLiteral("/api/duas/daily"));
}

QCoro::Task<Dua> DuaService::ameen(qint64 id) {
    auto request = m_client.post(QStringLiteral("/api/duas/%1/ameen").arg(id));
    const QJsonObject reply = co_await std::move(request);
    co_return changed(reply);
}

QJsonObject DuaService::submitBody(const QString &body, const std::optional<QString> &authorName) {
    QString text = body.trimmed();
    if (text.isEmpty())
        throw std::invalid_argument("Du'a body must not be empty");
    if (text.size() > 1000) {
        // Cutting between the halves of a surrogate pair would send half a character.
        qsizetype cut = 1000;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    QJsonObject o{{"body", text}};
    if (authorName) {
        const QString name = authorName->trimmed();
        if (!name.isEmpty())
            o.insert(QStringLiteral("author_name"), name);
    }
    return o;
}

QCoro::Task<> DuaService::submit(QString body, std::optional<QString> authorName) {
    const QJsonObject o = submitBody(body, authorName);
    // "body" first, then the optional "author_name".
    JsonText::Ordered json = JsonText::Ordered::object();
    json["body"] = JsonText::utf8(o.value(QStringLiteral("body")).toString());
    if (o.contains(QStringLiteral("author_name")))
        json["author_name"] = JsonText::utf8(o.value(QStringLiteral("author_name")).toString());
    auto request = m_client.postJson(QStringLiteral("/api/duas"), JsonText::dump(json));
    co_await std::move(request);
}

QCoro::Task<QList<Dua>> DuaService::fetchForModeration(QString status) {
    return items(m_client, QStringLiteral("/api/admin/duas?status=") +
                               QString::fromUtf8(QUrl::toPercentEncoding(status)));
}

QCoro::Task<Dua> DuaService::moderate(qint64 id, QString status, std::optional<bool> isFeatured) {
    JsonText::Ordered body = JsonText::Ordered::object();
    body["status"] = JsonText::utf8(status);
    if (isFeatured)
        body["is_featured"] = *isFeatured;
    auto request = m_client.putJson(QStringLiteral("/api/admin/duas/%1").arg(id), JsonText::dump(body));
    const QJsonObject reply = co_await std::move(request);
    co_return changed(reply);
}

QCoro::Task<> DuaService::deleteDua(qint64 id) {
    auto request = m_client.del(QStringLiteral("/api/admin/duas/%1").arg(id));
    co_await std::move(request);
}
