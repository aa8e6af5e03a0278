#include "core/groups/circle_service.h"

#include "core/api/api_client.h"
#include "core/api/reply_json.h"
#include "core/json/json_text.h"

using namespace ReplyJson;

CircleService::CircleService(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_backend(client, prefs, device) {}

QCoro::Task<QList<Circle>> CircleService::mine() {
    auto request =
        m_backend.client().get(QStringLiteral("/api/circles?device_id=") + m_backend.deviceIdQuery());
    const QJsonObject reply = co_await std::move(request);
    QList<Circle> out;
    for (const QJsonObject &o : objects(reply, "items"))
        out.append({number(o, "id", 0), text(o, "name"), text(o, "code"), number(o, "members", 0)});
    co_return out;
}

QCoro::Task<CircleBoard> CircleService::leaderboard(int id) {
    auto request = m_backend.client().get(
        QStringLiteral("/api/circles/%1?device_id=%2").arg(id).arg(m_backend.deviceIdQuery()));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue replyId = reply.value("id");
    if (!replyId.isUndefined() && !replyId.isDouble())
        typeError("id");
    text(reply, "name");
    text(reply, "code");
    CircleBoard board;
    for (const QJsonObject &m : objects(reply, "members")) {
        const QString name = text(m, "name");
        board.members.append({name.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(name),
                              number(m, "pages", 0), flag(m, "mine")});
    }
    co_return board;
}

QCoro::Task<QJsonObject> CircleService::enter(QString path, const char *key, QString value) {
    // The member shows without a name; the key names the circle.
    JsonText::Ordered body;
    body["device_id"] = JsonText::utf8(m_backend.deviceId());
    body[key] = JsonText::utf8(value.trimmed());
    body["member_name"] = "";
    auto request = m_backend.client().postJson(path, JsonText::dump(body));
    co_return co_await std::move(request);
}

QCoro::Task<CreatedCircle> CircleService::create(QString name) {
    auto request = enter(QStringLiteral("/api/circles"), "name", std::move(name));
    const QJsonObject reply = co_await std::move(request);
    co_return CreatedCircle{text(reply, "code"), number(reply, "id", 0)};
}

QCoro::Task<int> CircleService::join(QString code) {
    auto request = enter(QStringLiteral("/api/circles/join"), "code", std::move(code));
    const QJsonObject reply = co_await std::move(request);
    co_return number(reply, "id", 0);
}

QCoro::Task<> CircleService::updateProgress(int id, int pages) {
    JsonText::Ordered body;
    body["device_id"] = JsonText::utf8(m_backend.deviceId());
    body["pages"] = pages;
    auto request =
        m_backend.client().postJson(QStringLiteral("/api/circles/%1/progress").arg(id), JsonText::dump(body));
    co_await std::move(request);
}
