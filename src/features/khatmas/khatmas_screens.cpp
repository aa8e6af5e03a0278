#include "features/khatmas/khatmas_screens.h"

#include "core/auth/auth_service.h"
#include "features/khatmas/circle_screens.h"
#include "features/khatmas/group_khatma_screens.h"
#include "features/khatmas/khatmas_palette.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"

namespace KhatmasScreens {

void install() {
    // Both talk to the backend with the session of the root view.
    FeatureScreens::add({
        {.key = "group_khatma",
         .icon = Fa::Users,
         .title = {"الختمة الجماعية", "Collective Khatma"},
         .build = FeatureScreens::withSession<AuthService>(
             [](AuthService &auth, bool) -> QWidget * { return new GroupKhatmaScreen(auth); }),
         .catalogue = {.subtitle = {"ختمة جماعية لروح متوفّى", "A group khatma for a soul"},
                       .color = KhatmasPalette::kGroupKhatma}},
        {.key = "circles",
         .icon = Fa::Users,
         .title = {"حلقات الحفظ", "Memorization circles"},
         .build = FeatureScreens::withSession<AuthService>(
             [](AuthService &auth, bool) -> QWidget * { return new CirclesScreen(auth); }),
         .catalogue = {.label = {"حلقات الحفظ", "Memorization Circles"},
                       .subtitle = {"تحدَّ عائلتك وأصدقاءك", "Challenge family & friends"},
                       .color = KhatmasPalette::kCircles}},
    });
}

} // namespace KhatmasScreens
