// The mini-administrators' paths: their own imam accounts (the notices of
// their country are served with the funeral-notice store). An administrator
// is not a mini-administrator here: it has no imams of its own.
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>

namespace {
using BackendJson::orNull;
using BackendJson::text;

QJsonObject emamJson(const BackendUser &u) {
    return {{"id", u.id},
            {"name", u.name},
            {"trusted", u.trusted},
            {"status", u.status},
            {"phone", orNull(u.phone)},
            {"city", orNull(u.city)},
            {"area", orNull(u.area)},
            {"masjid", orNull(u.masjid)},
            {"address", orNull(u.address)}};
}

// A text field of an imam's body: absent leaves it, a string sets it,
// anything else is refused.
bool setText(const QJsonObject &b, const char *key, QString &field) {
    if (!b.contains(key))
        return true;
    if (!b.value(key).isString())
        return false;
    field = b.value(key).toString();
    return true;
}
} // namespace

void TestBackend::installMiniRoutes() {
    // An imam of the caller, or null (someone else's imam looks absent).
    auto ownEmam = [this](const BackendRequest &r) -> BackendUser * {
        BackendUser *e = user(r.params.value("id").toInt());
        return e && e->isEmamOf(r.user->id) ? e : nullptr;
    };
    route("GET", "/api/mini/emams", Access::MiniAdmin, [this](const BackendRequest &r) {
        QJsonArray out;
        for (const BackendUser &u : std::as_const(m_users))
            if (u.isEmamOf(r.user->id))
                out.append(emamJson(u));
        return BackendReply::json({{"items", out}});
    });
    route("POST", "/api/mini/emams", Access::MiniAdmin, [this](const BackendRequest &r) {
        const QJsonObject b = r.json.toObject();
        for (const char *key : {"name", "phone", "password"})
            if (text(b, key).trimmed().isEmpty())
                return BackendReply::error(422, QString("%1 is required").arg(key));
        for (const BackendUser &u : std::as_const(m_users))
            if (u.phone == text(b, "phone"))
                return BackendReply::error(422, "رقم الهاتف مستخدم من قبل.");
        const int manager = r.user->id;
        const QString country = r.user->country;
        const int id = addUser(text(b, "name"), {}, text(b, "password"), "emam", text(b, "phone"));
        BackendUser *e = user(id);
        e->managerId = manager;
        e->country = country;
        for (auto [key, field] : {std::pair{"city", &e->city},
                                  {"area", &e->area},
                                  {"masjid", &e->masjid},
                                  {"address", &e->address}})
            if (!setText(b, key, *field))
                return BackendReply::error(422, QString("%1 must be text").arg(key));
        e->trusted = b.value("trusted").toBool();
        return BackendReply::json({{"item", emamJson(*e)}}, 201);
    });
    route("PUT", "/api/mini/emams/:id", Access::MiniAdmin, [ownEmam](const BackendRequest &r) {
        BackendUser *e = ownEmam(r);
        if (!e)
            return BackendReply::error(404, "not found");
        const QJsonObject b = r.json.toObject();
        BackendUser changed = *e;
        for (auto [key, field] : {std::pair{"name", &changed.name},
                                  {"phone", &changed.phone},
                                  {"password", &changed.password},
                                  {"city", &changed.city},
                                  {"area", &changed.area},
                                  {"masjid", &changed.masjid},
                                  {"address", &changed.address}})
            if (!setText(b, key, *field))
                return BackendReply::error(422, QString("%1 must be text").arg(key));
        if (changed.name.trimmed().isEmpty() || changed.password.isEmpty())
            return BackendReply::error(422, "name and password cannot be empty");
        if (b.contains("trusted"))
            changed.trusted = b.value("trusted").toBool();
        *e = changed;
        return BackendReply::json({{"item", emamJson(*e)}});
    });
    route("DELETE", "/api/mini/emams/:id", Access::MiniAdmin, [this, ownEmam](const BackendRequest &r) {
        BackendUser *e = ownEmam(r);
        if (!e)
            return BackendReply::error(404, "not found");
        e->status = "blocked";
        for (auto it = tokens.begin(); it != tokens.end();)
            it = it.value() == e->id ? tokens.erase(it) : std::next(it);
        return BackendReply::json({{"ok", true}});
    });

    // The notices of the mini-administrator's country and its decisions.
    installMiniJanazahRoutes();
}
