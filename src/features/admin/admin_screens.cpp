/*
 * Adds two administration screens to the shared screen registry, with an icon, titles in both
 * languages, catalogue texts and a builder that makes the screen from the session's AuthService.
 */
#include "features/admin/admin_screens.h"

#include "core/auth/auth_service.h"
#include "features/admin/admin_dashboard_screen.h"
#include "features/admin/admin_palette.h"
#include "features/admin/mini_admin_screen.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"

namespace AdminScreens {

void install() {
    // The builders run when they are called, so installing creates no screen. Both return a new
    // widget without a parent, which leaves its placing and ownership to the caller; neither uses
    // its bool argument.
    FeatureScreens::add({
        {.key = "admin_dashboard",
         .icon = Fa::Shield,
         .title = {"لوحة الإدارة", "Administration"},
         .build = FeatureScreens::withSession<AuthService>(
             [](AuthService &auth, bool) -> QWidget * { return new AdminDashboardScreen(auth); }),
         .catalogue = {.subtitle = {"الأرقام والموافقات وكل الأدوات", "Numbers, approvals and every tool"},
                       .color = AdminPalette::kDashboard}},
        {.key = "mini_admin",
         .icon = Fa::IdBadge,
         .title = {"المشرف الفرعي", "Mini admin"},
         .build = FeatureScreens::withSession<AuthService>(
             [](AuthService &auth, bool) -> QWidget * { return new MiniAdminScreen(auth); }),
         .catalogue = {.label = {"لوحة المشرف الفرعي", "Mini-admin panel"},
                       .subtitle = {"مؤذنوك وموافقات الجنازة", "Your emams & janazah approvals"},
                       .color = AdminPalette::kMiniAdmin}},
    });
}

} // namespace AdminScreens
