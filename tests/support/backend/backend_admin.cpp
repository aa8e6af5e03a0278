// The administrators' paths: statistics, crash groups, abuse reports,
// mini-administrator accounts and user flags. Each one needs the role admin.
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>

namespace {
using BackendJson::orNull;
using BackendJson::text;

// The "?resolved=" and "?handled=" filters: absent, "1" or "0".
std::optional<bool> filterOf(const BackendRequest &r, const char *name, bool *bad) {
    if (!r.query.hasQueryItem(name))
        return std::nullopt;
    const QString v = r.query.queryItemValue(name);
    if (v != "1" && v != "0")
        *bad = true;
    return v == "1";
}
} // namespace

void TestBackend::recordCrash(const QJsonObject &report) {
    // Like reports (kind, message, location) are one group.
    const QString kind = text(report, "kind"), message = text(report, "message"),
                  location = text(report, "location");
    for (QJsonObject &g : crashGroups)
        if (text(g, "error_kind") == kind && text(g, "message") == message &&
            text(g, "location") == location) {
            g["occurrences"] = g.value("occurrences").toInt() + 1;
            g["last_seen"] = QString::number(++clock);
            g["is_resolved"] = 0;
            return;
        }
    int next = 1;
    for (const QJsonObject &g : std::as_const(crashGroups))
        next = std::max(next, g.value("id").toInt() + 1);
    const QString seen = QString::number(++clock);
    crashGroups.append({{"id", next},
                        {"occurrences", 1},
                        {"is_resolved", 0},
                        {"message", message},
                        {"error_kind", kind},
                        {"location", location.isEmpty() ? QJsonValue() : QJsonValue(location)},
                        {"platform", report.value("platform")},
                        {"app_version", report.value("app_version")},
                        {"os_version", report.value("os_version")},
                        {"sample_stack", report.value("stack")},
                        {"first_seen", seen},
                        {"last_seen", seen}});
}

