#include "core/admin/admin_service.h"

#include "core/admin/admin_json.h"
#include "core/api/api_client.h"
#include "core/json/json_text.h"

namespace {
QString filtered(const char *path, const char *name, std::optional<bool> filter) {
    QString p = QLatin1String(path);
    if (filter)
        p += QLatin1Char('?') + QLatin1String(name) + QLatin1Char('=') + QLatin1Char(*filter ? '1' : '0');
    return p;
}

QByteArray flagBody(const char *key, bool flag) {
    JsonText::Ordered body = JsonText::Ordered::object();
    body[key] = flag;
    return JsonText::dump(body);
}
} // namespace

AdminStats AdminStats::fromJson(const QJsonObject &o) {
    return {AdminJson::ints(o.value("users")), AdminJson::ints(o.value("pending")),
            AdminJson::ints(o.value("totals"))};
}

AdminCrash AdminCrash::fromJson(const QJsonObject &o) {
    const AdminJson j(o);
    AdminCrash c;
    c.id = j.number("id");
    c.occurrences = j.number("occurrences", 1);
    c.resolved = j.number("is_resolved") == 1;
    c.message = j.optionalText("message");
    c.errorKind = j.optionalText("error_kind");
    c.location = j.optionalText("location");
    c.platform = j.optionalText("platform");
    c.appVersion = j.optionalText("app_version");
    c.osVersion = j.optionalText("os_version");
    c.deviceModel = j.optionalText("device_model");
    c.sampleStack = j.optionalText("sample_stack");
    c.firstSeen = j.optionalText("first_seen");
    c.lastSeen = j.optionalText("last_seen");
    return c;
}

AdminReport AdminReport::fromJson(const QJsonObject &o) {
    const AdminJson j(o);
    AdminReport r;
    r.id = j.number("id");
    r.contentType = j.text("content_type");
    r.contentId = j.number("content_id");
    r.handled = j.isTrue("is_handled");
    r.contentPreview = j.optionalText("content_preview");
    r.reason = j.optionalText("reason");
    r.reporterName = j.optionalText("reporter_name");
    return r;
}

AdminMini AdminMini::fromJson(const QJsonObject &o) {
    const AdminJson j(o);
    AdminMini m;
    m.id = j.number("id");
    m.name = j.text("name");
    m.trusted = j.isTrue("trusted");
    m.status = j.text("status", QStringLiteral("active"));
    m.emams = j.number("emams");
    m.trustedEmams = j.number("trusted_emams");
    m.janazahs = j.number("janazahs");
    m.pendingJanazahs = j.number("pending_janazahs");
    m.phone = j.optionalText("phone");
    m.country = j.optionalText("country");
    m.city = j.optionalText("city");
    m.lastLogin = j.optionalText("last_login_at");
    return m;
}

template <class Record> static QList<Record> records(const QJsonObject &reply, const char *key) {
    QList<Record> out;
    for (const QJsonObject &o : AdminJson::list(reply, key))
        out.append(Record::fromJson(o));
    return out;
}

QCoro::Task<AdminStats> AdminService::stats() {
    auto request = m_client.get(QStringLiteral("/api/admin/stats"));
    const QJsonObject reply = co_await std::move(request);
    co_return AdminStats::fromJson(reply);
}

QCoro::Task<QList<AdminCrash>> AdminService::crashes(std::optional<bool> resolved) {
    auto request = m_client.get(filtered("/api/admin/crashes", "resolved", resolved));
    const QJsonObject reply = co_await std::move(request);
    co_return records<AdminCrash>(reply, "crashes");
}

QCoro::Task<> AdminService::setCrashResolved(qint64 id, bool resolved) {
    auto request = m_client.putJson(QStringLiteral("/api/admin/crashes/") + QString::number(id),
                                    flagBody("resolved", resolved));
    co_await std::move(request);
}

QCoro::Task<QList<AdminReport>> AdminService::reports(std::optional<bool> handled) {
    auto request = m_client.get(filtered("/api/admin/reports", "handled", handled));
    const QJsonObject reply = co_await std::move(request);
    co_return records<AdminReport>(reply, "items");
}

QCoro::Task<> AdminService::setReportHandled(qint64 id, bool handled) {
    auto request = m_client.putJson(QStringLiteral("/api/admin/reports/") + QString::number(id),
                                    flagBody("is_handled", handled));
    co_await std::move(request);
}

QCoro::Task<QList<AdminMini>> AdminService::miniAdmins() {
    auto request = m_client.get(QStringLiteral("/api/admin/mini-admins"));
    const QJsonObject reply = co_await std::move(request);
    co_return records<AdminMini>(reply, "items");
}

QByteArray AdminService::createMiniAdminBody(const NewMini &mini) {
    using JsonText::utf8;
    JsonText::Ordered body = JsonText::Ordered::object();
    body["name"] = utf8(mini.name);
    body["phone"] = utf8(mini.phone);
    body["password"] = utf8(mini.password);
    body["country"] = utf8(mini.country);
    if (!mini.city.isEmpty())
        body["city"] = utf8(mini.city);
    body["trusted"] = mini.trusted;
    return JsonText::dump(body);
}

QCoro::Task<> AdminService::createMiniAdmin(NewMini mini) {
    auto request = m_client.postJson(QStringLiteral("/api/admin/mini-admins"), createMiniAdminBody(mini));
    // The password is not kept while the request runs.
    mini.password.clear();
    co_await std::move(request);
}

QByteArray AdminService::userFlagsBody(std::optional<bool> trusted, const std::optional<QString> &status) {
    JsonText::Ordered body = JsonText::Ordered::object();
    if (trusted)
        body["trusted"] = *trusted;
    if (status)
        body["status"] = JsonText::utf8(*status);
    return JsonText::dump(body);
}

QCoro::Task<> AdminService::setUserFlags(qint64 id, std::optional<bool> trusted,
                                         std::optional<QString> status) {
    auto request = m_client.putJson(QStringLiteral("/api/admin/users/") + QString::number(id),
                                    userFlagsBody(trusted, status));
    co_await std::move(request);
}
