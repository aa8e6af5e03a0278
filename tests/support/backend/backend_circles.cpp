// Memorisation circles: a signed-in user's circles, joined by a code; only
// members read a board and report their pages.
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>

#include <algorithm>

int TestBackend::addCircle(const QString &name, const QList<CircleMemberRec> &members) {
    CircleRec c;
    c.id = nextCircleId++;
    c.name = name;
    c.code = QStringLiteral("NUR%1").arg(c.id);
    c.members = members;
    circles.append(c);
    return c.id;
}

void TestBackend::installCircleRoutes() {
    auto find = [this](const BackendRequest &r) -> CircleRec * {
        const int id = r.params.value("id").toInt();
        for (CircleRec &c : circles)
            if (c.id == id)
                return &c;
        return nullptr;
    };
    auto member = [](CircleRec &c, int userId) -> CircleMemberRec * {
        for (CircleMemberRec &m : c.members)
            if (m.userId == userId)
                return &m;
        return nullptr;
    };
    route("GET", "/api/circles", Access::User, [this, member](const BackendRequest &r) {
        QJsonArray items;
        for (CircleRec &c : circles)
            if (member(c, r.user->id))
                items.append(QJsonObject{
                    {"id", c.id}, {"name", c.name}, {"code", c.code}, {"members", int(c.members.size())}});
        return BackendReply::json({{"items", items}});
    });
    route("POST", "/api/circles/join", Access::User, [this, member](const BackendRequest &r) {
        const QString code = r.json.toObject().value("code").toString().trimmed();
        for (CircleRec &c : circles)
            if (c.code.compare(code, Qt::CaseInsensitive) == 0) {
                if (!member(c, r.user->id))
                    c.members.append({r.user->id, 0});
                return BackendReply::json({{"id", c.id}});
            }
        return BackendReply::error(404, "No circle has this code.");
    });
    route("POST", "/api/circles", Access::User, [this](const BackendRequest &r) {
        const QJsonValue name = r.json.toObject().value("name");
        if (!name.isString() || name.toString().trimmed().isEmpty())
            return BackendReply::error(422, "The name field is required.");
        const int id = addCircle(name.toString(), {{r.user->id, 0}});
        return BackendReply::json({{"id", id}, {"code", circles.last().code}}, 201);
    });
    route("GET", "/api/circles/:id", Access::User, [this, find, member](const BackendRequest &r) {
        CircleRec *c = find(r);
        if (!c)
            return BackendReply::error(404, "Circle not found.");
        if (!member(*c, r.user->id))
            return BackendReply::error(403, "You are not a member of this circle.");
        QList<CircleMemberRec> ranked = c->members;
        std::stable_sort(
            ranked.begin(), ranked.end(),
            [](const CircleMemberRec &a, const CircleMemberRec &b) { return a.pages > b.pages; });
        QJsonArray members;
        for (const CircleMemberRec &m : ranked) {
            const BackendUser *u = user(m.userId);
            members.append(QJsonObject{{"name", u ? QJsonValue(u->name) : QJsonValue()},
                                       {"pages", m.pages},
                                       {"mine", m.userId == r.user->id}});
        }
        return BackendReply::json(
            {{"id", c->id}, {"name", c->name}, {"code", c->code}, {"members", members}});
    });
    route("POST", "/api/circles/:id/progress", Access::User, [find, member](const BackendRequest &r) {
        CircleRec *c = find(r);
        if (!c)
            return BackendReply::error(404, "Circle not found.");
        CircleMemberRec *m = member(*c, r.user->id);
        if (!m)
            return BackendReply::error(403, "You are not a member of this circle.");
        const QJsonValue pages = r.json.toObject().value("pages");
        if (!pages.isDouble() || pages.toDouble() != double(pages.toInt()) || pages.toInt() < 0 ||
            pages.toInt() > 604)
            return BackendReply::error(422, "Pages must be between 0 and 604.");
        m->pages = pages.toInt();
        return BackendReply::json({{"ok", true}});
    });
}
