#include "khatmas_screens.h"

#include "circle_screens.h"
#include "app_scope.h"
#include "auth_service.h"
#include "feature_screens.h"
#include "group_khatma_screens.h"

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
