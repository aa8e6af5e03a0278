#include "core/khatma/khatma_service.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/reply_json.h"
#include "core/device/device_identity.h"
#include "core/json/json_text.h"
#include "core/notifications/notification_ids.h"
#include "json_fields.h"
#include "preference_store.h"

#include <QJsonArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKhatma, "nuravo.khatma")

using namespace ReplyJson;

KhatmaService::KhatmaService(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_backend(client, prefs, device) {}

QCoro::Task<bool> KhatmaService::recordCompletion(int khatmaNo, std::optional<QString> name,
                                                  std::optional<QString> country) {
    JsonText::Ordered body;
    body["device_id"] = JsonText::utf8(m_backend.deviceId());
    const QString trimmedName = name.value_or(QString()).trimmed();
    const QString trimmedCountry = country.value_or(QString()).trimmed();
    if (!trimmedName.isEmpty())
        body["name"] = JsonText::utf8(trimmedName);
    if (!trimmedCountry.isEmpty())
        body["country"] = JsonText::utf8(trimmedCountry);
    body["khatma_no"] = khatmaNo;
    auto request = m_backend.client().postJson(QStringLiteral("/api/khatma"), JsonText::dump(body));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue id = reply.value("id");
    co_return !id.isUndefined() && !id.isNull();
}

QCoro::Task<KhatmaWall> KhatmaService::fetchWall() {
    auto request = m_backend.client().get(QStringLiteral("/api/khatma"));
    const QJsonObject reply = co_await std::move(request);
    KhatmaWall wall;
    wall.total = number(reply, "total", 0);
    const QJsonValue items = reply.value("items");
    if (!items.isUndefined() && !items.isNull() && !items.isArray())
        typeError("items");
    for (const QJsonValue &v : items.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject item = v.toObject();
        number(item, "id", 0);
        number(item, "ameen_count", 0);
        wall.entries.append({JsonField::trimmedText(item.value("name")),
                             JsonField::trimmedText(item.value("country")), number(item, "khatma_no", 1)});
    }
    co_return wall;
}

QCoro::Task<std::optional<KhatmaDaily>> KhatmaService::fetchDaily() {
    auto request = m_backend.client().get(QStringLiteral("/api/khatma/daily"));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue name = reply.value("name");
    if (!name.isString() || name.toString().trimmed().isEmpty() || reply.value("id").isUndefined())
        co_return std::nullopt;
    number(reply, "khatma_no", 1);
    co_return KhatmaDaily{number(reply, "id", 0), name.toString().trimmed(), number(reply, "ameen_count", 0)};
}

QCoro::Task<KhatmaDaily> KhatmaService::ameen(int id) {
    auto request = m_backend.client().post(QStringLiteral("/api/khatma/%1/ameen").arg(id),
                                           QJsonObject{{"device_id", m_backend.deviceId()}});
    const QJsonObject reply = co_await std::move(request);
    co_return KhatmaDaily{number(reply, "id", 0), JsonField::textOf(reply.value("name")).trimmed(),
                          number(reply, "ameen_count", 0)};
}

void KhatmaService::dispose() {
    m_backend.dispose();
}

KhatmaNotifier::KhatmaNotifier(Show show, ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_show(std::move(show)), m_service(client, prefs, device), m_prefs(prefs) {}

QCoro::Task<> KhatmaNotifier::checkOnOpen() {
    PreferenceStore &prefs = m_prefs ? *m_prefs : PreferenceStore::instance();
    std::optional<KhatmaDaily> daily;
    try {
        auto request = m_service.fetchDaily();
        daily = co_await std::move(request);
    } catch (const ApiException &e) {
        qCWarning(lcKhatma).noquote() << "[khatma-notif] check failed: " + e.message;
        co_return;
    } catch (const std::exception &e) {
        qCWarning(lcKhatma).noquote() << "[khatma-notif] check failed: " + QString::fromUtf8(e.what());
        co_return;
    }
    if (!daily)
        co_return;
    const qint64 seen = prefs.getInt("khatma_notif_seen_id").value_or(0);
    if (seen == 0) {
        prefs.setInt("khatma_notif_seen_id", daily->id);
        co_return;
    }
    if (seen == daily->id)
        co_return;
    // A notification that was not shown is logged; the id still counts as seen.
    QString error;
    try {
        if (m_show) {
            auto shown = m_show(NotificationIds::KhatmaCompleter,
                                QStringLiteral("ادعُ له بالتوفيق 🤲"),
                                daily->name + QStringLiteral(" أتمّ ختمة القرآن — يا ربّ وفِّقه وارزقه."));
            error = co_await std::move(shown);
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty())
        qCWarning(lcKhatma).noquote() << "[khatma-notif] show failed: " + error;
    prefs.setInt("khatma_notif_seen_id", daily->id);
}
