#include "core/groups/group_khatma_service.h"

#include "core/api/api_client.h"
#include "core/api/reply_json.h"
#include "core/json/json_text.h"

using namespace ReplyJson;

GroupKhatmaService::GroupKhatmaService(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_backend(client, prefs, device) {}

QCoro::Task<QList<GroupKhatma>> GroupKhatmaService::list() {
    auto request = m_backend.client().get(QStringLiteral("/api/group-khatma"));
    const QJsonObject reply = co_await std::move(request);
    QList<GroupKhatma> out;
    for (const QJsonObject &o : objects(reply, "items"))
        out.append({number(o, "id", 0), text(o, "dedicatee"), number(o, "total", 30), number(o, "done", 0),
                    number(o, "claimed", 0), flag(o, "completed")});
    co_return out;
}

QCoro::Task<GroupKhatmaDetail> GroupKhatmaService::detail(int id) {
    auto request = m_backend.client().get(
        QStringLiteral("/api/group-khatma/%1?device_id=%2").arg(id).arg(m_backend.deviceIdQuery()));
    const QJsonObject reply = co_await std::move(request);
    number(reply, "id", 0);
    GroupKhatmaDetail d{text(reply, "dedicatee"), flag(reply, "completed"), {}};
    for (const QJsonObject &p : objects(reply, "parts")) {
        const QJsonValue name = p.value("name");
        if (!name.isUndefined() && !name.isNull() && !name.isString())
            typeError("name");
        d.parts.append({number(p, "juz", 0), flag(p, "claimed"), flag(p, "done"), flag(p, "mine")});
    }
    co_return d;
}

QCoro::Task<int> GroupKhatmaService::create(QString dedicatee) {
    JsonText::Ordered body;
    body["device_id"] = JsonText::utf8(m_backend.deviceId());
    body["dedicatee"] = JsonText::utf8(dedicatee.trimmed());
    auto request = m_backend.client().postJson(QStringLiteral("/api/group-khatma"), JsonText::dump(body));
    const QJsonObject reply = co_await std::move(request);
    co_return number(reply, "id", 0);
}

QCoro::Task<> GroupKhatmaService::claim(int id, int juz, bool shareName) {
    JsonText::Ordered body;
    body["device_id"] = JsonText::utf8(m_backend.deviceId());
    body["juz"] = juz;
    body["share_name"] = shareName;
    auto request = m_backend.client().postJson(QStringLiteral("/api/group-khatma/%1/claim").arg(id),
                                               JsonText::dump(body));
    co_await std::move(request);
}

QCoro::Task<bool> GroupKhatmaService::markDone(int id, int juz) {
    JsonText::Ordered body;
    body["device_id"] = JsonText::utf8(m_backend.deviceId());
    body["juz"] = juz;
    auto request = m_backend.client().postJson(QStringLiteral("/api/group-khatma/%1/done").arg(id),
                                               JsonText::dump(body));
    const QJsonObject reply = co_await std::move(request);
    co_return flag(reply, "completed");
}
