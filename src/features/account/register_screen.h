#pragma once

#include "features/account/account_form.h"

class AuthService;
class SyncService;

// Creates an account from name, e-mail and password, signs in with it and
// links this device's data; closes with true once created.
class RegisterScreen : public AccountFormPage {
    Q_OBJECT
public:
    RegisterScreen(AuthService &auth, SyncService *sync, QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_name->edit(); }
    QLineEdit *emailEdit() const { return m_email->edit(); }
    QLineEdit *passwordEdit() const { return m_password->edit(); }
    QCoro::Task<> submit();

private:
    AuthService &m_auth;
    SyncService *m_sync;
    FormField *m_name = nullptr, *m_email = nullptr, *m_password = nullptr;
};
