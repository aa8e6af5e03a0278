#include "khatmas_screens.h"

#include "circle_screens.h"
#include "community_widgets.h"
#include "feature_screens.h"
#include "group_khatma_screens.h"

namespace KhatmasScreens {

void install() {
    // Both talk to the backend with the session of the root view.
    FeatureScreens::setBuilder(QStringLiteral("group_khatma"), [](bool) -> QWidget * {
        AuthService *auth = Community::auth(nullptr);
        return auth ? new PageFrame(GroupKhatmaScreen::title(), new GroupKhatmaScreen(*auth)) : nullptr;
    });
    FeatureScreens::setBuilder(QStringLiteral("circles"), [](bool) -> QWidget * {
        AuthService *auth = Community::auth(nullptr);
        return auth ? new PageFrame(CirclesScreen::title(), new CirclesScreen(*auth)) : nullptr;
    });
}

} // namespace KhatmasScreens
