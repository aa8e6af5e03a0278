#include "login_gate.h"

#include "auth_service.h"

QCoro::Task<bool> requireLogin(AuthService &auth, LoginPrompter &prompter, QString reason) {
    if (auth.isLoggedIn())
        co_return true;
    const bool yes = co_await prompter.askToSignIn(reason);
    if (!yes || !prompter.callerShown())
        co_return false;
    co_await prompter.showSignIn();
    co_return prompter.callerShown() && auth.isLoggedIn();
}
