#include "admin_screens.h"

#include "admin_dashboard_screen.h"
#include "community_widgets.h"
#include "feature_screens.h"
#include "mini_admin_screen.h"

namespace AdminScreens {

void install() {
    FeatureScreens::setBuilder(QStringLiteral("admin_dashboard"), [](bool) -> QWidget * {
        AuthService *auth = Community::auth(nullptr);
        return auth ? new PageFrame(AdminDashboardScreen::title(), new AdminDashboardScreen(*auth)) : nullptr;
    });
    FeatureScreens::setBuilder(QStringLiteral("mini_admin"), [](bool) -> QWidget * {
        AuthService *auth = Community::auth(nullptr);
        return auth ? new PageFrame(MiniAdminScreen::title(), new MiniAdminScreen(*auth)) : nullptr;
    });
}

} // namespace AdminScreens