void TestBackend::installAdminRoutes() {
    route("GET", "/api/admin/stats", Access::Admin, [this](const BackendRequest &) {
        QJsonObject users{{"total", int(m_users.size())}, {"new_7d", int(m_users.size())}};
        int minis = 0, emams = 0, trustedEmams = 0, blocked = 0;
        for (const BackendUser &u : std::as_const(m_users)) {
            minis += u.isMiniAdmin();
            emams += u.isEmam();
            trustedEmams += u.isEmam() && u.trusted;
            blocked += u.status == "blocked";
        }
        users["mini_admins"] = minis;
        users["emams"] = emams;
        users["trusted_emams"] = trustedEmams;
        users["blocked"] = blocked;
        int pendingDuas = 0, pendingNotices = 0, openReports = 0, unread = 0;
        for (const WallDua &d : std::as_const(duas))
            pendingDuas += d.status == "pending";
        int notices = 0;
        for (const JanazahNotice &n : std::as_const(janazahs)) {
            pendingNotices += n.status == "pending";
            notices += n.status != "finished";
        }
        for (const QJsonObject &r : std::as_const(reports))
            openReports += !r.value("is_handled").toBool();
        for (const SupportThread &t : std::as_const(supportThreads))
            unread += !t.isRead;
        const QJsonObject pending{{"duas", pendingDuas},
                                  {"janazahs", pendingNotices},
                                  {"reports", openReports},
                                  {"unread_contacts", unread}};
        const QJsonObject totals{
            {"duas", int(duas.size())}, {"janazahs", notices}, {"khatmas", 0},
            {"group_khatmas", 0},       {"circles", 0},        {"active_sessions", int(tokens.size())}};
        return BackendReply::json({{"users", users}, {"pending", pending}, {"totals", totals}});
    });

    route("GET", "/api/admin/crashes", Access::Admin, [this](const BackendRequest &r) {
        bool bad = false;
        const auto resolved = filterOf(r, "resolved", &bad);
        if (bad)
            return BackendReply::error(422, "resolved must be 1 or 0");
        QJsonArray out;
        for (const QJsonObject &g : std::as_const(crashGroups))
            if (!resolved || (g.value("is_resolved").toInt() == 1) == *resolved)
                out.append(g);
        return BackendReply::json({{"crashes", out}});
    });
    route("PUT", "/api/admin/crashes/:id", Access::Admin, [this](const BackendRequest &r) {
        const QJsonValue flag = r.json.toObject().value("resolved");
        if (!flag.isBool())
            return BackendReply::error(422, "resolved must be true or false");
        for (QJsonObject &g : crashGroups)
            if (QString::number(g.value("id").toInt()) == r.params.value("id")) {
                g["is_resolved"] = flag.toBool() ? 1 : 0;
                return BackendReply::json({{"ok", true}});
            }
        return BackendReply::error(404, "not found");
    });

    route("GET", "/api/admin/reports", Access::Admin, [this](const BackendRequest &r) {
        bool bad = false;
        const auto handled = filterOf(r, "handled", &bad);
        if (bad)
            return BackendReply::error(422, "handled must be 1 or 0");
        QJsonArray out;
        for (qsizetype i = 0; i < reports.size(); ++i) {
            const QJsonObject &stored = reports[i];
            const bool done = stored.value("is_handled").toBool();
            if (handled && done != *handled)
                continue;
            QJsonObject o{{"id", int(i + 1)},
                          {"content_type", stored.value("content_type")},
                          {"content_id", stored.value("content_id")},
                          {"is_handled", done},
                          {"reason", stored.value("reason")},
                          {"reporter_name", stored.value("reporter_name")},
                          {"content_preview", stored.value("content_preview")}};
            if (!stored.contains("content_preview") && stored.value("content_type") == "dua")
                for (const WallDua &d : std::as_const(duas))
                    if (d.id == stored.value("content_id").toInt())
                        o["content_preview"] = d.body;
            out.append(o);
        }
        return BackendReply::json({{"items", out}});
    });
    route("PUT", "/api/admin/reports/:id", Access::Admin, [this](const BackendRequest &r) {
        const QJsonValue flag = r.json.toObject().value("is_handled");
        if (!flag.isBool())
            return BackendReply::error(422, "is_handled must be true or false");
        bool ok = false;
        const int index = r.params.value("id").toInt(&ok) - 1;
        if (!ok || index < 0 || index >= reports.size())
            return BackendReply::error(404, "not found");
        reports[index]["is_handled"] = flag.toBool();
        return BackendReply::json({{"ok", true}});
    });

    route("GET", "/api/admin/mini-admins", Access::Admin, [this](const BackendRequest &) {
        QJsonArray out;
        for (const BackendUser &m : std::as_const(m_users)) {
            if (!m.isMiniAdmin())
                continue;
            int emams = 0, trustedEmams = 0, notices = 0, pending = 0;
            for (const BackendUser &e : std::as_const(m_users))
                if (e.isEmamOf(m.id)) {
                    ++emams;
                    trustedEmams += e.trusted;
                }
            for (const JanazahNotice &n : std::as_const(janazahs))
                if (m.supervises(n.country) && n.status != "finished") {
                    ++notices;
                    pending += n.status == "pending";
                }
            out.append(QJsonObject{{"id", m.id},
                                   {"name", m.name},
                                   {"trusted", m.trusted},
                                   {"status", m.status},
                                   {"emams", emams},
                                   {"trusted_emams", trustedEmams},
                                   {"janazahs", notices},
                                   {"pending_janazahs", pending},
                                   {"phone", orNull(m.phone)},
                                   {"country", orNull(m.country)},
                                   {"city", orNull(m.city)},
                                   {"last_login_at", orNull(m.lastLoginAt)}});
        }
        return BackendReply::json({{"items", out}});
    });
    route("POST", "/api/admin/mini-admins", Access::Admin, [this](const BackendRequest &r) {
        const QJsonObject b = r.json.toObject();
        for (const char *key : {"name", "phone", "password", "country"})
            if (text(b, key).trimmed().isEmpty())
                return BackendReply::error(422, QString("%1 is required").arg(key));
        if (b.contains("trusted") && !b.value("trusted").isBool())
            return BackendReply::error(422, "trusted must be true or false");
        for (const BackendUser &u : std::as_const(m_users))
            if (u.phone == text(b, "phone"))
                return BackendReply::error(422, "رقم الهاتف مستخدم من قبل.");
        const int id = addUser(text(b, "name"), {}, text(b, "password"), "mini_admin", text(b, "phone"));
        BackendUser *u = user(id);
        u->country = text(b, "country");
        u->city = text(b, "city");
        u->trusted = b.value("trusted").toBool();
        return BackendReply::json({{"ok", true}, {"id", id}}, 201);
    });

    route("PUT", "/api/admin/users/:id", Access::Admin, [this](const BackendRequest &r) {
        const QJsonObject b = r.json.toObject();
        BackendUser *target = user(r.params.value("id").toInt());
        if (!target)
            return BackendReply::error(404, "not found");
        if (target->isAdmin())
            return BackendReply::error(403, "Administrators cannot be changed here.");
        if (b.contains("trusted") && !b.value("trusted").isBool())
            return BackendReply::error(422, "trusted must be true or false");
        const QString status = b.value("status").toString();
        if (b.contains("status") && status != "active" && status != "blocked")
            return BackendReply::error(422, "status must be active or blocked");
        if (b.contains("trusted"))
            target->trusted = b.value("trusted").toBool();
        if (b.contains("status")) {
            target->status = status;
            if (status == "blocked")
                for (auto it = tokens.begin(); it != tokens.end();)
                    it = it.value() == target->id ? tokens.erase(it) : std::next(it);
        }
        return BackendReply::json({{"ok", true}});
    });
}
