#include "features/admin/admin_screens.h"

#include "core/auth/auth_service.h"
#include "features/admin/admin_dashboard_screen.h"
#include "features/admin/mini_admin_screen.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"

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
