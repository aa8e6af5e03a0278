// Support threads: each user sees and answers only their own; administrators
// see and answer all of them.
#include "tests/support/backend/test_backend.h"

#include <QDateTime>
#include <QJsonArray>

namespace {
QJsonValue textOrNull(const QString &s) {
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}

QJsonObject summaryJson(const TestBackend::SupportThread &t) {
    int lastAdmin = 0;
    for (const auto &m : t.messages)
        if (m.sender == "admin")
            lastAdmin = std::max(lastAdmin, m.id);
    const auto *last = t.messages.isEmpty() ? nullptr : &t.messages.last();
    return {{"id", t.id},
            {"name", t.name},
            {"last_body", last ? QJsonValue(last->body) : QJsonValue()},
            {"last_sender", last ? QJsonValue(last->sender) : QJsonValue()},
            {"last_admin_id", lastAdmin},
            {"phone", textOrNull(t.phone)},
            {"is_read", t.isRead},
            {"updated_at", last ? textOrNull(last->createdAt) : QJsonValue()}};
}

QJsonObject threadJson(const TestBackend::SupportThread &t) {
    QJsonArray messages;
    for (const auto &m : t.messages)
        messages.append(QJsonObject{
            {"id", m.id}, {"sender", m.sender}, {"body", m.body}, {"created_at", textOrNull(m.createdAt)}});
    return {{"id", t.id},
            {"name", t.name},
            {"phone", textOrNull(t.phone)},
            {"locale", textOrNull(t.locale)},
            {"messages", messages}};
}

// The message of a reply body, or empty when it is missing or blank.
QString messageOf(const BackendRequest &r) {
    const QJsonValue v = r.json.toObject().value("message");
    return v.isString() ? v.toString().trimmed() : QString();
}

QString now() {
    return QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
}
} // namespace

int TestBackend::addSupportMessage(int userId, int threadId, const QString &sender, const QString &body,
                                   const QString &createdAt) {
    SupportThread *thread = nullptr;
    for (SupportThread &t : supportThreads)
        if (t.id == threadId)
            thread = &t;
    if (!thread) {
        SupportThread t;
        t.id = nextSupportId++;
        t.userId = userId;
        if (const BackendUser *u = user(userId)) {
            t.name = u->name;
            t.phone = u->phone;
        }
        supportThreads.append(t);
        thread = &supportThreads.last();
    }
    thread->messages.append({nextSupportId++, sender, body, createdAt});
    thread->isRead = sender == "admin";
    return thread->id;
}

void TestBackend::installSupportRoutes() {
    // A thread of the caller's (any thread for an administrator path).
    auto find = [this](const BackendRequest &r, bool admin) -> SupportThread * {
        const int id = r.params.value("id").toInt();
        for (SupportThread &t : supportThreads)
            if (t.id == id && (admin || t.userId == r.user->id))
                return &t;
        return nullptr;
    };
    route("POST", "/api/contact", Access::User, [this](const BackendRequest &r) {
        const QString message = messageOf(r);
        if (message.isEmpty() || message.size() > 2000)
            return BackendReply::error(422, "The message field is required.");
        const QJsonObject o = r.json.toObject();
        const int id = addSupportMessage(r.user->id, 0, "user", message, now());
        for (SupportThread &t : supportThreads)
            if (t.id == id) {
                t.locale = o.value("locale").toString();
                t.deviceId = o.value("device_id").toString();
            }
        return BackendReply::json({{"id", id}}, 201);
    });
    route("GET", "/api/contact/threads", Access::User, [this](const BackendRequest &r) {
        QJsonArray items;
        for (const SupportThread &t : supportThreads)
            if (t.userId == r.user->id)
                items.append(summaryJson(t));
        return BackendReply::json({{"items", items}});
    });
    route("GET", "/api/contact/:id/thread", Access::User, [find](const BackendRequest &r) {
        const SupportThread *t = find(r, false);
        return t ? BackendReply::json({{"thread", threadJson(*t)}}) : BackendReply::error(404, "Not found.");
    });
    route("POST", "/api/contact/:id/reply", Access::User, [this, find](const BackendRequest &r) {
        const SupportThread *t = find(r, false);
        if (!t)
            return BackendReply::error(404, "Not found.");
        const QString message = messageOf(r);
        if (message.isEmpty())
            return BackendReply::error(422, "The message field is required.");
        addSupportMessage(r.user->id, t->id, "user", message, now());
        return BackendReply::json({{"ok", true}});
    });
    route("GET", "/api/admin/contacts", Access::Admin, [this](const BackendRequest &) {
        QJsonArray items;
        for (const SupportThread &t : supportThreads)
            items.append(summaryJson(t));
        return BackendReply::json({{"items", items}});
    });
    route("GET", "/api/admin/contacts/:id/thread", Access::Admin, [find](const BackendRequest &r) {
        SupportThread *t = find(r, true);
        if (!t)
            return BackendReply::error(404, "Not found.");
        t->isRead = true;
        return BackendReply::json({{"thread", threadJson(*t)}});
    });
    route("POST", "/api/admin/contacts/:id/reply", Access::Admin, [this, find](const BackendRequest &r) {
        const SupportThread *t = find(r, true);
        if (!t)
            return BackendReply::error(404, "Not found.");
        const QString message = messageOf(r);
        if (message.isEmpty())
            return BackendReply::error(422, "The message field is required.");
        addSupportMessage(t->userId, t->id, "admin", message, now());
        return BackendReply::json({{"ok", true}});
    });
}
