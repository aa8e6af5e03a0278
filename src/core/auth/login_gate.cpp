#include "core/auth/login_gate.h"

#include "core/auth/auth_service.h"

QCoro::Task<bool> requireLogin(AuthService &auth, LoginPrompter &prompter, QString reason) {
    if (auth.isLoggedIn())
        co_return true;
    auto asking = prompter.askToSignIn(reason);
    const bool yes = co_await std::move(asking);
    if (!yes || !prompter.callerShown())
        co_return false;
    auto signingIn = prompter.showSignIn();
    co_await std::move(signingIn);
    co_return prompter.callerShown() && auth.isLoggedIn();
}
