// Accounts, sessions and the crash endpoint of the test backend.
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>
#include <QUuid>

namespace {
QJsonObject userJson(const BackendUser &u) {
    return {{"id", u.id}, {"name", u.name}, {"email", u.email}, {"role", u.role}, {"trusted", u.trusted}};
}
} // namespace

int TestBackend::addUser(const QString &name, const QString &email, const QString &password,
                         const QString &role, const QString &phone) {
    BackendUser u;
    u.id = m_nextUserId++;
    u.name = name;
    u.email = email;
    u.password = password;
    u.role = role;
    u.phone = phone;
    m_users.append(u);
    return u.id;
}

QString TestBackend::issueToken(int userId) {
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    tokens.insert(token, userId);
    return token;
}

void TestBackend::installAccountRoutes() {
    route("POST", "/api/login", Access::Public, [this](const BackendRequest &r) {
        const QJsonObject b = r.json.toObject();
        const QString login = b.value("login").toString();
        for (const auto &u : std::as_const(m_users)) {
            const bool who = u.email.compare(login, Qt::CaseInsensitive) == 0 || (!u.phone.isEmpty() && u.phone == login);
            if (who && u.password == b.value("password").toString() && u.status != "blocked")
                return BackendReply::json({{"token", issueToken(u.id)}, {"user", userJson(u)}, {"claimed", claimed}});
        }
        return BackendReply::error(401, "بيانات الدخول غير صحيحة.");
    });
    route("POST", "/api/register", Access::Public, [this](const BackendRequest &r) {
        const QJsonObject b = r.json.toObject();
        const QString email = b.value("email").toString();
        if (email.isEmpty() || b.value("password").toString().size() < 8)
            return BackendReply::error(422, "بيانات التسجيل غير صالحة.");
        for (const auto &u : std::as_const(m_users))
            if (u.email.compare(email, Qt::CaseInsensitive) == 0)
                return BackendReply::error(422, "البريد الإلكتروني مستخدم من قبل.");
        const int id = addUser(b.value("name").toString(), email, b.value("password").toString());
        return BackendReply::json({{"token", issueToken(id)}, {"user", userJson(*user(id))}, {"claimed", claimed}});
    });
    route("GET", "/api/me", Access::User, [](const BackendRequest &r) {
        return BackendReply::json({{"user", userJson(*r.user)}});
    });
    route("POST", "/api/logout", Access::User, [this](const BackendRequest &r) {
        tokens.remove(r.token);
        return BackendReply::json({{"ok", true}});
    });
    route("POST", "/api/account/delete", Access::User, [this](const BackendRequest &r) {
        const int id = r.user->id;
        for (auto it = tokens.begin(); it != tokens.end();)
            it = it.value() == id ? tokens.erase(it) : std::next(it);
        syncData.remove(id);
        m_users.removeIf([id](const BackendUser &u) { return u.id == id; });
        return BackendReply::json({{"ok", true}});
    });
    route("GET", "/api/sessions", Access::User, [this](const BackendRequest &r) {
        QJsonArray rows;
        for (auto it = tokens.begin(); it != tokens.end(); ++it)
            if (it.value() == r.user->id)
                rows.append(QJsonObject{{"id", it.key().left(8)}, {"is_current", it.key() == r.token},
                                        {"label", "Device " + it.key().left(4)}});
        return BackendReply::json({{"sessions", rows}});
    });
    route("POST", "/api/sessions/revoke-others", Access::User, [this](const BackendRequest &r) {
        int revoked = 0;
        for (auto it = tokens.begin(); it != tokens.end();) {
            if (it.value() == r.user->id && it.key() != r.token) {
                it = tokens.erase(it);
                ++revoked;
            } else {
                ++it;
            }
        }
        return BackendReply::json({{"revoked", revoked}});
    });
    route("POST", "/api/crash", Access::Public, [this](const BackendRequest &r) {
        recordCrash(r.json.toObject());
        return BackendReply::json({{"ok", true}}, 201);
    });
}
