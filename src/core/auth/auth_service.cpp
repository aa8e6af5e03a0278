#include "core/auth/auth_service.h"
#include "json_number.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

#include "core/api/api_client.h"
#include "core/api/backend_address.h"
#include "core/auth/token_store.h"
#include "core/device/device_identity.h"
#include "core/l10n/l10n.h"
#include "core/settings/preference_keys.h"
#include "preference_store.h"

Q_LOGGING_CATEGORY(lcAuth, "nuravo.auth")

namespace {
QMap<QString, int> claimedCounts(const QJsonObject &reply) {
    QMap<QString, int> out;
    const QJsonObject claimed = reply.value("claimed").toObject();
    for (auto it = claimed.begin(); it != claimed.end(); ++it)
        out.insert(it.key(), JsonNumber::toInt(*it, JsonNumber::Fraction::Truncate).value_or(0));
    return out;
}

} // namespace

AuthService::AuthService(ApiClient &api, TokenStore &tokens, PreferenceStore *prefs, QObject *parent)
    : QObject(parent), m_api(api), m_tokens(tokens), m_prefs(prefs ? prefs : &PreferenceStore::instance()) {
    QPointer<AuthService> self(this);
    m_api.onUnauthorized = [self] {
        if (self && self->isLoggedIn())
            self->clearSession();
    };
    // The device identity loads before the session; its id is also kept
    // under device_id in this store.
    m_device = [this] {
        const auto id = DeviceIdentity::instance().deviceId();
        return Device{id ? *id : m_prefs->getString("device_id").value_or(QString()),
                      DeviceIdentity::platformLabel()};
    };
}

AuthService::~AuthService() {
    m_api.onUnauthorized = nullptr;
}

AuthService::Device AuthService::device() const {
    return m_device ? m_device() : Device{};
}

QCoro::Task<> AuthService::load() {
    QPointer<AuthService> self(this);
    m_api.setBaseUrl(BackendAddress::configured(*m_prefs));
    std::optional<QString> token = co_await m_tokens.read();
    if (!self)
        co_return;
    if (!token || token->isEmpty()) {
        const QString legacy = m_prefs->getString(PrefKeys::legacyAuthToken).value_or(QString());
        if (!legacy.isEmpty()) {
            // Only drop the old copy once the credential store really kept it.
            const bool kept = co_await m_tokens.write(legacy);
            if (!self)
                co_return;
            if (kept)
                m_prefs->remove(PrefKeys::legacyAuthToken);
            token = legacy;
        }
    }
    m_token = token.value_or(QString());
    m_api.setToken(m_token);
    const auto id = m_prefs->getInt(PrefKeys::authUserId);
    const auto name = m_prefs->getString(PrefKeys::authUserName);
    const auto email = m_prefs->getString(PrefKeys::authUserEmail);
    if (!id || !name || !email) {
        if (isLoggedIn())
            co_await clearSession();
        if (!self)
            co_return;
    } else {
        AuthUser u;
        u.id = int(*id);
        u.name = *name;
        u.email = *email;
        u.role = userRoleFromWire(m_prefs->getString(PrefKeys::authUserRole).value_or(QString()));
        u.trusted = m_prefs->getBool(PrefKeys::authUserTrusted).value_or(false);
        m_user = u;
    }
    emit changed();
    if (isLoggedIn())
        refresh(); // runs on by itself
}

QCoro::Task<> AuthService::refresh() {
    if (!isLoggedIn())
        co_return;
    // A late answer for a session that has since ended or changed must not
    // bring the old user back, nor end the new session.
    const QString token = m_token;
    QPointer<AuthService> self(this);
    bool clear = false;
    try {
        auto request = m_api.get(QStringLiteral("/api/me"));
        const QJsonObject reply = co_await std::move(request);
        if (!self || m_token != token)
            co_return;
        if (reply.value("user").isObject()) {
            m_user = AuthUser::fromJson(reply.value("user").toObject());
            storeUser();
        }
    } catch (const ApiException &e) {
        clear = e.statusCode == 401 || e.statusCode == 403;
    }
    if (clear && self && m_token == token && isLoggedIn())
        co_await clearSession();
}

QCoro::Task<QMap<QString, int>> AuthService::login(QString identifier, QString password) {
    const QString login = identifier.trimmed();
    const Device d = device();
    QJsonObject body;
    body.insert("login", login);
    if (login.contains('@'))
        body.insert("email", login.toLower());
    body.insert("password", password);
    body.insert("device_id", d.id);
    body.insert("device_label", d.label);
    auto request = m_api.post(QStringLiteral("/api/login"), body);
    const QJsonObject reply = co_await std::move(request);
    auto store = storeSignIn(reply);
    co_return co_await std::move(store);
}

