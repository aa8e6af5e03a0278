#include "core/admin/mini_admin_service.h"

#include "core/admin/admin_json.h"
#include "core/api/api_client.h"

MiniEmam MiniEmam::fromJson(const QJsonObject &o) {
    const AdminJson j(o);
    MiniEmam e;
    e.readAccount(o);
    j.readTexts({{"area", &e.area}, {"masjid", &e.masjid}, {"address", &e.address}});
    return e;
}

MiniJanazah MiniJanazah::fromJson(const QJsonObject &o) {
    const AdminJson j(o);
    MiniJanazah n;
    n.id = j.number("id");
    n.deceasedName = j.text("deceased_name");
    n.status = j.text("status", QStringLiteral("pending"));
    j.readTexts({{"area", &n.area},
                 {"masjid", &n.masjid},
                 {"city", &n.city},
                 {"prayer_slot", &n.prayerSlot},
                 {"prayer_date", &n.prayerDate},
                 {"emam_name", &n.emamName},
                 {"emam_phone", &n.emamPhone}});
    return n;
}

namespace {
QString emamPath(qint64 id) {
    return QStringLiteral("/api/mini/emams/") + QString::number(id);
}
} // namespace

QCoro::Task<QList<MiniEmam>> MiniAdminService::emams() {
    return AdminJson::fetchRecords<MiniEmam>(m_client, QStringLiteral("/api/mini/emams"), "items");
}

QByteArray MiniAdminService::createEmamBody(const EmamInput &emam) {
    using JsonText::utf8;
    JsonText::Ordered body = JsonText::Ordered::object();
    body["name"] = utf8(emam.name);
    body["phone"] = utf8(emam.phone);
    body["password"] = utf8(emam.password);
    const std::pair<const char *, const QString *> place[] = {
        {"city", &emam.city}, {"area", &emam.area}, {"masjid", &emam.masjid}, {"address", &emam.address}};
    for (const auto &[key, value] : place)
        if (!value->isEmpty())
            body[key] = utf8(*value);
    body["trusted"] = emam.trusted;
    return JsonText::dump(body);
}

JsonText::Ordered MiniAdminService::editFields(const EmamInput &emam) {
    using JsonText::utf8;
    JsonText::Ordered body = JsonText::Ordered::object();
    body["name"] = utf8(emam.name);
    body["phone"] = utf8(emam.phone);
    if (!emam.password.isEmpty())
        body["password"] = utf8(emam.password);
    body["city"] = utf8(emam.city);
    body["area"] = utf8(emam.area);
    body["masjid"] = utf8(emam.masjid);
    body["address"] = utf8(emam.address);
    body["trusted"] = emam.trusted;
    return body;
}

QCoro::Task<MiniEmam> MiniAdminService::createEmam(EmamInput emam) {
    auto request = m_client.postJson(QStringLiteral("/api/mini/emams"), createEmamBody(emam));
    emam.password.clear(); // not kept while the request runs
    const QJsonObject reply = co_await std::move(request);
    co_return MiniEmam::fromJson(AdminJson::object(reply, "item"));
}

QCoro::Task<MiniEmam> MiniAdminService::updateEmam(qint64 id, JsonText::Ordered fields) {
    auto request = m_client.putJson(emamPath(id), JsonText::dump(fields));
    fields = JsonText::Ordered(); // a typed password is not kept
    const QJsonObject reply = co_await std::move(request);
    co_return MiniEmam::fromJson(AdminJson::object(reply, "item"));
}

QCoro::Task<> MiniAdminService::blockEmam(qint64 id) {
    auto request = m_client.del(emamPath(id));
    co_await std::move(request);
}

QCoro::Task<QList<MiniJanazah>> MiniAdminService::janazahs(QString status) {
    return AdminJson::fetchRecords<MiniJanazah>(
        m_client, QStringLiteral("/api/mini/janazah?status=") + status, "items");
}

QCoro::Task<> MiniAdminService::decideJanazah(qint64 id, const char *decision) {
    auto request = m_client.postJson(
        QStringLiteral("/api/mini/janazah/%1/%2").arg(id).arg(QLatin1String(decision)), "{}");
    co_await std::move(request);
}

QCoro::Task<> MiniAdminService::approveJanazah(qint64 id) {
    return decideJanazah(id, "approve");
}

QCoro::Task<> MiniAdminService::rejectJanazah(qint64 id) {
    return decideJanazah(id, "reject");
}
