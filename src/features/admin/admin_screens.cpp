#include "admin_screens.h"

#include "admin_dashboard_screen.h"
#include "app_scope.h"
#include "auth_service.h"
#include "feature_screens.h"
#include "mini_admin_screen.h"

namespace {
// The session of the root view.
AuthService *sessionAuth() {
    AppScope *scope = AppScope::of(nullptr);
    return scope ? qobject_cast<AuthService *>(scope->auth()) : nullptr;
}
} // namespace

namespace AdminScreens {

void install() {
    FeatureScreens::setBuilder(QStringLiteral("admin_dashboard"), [](bool) -> QWidget * {
        AuthService *auth = sessionAuth();
        return auth ? new PageFrame(AdminDashboardScreen::title(), new AdminDashboardScreen(*auth)) : nullptr;
    });
    FeatureScreens::setBuilder(QStringLiteral("mini_admin"), [](bool) -> QWidget * {
        AuthService *auth = sessionAuth();
        return auth ? new PageFrame(MiniAdminScreen::title(), new MiniAdminScreen(*auth)) : nullptr;
    });
}

} // namespace AdminScreens
