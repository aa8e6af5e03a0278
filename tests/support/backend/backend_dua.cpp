// The du'a wall: approved du'as for everyone, submissions from signed-in
// users, and moderation for administrators.
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>

namespace {
QJsonValue authorValue(const QString &author) {
    return author.isEmpty() ? QJsonValue() : QJsonValue(author);
}

QJsonObject wallJson(const TestBackend::WallDua &d) {
    return {{"id", d.id},
            {"body", d.body},
            {"ameen_count", d.ameen},
            {"is_featured", d.featured},
            {"author_name", authorValue(d.author)},
            {"status", d.status},
            {"created_at", "2025-01-05 14:03:00"}};
}

bool knownStatus(const QString &s) {
    return s == "pending" || s == "approved" || s == "rejected";
}
} // namespace

QJsonObject TestBackend::dailyDuaJson() const {
    return {{"id", dailyDua->id},
            {"body", dailyDua->text},
            {"ameen_count", dailyDua->ameen},
            {"is_featured", true},
            {"author_name", authorValue(dailyDua->author)},
            {"status", "approved"}};
}

BackendReply TestBackend::duaAmeen(int id) {
    if (dailyDua && id == dailyDua->id) {
        ++dailyDua->ameen;
        return BackendReply::json({{"item", dailyDuaJson()}});
    }
    for (WallDua &d : duas)
        if (d.id == id && d.status == "approved") {
            ++d.ameen;
            return BackendReply::json({{"item", wallJson(d)}});
        }
    return BackendReply::error(404, "not found");
}

void TestBackend::installDuaRoutes() {
    auto find = [this](const BackendRequest &r) -> WallDua * {
        const int id = r.params.value("id").toInt();
        for (WallDua &d : duas)
            if (d.id == id)
                return &d;
        return nullptr;
    };
    route("GET", "/api/duas", Access::Public, [this](const BackendRequest &) {
        QJsonArray items;
        for (const WallDua &d : duas)
            if (d.status == "approved")
                items.append(wallJson(d));
        return BackendReply::json({{"items", items}});
    });
    route("GET", "/api/duas/featured", Access::Public, [this](const BackendRequest &) {
        for (const WallDua &d : duas)
            if (d.status == "approved" && d.featured)
                return BackendReply::json({{"item", wallJson(d)}});
        return BackendReply::json({{"item", QJsonValue()}});
    });
    route("POST", "/api/duas/:id/ameen", Access::Public,
          [this](const BackendRequest &r) { return duaAmeen(r.params.value("id").toInt()); });
    route("POST", "/api/duas", Access::User, [this](const BackendRequest &r) {
        const QJsonObject o = r.json.toObject();
        const QJsonValue body = o.value("body"), author = o.value("author_name");
        if (!body.isString() || body.toString().trimmed().isEmpty() || body.toString().size() > 1000)
            return BackendReply::error(422, "The body field is required.");
        if (!author.isUndefined() && !author.isString())
            return BackendReply::error(422, "The author name must be a string.");
        WallDua d;
        d.id = nextDuaId++;
        d.body = body.toString();
        d.author = author.toString();
        d.userId = r.user->id;
        duas.append(d);
        return BackendReply::json({{"id", d.id}, {"status", d.status}}, 201);
    });
    route("GET", "/api/admin/duas", Access::Admin, [this](const BackendRequest &r) {
        const QString status = r.query.queryItemValue("status", QUrl::FullyDecoded);
        if (!knownStatus(status))
            return BackendReply::error(422, "Unknown status.");
        QJsonArray items;
        for (const WallDua &d : duas)
            if (d.status == status)
                items.append(wallJson(d));
        return BackendReply::json({{"items", items}});
    });
    route("PUT", "/api/admin/duas/:id", Access::Admin, [this, find](const BackendRequest &r) {
        WallDua *d = find(r);
        if (!d)
            return BackendReply::error(404, "Not found.");
        const QJsonObject o = r.json.toObject();
        const QString status = o.value("status").toString();
        const QJsonValue featured = o.value("is_featured");
        if (!knownStatus(status) || (!featured.isUndefined() && !featured.isBool()))
            return BackendReply::error(422, "Invalid moderation.");
        d->status = status;
        if (status != "approved")
            d->featured = false;
        else if (featured.toBool()) {
            // One du'a of the day at a time.
            for (WallDua &other : duas)
                other.featured = false;
            d->featured = true;
        } else if (featured.isBool())
            d->featured = false;
        return BackendReply::json({{"item", wallJson(*d)}});
    });
    route("DELETE", "/api/admin/duas/:id", Access::Admin, [this](const BackendRequest &r) {
        const int id = r.params.value("id").toInt();
        const auto removed = duas.removeIf([id](const WallDua &d) { return d.id == id; });
        return removed ? BackendReply::json({{"ok", true}}) : BackendReply::error(404, "Not found.");
    });
}
