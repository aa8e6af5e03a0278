#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class AuthService;
class SyncService;
class QVBoxLayout;

// "My account": signed out, what an account gives and the way to sign in;
// signed in, the profile, the role's tools, the devices, sign-out and
// deletion. Follows the session as it changes.
class AccountScreen : public QWidget {
    Q_OBJECT
public:
    AccountScreen(AuthService &auth, SyncService *sync, QWidget *parent = nullptr);

    bool showsSignedIn() const { return m_signedIn; }
    bool loadingSessions() const { return m_loading; }
    const std::optional<QList<QJsonObject>> &sessionRows() const { return m_rows; }
    QString sessionsError() const { return m_sessionsError; }
    QCoro::Task<> loadSessions();
    QCoro::Task<> signOutOthers();
    QCoro::Task<> signOut();
    QCoro::Task<> deleteAccount();

    // The role chip's label for a wire role ("" for none).
    static QString roleLabel(const QString &role);

private:
    void rebuild();
    QWidget *buildSignedOut();
    QWidget *buildSignedIn();
    QWidget *sessionsCard();
    QWidget *roleSection();

    AuthService &m_auth;
    QPointer<SyncService> m_sync;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_view;
    std::optional<QList<QJsonObject>> m_rows;
    QString m_sessionsError;
    bool m_loading = false;
    bool m_deleting = false;
    bool m_signedIn = false;
};
