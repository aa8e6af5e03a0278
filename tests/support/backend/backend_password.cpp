// The password reset of the test backend: a six-digit code per address,
// valid for a limited time, and a reset that ends every session.
#include "tests/support/backend/test_backend.h"

void TestBackend::installPasswordRoutes() {
    route("POST", "/api/password/forgot", Access::Public, [this](const BackendRequest &r) {
        const QString email = r.json.toObject().value("email").toString();
        for (const auto &u : std::as_const(m_users))
            if (u.email.compare(email, Qt::CaseInsensitive) == 0)
                resetCodes.insert(u.id, {resetCode, clock + resetCodeLifetime});
        // The same answer for known and unknown addresses.
        return BackendReply::json({{"message", "إن كان البريد مسجلاً فسيصلك رمز خلال دقائق."}});
    });
    route("POST", "/api/password/reset", Access::Public, [this](const BackendRequest &r) {
        const QJsonObject b = r.json.toObject();
        const QString email = b.value("email").toString();
        BackendUser *found = nullptr;
        for (auto &u : m_users)
            if (u.email.compare(email, Qt::CaseInsensitive) == 0)
                found = &u;
        const auto code = found ? resetCodes.constFind(found->id) : resetCodes.constEnd();
        if (code == resetCodes.constEnd() || code->code != b.value("code").toString())
            return BackendReply::error(422, "الرمز غير صحيح.");
        if (clock > code->expiresAt)
            return BackendReply::error(422, "انتهت صلاحية الرمز.");
        const QString password = b.value("password").toString();
        if (password.size() < 8)
            return BackendReply::error(422, "كلمة المرور قصيرة.");
        found->password = password;
        resetCodes.remove(found->id);
        const int id = found->id;
        for (auto it = tokens.begin(); it != tokens.end();)
            it = it.value() == id ? tokens.erase(it) : std::next(it);
        return BackendReply::json({{"ok", true}});
    });
}
