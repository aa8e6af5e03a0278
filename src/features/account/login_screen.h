#pragma once

#include "features/account/account_form.h"

#include <QMap>

class AuthService;
class SyncService;

// Signs in with a phone number or e-mail address and a password; closes
// with true once signed in. Reaches registration and the password reset.
class LoginScreen : public AccountFormPage {
    Q_OBJECT
public:
    LoginScreen(AuthService &auth, SyncService *sync, QWidget *parent = nullptr);

    QLineEdit *loginEdit() const { return m_login->edit(); }
    QLineEdit *passwordEdit() const { return m_password->edit(); }
    QCoro::Task<> submit();

    // The snack bar text for the items the backend linked ("" for none).
    static QString claimText(const QMap<QString, int> &claimed);

private:
    void openForgot();
    QCoro::Task<> openRegister();

    AuthService &m_auth;
    SyncService *m_sync;
    FormField *m_login = nullptr, *m_password = nullptr;
};
