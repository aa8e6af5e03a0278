#include "features/khatmas/khatmas_screens.h"

#include "core/auth/auth_service.h"
#include "features/khatmas/circle_screens.h"
#include "features/khatmas/group_khatma_screens.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"

namespace {
// The session of the root view.
AuthService *sessionAuth() {
    AppScope *scope = AppScope::of(nullptr);
    return scope ? qobject_cast<AuthService *>(scope->auth()) : nullptr;
}
} // namespace

namespace KhatmasScreens {

void install() {
    // Both talk to the backend with the session of the root view.
    FeatureScreens::setBuilder(QStringLiteral("group_khatma"), [](bool) -> QWidget * {
        AuthService *auth = sessionAuth();
        return auth ? new PageFrame(GroupKhatmaScreen::title(), new GroupKhatmaScreen(*auth)) : nullptr;
    });
    FeatureScreens::setBuilder(QStringLiteral("circles"), [](bool) -> QWidget * {
        AuthService *auth = sessionAuth();
        return auth ? new PageFrame(CirclesScreen::title(), new CirclesScreen(*auth)) : nullptr;
    });
}

} // namespace KhatmasScreens
