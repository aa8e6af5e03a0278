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

// PUT {"key": flag} to the record at path + id.
QCoro::Task<> putFlag(ApiClient &client, const char *path, qint64 id, const char *key, bool flag) {
    JsonText::Ordered body = JsonText::Ordered::object();
    body[key] = flag;
    auto request = client.putJson(QLatin1String(path) + QString::number(id), JsonText::dump(body));
    co_await std::move(request);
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
    j.readTexts({{"message", &c.message},
                 {"error_kind", &c.errorKind},
                 {"location", &c.location},
                 {"platform", &c.platform},
                 {"app_version", &c.appVersion},
                 {"os_version", &c.osVersion},
                 {"device_model", &c.deviceModel},
                 {"sample_stack", &c.sampleStack},
                 {"first_seen", &c.firstSeen},
                 {"last_seen", &c.lastSeen}});
    return c;
}

AdminReport AdminReport::fromJson(const QJsonObject &o) {
    const AdminJson j(o);
    AdminReport r;
    r.id = j.number("id");
    r.contentType = j.text("content_type");
    r.contentId = j.number("content_id");
    r.handled = j.isTrue("is_handled");
    j.readTexts(
        {{"content_preview", &r.contentPreview}, {"reason", &r.reason}, {"reporter_name", &r.reporterName}});
    return r;
}

AdminMini AdminMini::fromJson(const QJsonObject &o) {
    const AdminJson j(o);
    AdminMini m;
    m.readAccount(o);
    m.emams = j.number("emams");
    m.trustedEmams = j.number("trusted_emams");
    m.janazahs = j.number("janazahs");
    m.pendingJanazahs = j.number("pending_janazahs");
    j.readTexts({{"country", &m.country}, {"last_login_at", &m.lastLogin}});
    return m;
}

QCoro::Task<AdminStats> AdminService::stats() {
    auto request = m_client.get(QStringLiteral("/api/admin/stats"));
    const QJsonObject reply = co_await std::move(request);
    co_return AdminStats::fromJson(reply);
}

QCoro::Task<QList<AdminCrash>> AdminService::crashes(std::optional<bool> resolved) {
    return AdminJson::fetchRecords<AdminCrash>(m_client, filtered("/api/admin/crashes", "resolved", resolved),
                                               "crashes");
}

QCoro::Task<> AdminService::setCrashResolved(qint64 id, bool resolved) {
    return putFlag(m_client, "/api/admin/crashes/", id, "resolved", resolved);
}

QCoro::Task<QList<AdminReport>> AdminService::reports(std::optional<bool> handled) {
    return AdminJson::fetchRecords<AdminReport>(m_client, filtered("/api/admin/reports", "handled", handled),
                                                "items");
}

QCoro::Task<> AdminService::setReportHandled(qint64 id, bool handled) {
    return putFlag(m_client, "/api/admin/reports/", id, "is_handled", handled);
}

QCoro::Task<QList<AdminMini>> AdminService::miniAdmins() {
    return AdminJson::fetchRecords<AdminMini>(m_client, QStringLiteral("/api/admin/mini-admins"), "items");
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