QCoro::Task<QMap<QString, int>> AuthService::registerAccount(QString name, QString email, QString password) {
    const Device d = device();
    const QJsonObject body{{"name", name.trimmed()},
                           {"email", email.trimmed()},
                           {"password", password},
                           {"device_id", d.id},
                           {"device_label", d.label}};
    auto request = m_api.post(QStringLiteral("/api/register"), body);
    const QJsonObject reply = co_await std::move(request);
    auto store = storeSignIn(reply);
    co_return co_await std::move(store);
}

QCoro::Task<QMap<QString, int>> AuthService::signInWithApple() {
    throw ApiException(
        l10n::tr(QStringLiteral("تعذّر الحصول على رمز أبل."), QStringLiteral("Could not get an Apple token.")),
        ApiErrorKind::server);
    co_return {};
}

QCoro::Task<QMap<QString, int>> AuthService::storeSignIn(QJsonObject reply) {
    const QJsonValue token = reply.value("token");
    if (!token.isString() || token.toString().isEmpty() || !reply.value("user").isObject())
        throw ApiException(QStringLiteral("Invalid server response"), ApiErrorKind::server);
    m_token = token.toString();
    m_api.setToken(m_token);
    m_user = AuthUser::fromJson(reply.value("user").toObject());
    QPointer<AuthService> self(this);
    co_await m_tokens.write(m_token);
    if (!self)
        co_return claimedCounts(reply);
    storeUser();
    co_return claimedCounts(reply);
}

void AuthService::storeUser() {
    if (m_user) {
        m_prefs->setInt(PrefKeys::authUserId, m_user->id);
        m_prefs->setString(PrefKeys::authUserName, m_user->name);
        m_prefs->setString(PrefKeys::authUserEmail, m_user->email);
        m_prefs->setString(PrefKeys::authUserRole, userRoleToWire(m_user->role));
        m_prefs->setBool(PrefKeys::authUserTrusted, m_user->trusted);
        if (m_follower)
            m_follower();
    }
    emit changed();
}

QCoro::Task<> AuthService::signOut() {
    QPointer<AuthService> self(this);
    if (isLoggedIn()) {
        try {
            auto request = m_api.post(QStringLiteral("/api/logout"));
            co_await std::move(request);
        } catch (...) {
        }
    }
    // No social sign-in on this platform, so nothing to sign out of there.
    if (self && m_barrier) {
        try {
            co_await m_barrier();
        } catch (...) {
        }
    }
    if (self)
        co_await clearSession();
}

QCoro::Task<> AuthService::deleteAccount() {
    QPointer<AuthService> self(this);
    auto request = m_api.post(QStringLiteral("/api/account/delete"));
    co_await std::move(request);
    if (self)
        co_await clearSession();
}

QCoro::Task<QList<QJsonObject>> AuthService::sessions() {
    auto request = m_api.get(QStringLiteral("/api/sessions"));
    const QJsonObject reply = co_await std::move(request);
    QList<QJsonObject> out;
    for (const QJsonValue &v : reply.value("sessions").toArray())
        if (v.isObject())
            out.append(v.toObject());
    co_return out;
}

QCoro::Task<int> AuthService::signOutOtherDevices() {
    auto request = m_api.post(QStringLiteral("/api/sessions/revoke-others"));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue n = reply.value("revoked");
    co_return JsonNumber::toInt(n, JsonNumber::Fraction::Truncate).value_or(0);
}

void AuthService::dispose() {
    m_api.dispose();
}

QCoro::Task<> AuthService::clearSession() {
    m_token.clear();
    m_user.reset();
    m_api.setToken({});
    QPointer<AuthService> self(this);
    try {
        co_await m_tokens.remove();
    } catch (...) {
    }
    if (!self)
        co_return;
    for (const QString &k : {PrefKeys::legacyAuthToken, PrefKeys::authUserId, PrefKeys::authUserName,
                             PrefKeys::authUserEmail, PrefKeys::authUserRole, PrefKeys::authUserTrusted})
        m_prefs->remove(k);
    if (onSessionCleared) {
        try {
            onSessionCleared();
        } catch (...) {
            qCWarning(lcAuth) << "[auth] the session-cleared callback failed";
        }
    }
    emit changed();
}
