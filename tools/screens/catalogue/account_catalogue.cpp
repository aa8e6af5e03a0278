// The account screens' entries in the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/device/device_identity.h"
#include "features/account/account_screen.h"
#include "features/account/account_screens.h"
#include "features/account/forgot_password_screen.h"
#include "features/account/login_screen.h"
#include "features/account/profile_screen.h"
#include "features/account/register_screen.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"

#include <QJsonObject>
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
    return FeatureScreens::open(env.window, QStringLiteral("account"));
}

bool sessionsLoaded(ScreenEnv &, QWidget *page) {
    auto *screen = page->findChild<AccountScreen *>();
    return screen && screen->sessionRows() && !screen->loadingSessions();
}

// A stored imam profile for the catalogue (names written here, not taken
// from any source).
void seedProfile(ScreenEnv &env) {
    env.backend->installContentRoutes();
    const QString device = QStringLiteral("5f0c7a9e-2b41-4c8e-9d3a-7e61b0a4c2d8");
    env.prefs->setString(QStringLiteral("device_id"), device);
    DeviceIdentity::instance().load();
    env.backend->profiles.insert(
        device, QJsonObject{{"full_name", "Yusuf Al-Harbi"},
                            {"country", "Kuwait"},
                            {"city", "الجهراء"},
                            {"phone", "+965 5000 1234"},
                            {"area", "Al-Qasr"},
                            {"masjid", "Masjid Al-Noor"},
                            {"map_url", "https://www.openstreetmap.org/?mlat=29.33700&mlon=47.65800"},
                            {"lat", 29.337},
                            {"lng", 47.658}});
}

QWidget *openProfile(ScreenEnv &env) {
    return FeatureScreens::open(env.window, QStringLiteral("profile"));
}

bool profileLoaded(ScreenEnv &, QWidget *page) {
    auto *screen = page->findChild<ProfileScreen *>();
    return screen && !screen->loading();
}

ScreenRegistrar accountScreens({
    {"login",
     "",
     {},
     [](ScreenEnv &env) { return pushed(env, new LoginScreen(*env.auth, nullptr)); },
     always},
    {"register",
     "",
     {},
     [](ScreenEnv &env) { return pushed(env, new RegisterScreen(*env.auth, nullptr)); },
     always},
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
    {"profile", "imam", seedProfile, openProfile, profileLoaded},
});
} // namespace
