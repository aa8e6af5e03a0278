#include "core/admin/mini_admin_service.h"

#include "core/admin/admin_json.h"
#include "core/api/api_client.h"

MiniEmam MiniEmam::fromJson(const QJsonObject &o) {
    const AdminJson j(o);
    MiniEmam e;
    e.id = j.number("id");
    e.name = j.text("name");
    e.trusted = j.isTrue("trusted");
    e.status = j.text("status", QStringLiteral("active"));
    e.phone = j.optionalText("phone");
    e.city = j.optionalText("city");
    e.area = j.optionalText("area");
    e.masjid = j.optionalText("masjid");
    e.address = j.optionalText("address");
    return e;
}

MiniJanazah MiniJanazah::fromJson(const QJsonObject &o) {
    const AdminJson j(o);
    MiniJanazah n;
    n.id = j.number("id");
    n.deceasedName = j.text("deceased_name");
    n.status = j.text("status", QStringLiteral("pending"));
    n.area = j.optionalText("area");
    n.masjid = j.optionalText("masjid");
    n.city = j.optionalText("city");
    n.prayerSlot = j.optionalText("prayer_slot");
    n.prayerDate = j.optionalText("prayer_date");
    n.emamName = j.optionalText("emam_name");
    n.emamPhone = j.optionalText("emam_phone");
    return n;
}

namespace {
QString emamPath(qint64 id) {
    return QStringLiteral("/api/mini/emams/") + QString::number(id);
}
} // namespace

QCoro::Task<QList<MiniEmam>> MiniAdminService::emams() {
    auto request = m_client.get(QStringLiteral("/api/mini/emams"));
    const QJsonObject reply = co_await std::move(request);
    QList<MiniEmam> out;
    for (const QJsonObject &o : AdminJson::list(reply, "items"))
        out.append(MiniEmam::fromJson(o));
    co_return out;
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
    auto request = m_client.get(QStringLiteral("/api/mini/janazah?status=") + status);
    const QJsonObject reply = co_await std::move(request);
    QList<MiniJanazah> out;
    for (const QJsonObject &o : AdminJson::list(reply, "items"))
        out.append(MiniJanazah::fromJson(o));
    co_return out;
}

QCoro::Task<> MiniAdminService::approveJanazah(qint64 id) {
    auto request = m_client.postJson(
        QStringLiteral("/api/mini/janazah/") + QString::number(id) + QStringLiteral("/approve"), "{}");
    co_await std::move(request);
}

QCoro::Task<> MiniAdminService::rejectJanazah(qint64 id) {
    auto request = m_client.postJson(
        QStringLiteral("/api/mini/janazah/") + QString::number(id) + QStringLiteral("/reject"), "{}");
    co_await std::move(request);
}
