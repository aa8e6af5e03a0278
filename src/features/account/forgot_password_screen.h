#pragma once

#include "features/account/account_form.h"

class AuthService;
class QLabel;

// Resets a forgotten password in two steps: a code sent to the e-mail
// address, then the code with a new password.
class ForgotPasswordScreen : public AccountFormPage {
    Q_OBJECT
public:
    ForgotPasswordScreen(AuthService &auth, const QString &initialEmail = {}, QWidget *parent = nullptr);

    bool codeSent() const { return m_codeSent; }
    QLineEdit *emailEdit() const { return m_email->edit(); }
    QLineEdit *codeEdit() const { return m_code->edit(); }
    QLineEdit *passwordEdit() const { return m_password->edit(); }
    QString serverMessage() const;
    QCoro::Task<> requestCode();
    QCoro::Task<> submitNewPassword();
    // "Use a different email": back to the first step.
    void changeEmail();

private:
    void showStep();

    AuthService &m_auth;
    FormField *m_email = nullptr, *m_code = nullptr, *m_password = nullptr;
    QLabel *m_heading = nullptr;
    QWidget *m_messageBox = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_changeEmail = nullptr;
    bool m_codeSent = false;
};
