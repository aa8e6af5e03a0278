#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "core/auth/login_gate.h"

class QPushButton;

// "Sign in required": Later closes with false, Sign in with true.
class SignInRequiredDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignInRequiredDialog(const QString &reason, QWidget *parent = nullptr);
    QPushButton *laterButton() const { return m_later; }
    QPushButton *signInButton() const { return m_signIn; }

private:
    QPushButton *m_later;
    QPushButton *m_signIn;
};

// The login gate's prompter over widgets: asks with the dialog above and
// opens the sign-in screen through openSignIn (which waits until it closes).
class DialogLoginPrompter : public LoginPrompter {
public:
    explicit DialogLoginPrompter(QWidget *caller, std::function<QCoro::Task<>(QWidget *)> openSignIn = {})
        : m_caller(caller), m_openSignIn(std::move(openSignIn)) {}
    QCoro::Task<bool> askToSignIn(QString reason) override;
    QCoro::Task<> showSignIn() override;
    bool callerShown() const override { return m_caller && m_caller->isVisible(); }

private:
    QPointer<QWidget> m_caller;
    std::function<QCoro::Task<>(QWidget *)> m_openSignIn;
};
