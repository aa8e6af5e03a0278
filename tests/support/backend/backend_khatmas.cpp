// Collective khatmas: anyone reads them; signed-in users create them, claim
// a free juz and mark their own juz done.
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>

namespace {
bool completed(const TestBackend::GroupKhatmaRec &k) {
    for (const auto &p : k.parts)
        if (!p.done)
            return false;
    return true;
}

// The juz of a body, or 0 when it is not a whole number from 1 to 30.
int juzOf(const QJsonObject &body) {
    const QJsonValue v = body.value("juz");
    if (!v.isDouble() || v.toDouble() != double(v.toInt()) || v.toInt() < 1 || v.toInt() > 30)
        return 0;
    return v.toInt();
}
} // namespace

int TestBackend::addGroupKhatma(const QString &dedicatee) {
    GroupKhatmaRec k;
    k.id = nextGroupKhatmaId++;
    k.dedicatee = dedicatee;
    groupKhatmas.append(k);
    return k.id;
}

void TestBackend::installGroupKhatmaRoutes() {
    auto find = [this](const BackendRequest &r) -> GroupKhatmaRec * {
        const int id = r.params.value("id").toInt();
        for (GroupKhatmaRec &k : groupKhatmas)
            if (k.id == id)
                return &k;
        return nullptr;
    };
    route("GET", "/api/group-khatma", Access::Public, [this](const BackendRequest &) {
        QJsonArray items;
        for (const GroupKhatmaRec &k : groupKhatmas) {
            int done = 0, claimed = 0;
            for (const GroupJuz &p : k.parts) {
                done += p.done;
                claimed += p.userId != 0;
            }
            items.append(QJsonObject{{"id", k.id},
                                     {"dedicatee", k.dedicatee},
                                     {"total", int(k.parts.size())},
                                     {"done", done},
                                     {"claimed", claimed},
                                     {"completed", completed(k)}});
        }
        return BackendReply::json({{"items", items}});
    });
    route("GET", "/api/group-khatma/:id", Access::Public, [this, find](const BackendRequest &r) {
        const GroupKhatmaRec *k = find(r);
        if (!k)
            return BackendReply::error(404, "Khatma not found.");
        QJsonArray parts;
        for (int i = 0; i < k->parts.size(); ++i) {
            const GroupJuz &p = k->parts[i];
            QJsonObject o{{"juz", i + 1},
                          {"claimed", p.userId != 0},
                          {"done", p.done},
                          {"mine", r.user && p.userId == r.user->id}};
            if (p.userId)
                o.insert("name",
                         p.shareName && user(p.userId) ? user(p.userId)->name : QStringLiteral("مسلم/ة"));
            parts.append(o);
        }
        return BackendReply::json(
            {{"id", k->id}, {"dedicatee", k->dedicatee}, {"completed", completed(*k)}, {"parts", parts}});
    });
    route("POST", "/api/group-khatma", Access::User, [this](const BackendRequest &r) {
        const QJsonValue dedicatee = r.json.toObject().value("dedicatee");
        if (!dedicatee.isString() || dedicatee.toString().trimmed().isEmpty())
            return BackendReply::error(422, "The dedicatee field is required.");
        return BackendReply::json({{"id", addGroupKhatma(dedicatee.toString())}}, 201);
    });
    route("POST", "/api/group-khatma/:id/claim", Access::User, [find](const BackendRequest &r) {
        GroupKhatmaRec *k = find(r);
        if (!k)
            return BackendReply::error(404, "Khatma not found.");
        const QJsonObject body = r.json.toObject();
        const int juz = juzOf(body);
        if (!juz || !body.value("share_name").isBool())
            return BackendReply::error(422, "Invalid claim.");
        GroupJuz &p = k->parts[juz - 1];
        if (p.userId)
            return BackendReply::error(409, "This juz is already claimed.");
        p.userId = r.user->id;
        p.shareName = body.value("share_name").toBool();
        return BackendReply::json({{"ok", true}});
    });
    route("POST", "/api/group-khatma/:id/done", Access::User, [find](const BackendRequest &r) {
        GroupKhatmaRec *k = find(r);
        if (!k)
            return BackendReply::error(404, "Khatma not found.");
        const int juz = juzOf(r.json.toObject());
        if (!juz)
            return BackendReply::error(422, "Invalid juz.");
        GroupJuz &p = k->parts[juz - 1];
        if (p.userId != r.user->id)
            return BackendReply::error(403, "This juz is not yours.");
        p.done = true;
        return BackendReply::json({{"ok", true}, {"completed", completed(*k)}});
    });
}
