// The account screens' entries in the screen catalogue.
#include "screen_catalogue.h"

#include "account_screen.h"
#include "account_screens.h"
#include "auth_service.h"
#include "feature_screens.h"
#include "forgot_password_screen.h"
#include "login_screen.h"
#include "nuravo_app.h"
#include "register_screen.h"
#include "root_navigator.h"
#include "startup_runner.h"

#include <QLineEdit>

namespace {
QWidget *pushed(ScreenEnv &env, QWidget *page) {
    env.window->navigator()->push(page);
    return page;
}

bool always(ScreenEnv &, QWidget *) {
    return true;
}

QWidget *openAccount(ScreenEnv &env) {
    AccountScreens::install();
    return FeatureScreens::open(env.window, QStringLiteral("account"));
}

bool sessionsLoaded(ScreenEnv &, QWidget *page) {
    auto *screen = page->findChild<AccountScreen *>();
    return screen && screen->sessionRows() && !screen->loadingSessions();
}

ScreenRegistrar accountScreens({
    {"login", "", {}, [](ScreenEnv &env) { return pushed(env, new LoginScreen(*env.auth, nullptr)); }, always},
    {"register", "", {}, [](ScreenEnv &env) { return pushed(env, new RegisterScreen(*env.auth, nullptr)); }, always},
    {"forgot_password",
     "",
     {},
     [](ScreenEnv &env) { return pushed(env, new ForgotPasswordScreen(*env.auth, "reader@example.org")); },
     always},
    {"forgot_password_code",
     "",
     {},
     [](ScreenEnv &env) {
         auto *screen = new ForgotPasswordScreen(*env.auth, "reader@example.org");
         pushed(env, screen);
         StartupRunner::detach(screen->requestCode());
         return screen;
     },
     [](ScreenEnv &, QWidget *w) { return static_cast<ForgotPasswordScreen *>(w)->codeSent(); }},
    {"account", "", {}, openAccount, always},
    {"account_imam", "imam", {}, openAccount, sessionsLoaded},
    {"account_admin", "admin", {}, openAccount, sessionsLoaded},
});
} // namespace
