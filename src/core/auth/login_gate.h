#pragma once

#include <QString>
#include <QCoroTask>

class AuthService;

// What the gate needs of the screens: the question, the sign-in screen, and
// whether the calling screen is still shown. The account feature provides
// the dialog; tests script it.
class LoginPrompter {
public:
    virtual ~LoginPrompter() = default;
    // The "Sign in required" question; true only for "Sign in".
    virtual QCoro::Task<bool> askToSignIn(QString reason) = 0;
    // Opens the sign-in screen and waits until it is closed.
    virtual QCoro::Task<> showSignIn() = 0;
    virtual bool callerShown() const = 0;
};

// True when the user is (or became) signed in.
QCoro::Task<bool> requireLogin(AuthService &auth, LoginPrompter &prompter, QString reason = {});
