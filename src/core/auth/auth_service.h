#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <functional>
#include <optional>

#include "core/auth/auth_user.h"

class ApiClient;
class PreferenceStore;
class TokenStore;

// The account session: restores the signed-in user, signs in, registers,
// signs out, and clears everything when the backend rejects the token.
class AuthService : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString id;    // empty until the device identity is loaded
        QString label;
    };

    // tokens: the credential store (kept by the caller); prefs: default the app's store.
    AuthService(ApiClient &api, TokenStore &tokens, PreferenceStore *prefs = nullptr, QObject *parent = nullptr);
    ~AuthService() override;

    ApiClient &api() const { return m_api; }
    QString token() const { return m_token; }
    const std::optional<AuthUser> &user() const { return m_user; }
    bool isLoggedIn() const { return !m_token.isEmpty(); }
    bool isAdmin() const { return m_user && m_user->role == UserRole::admin; }
    bool isEmam() const { return m_user && (m_user->role == UserRole::emam || m_user->role == UserRole::admin); }
    static constexpr bool googleAvailable = false;
    bool appleAvailable() const { return false; }

    // Called after the session was cleared (start-up: the sync's forgetSyncState).
    std::function<void()> onSessionCleared;
    // Where device id and label come from (default: the device_id preference).
    void setDeviceSource(std::function<Device()> source) { m_device = std::move(source); }
    Device device() const;
    // Awaited by signOut before the session is cleared (the sync sets it so a
    // running run finishes first).
    void setSignOutBarrier(std::function<QCoro::Task<>()> barrier) { m_barrier = std::move(barrier); }
    // Called when a signed-in user is stored, before the listeners hear of
    // it (the sync sets it: the data here becomes that account's first, so
    // every listener reads that account's data).
    void setAccountFollower(std::function<void()> follower) { m_follower = std::move(follower); }

    QCoro::Task<> load();
    QCoro::Task<> refresh();
    QCoro::Task<QMap<QString, int>> login(QString identifier, QString password);
    QCoro::Task<QMap<QString, int>> registerAccount(QString name, QString email, QString password);
    // No Apple credential service on this platform: always fails with the
    // missing-token message (the sign-in screen checks appleAvailable first).
    QCoro::Task<QMap<QString, int>> signInWithApple();
    QCoro::Task<> signOut();
    QCoro::Task<> deleteAccount();
    QCoro::Task<QList<QJsonObject>> sessions();
    QCoro::Task<int> signOutOtherDevices();
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<QMap<QString, int>> storeSignIn(QJsonObject reply);
    QCoro::Task<> clearSession();
    // Writes the user's keys, lets the data here follow, then tells the listeners.
    void storeUser();

    ApiClient &m_api;
    TokenStore &m_tokens;
    PreferenceStore *m_prefs;
    QString m_token;
    std::optional<AuthUser> m_user;
    std::function<Device()> m_device;
    std::function<QCoro::Task<>()> m_barrier;
    std::function<void()> m_follower;
};
