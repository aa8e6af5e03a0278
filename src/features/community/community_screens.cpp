#include "features/community/community_screens.h"

#include "core/auth/auth_service.h"
#include "core/theme/app_theme.h"
#include "features/community/community_palette.h"
#include "features/community/contact_screens.h"
#include "features/community/dua_admin_screen.h"
#include "features/community/dua_journal_screen.h"
#include "features/community/dua_screen.h"
#include "features/community/janazah_screen.h"
#include "features/community/support_inbox_screen.h"
#include "widgets/elided_label.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

namespace CommunityScreens {

void install() {
    // Screens that talk to the backend need the session of the root view.
    const auto withAuth = [](auto make) { return FeatureScreens::withSession<AuthService>(make); };
    FeatureScreens::add({
        {.key = "contact_us",
         .icon = Fa::Comments,
         .title = {"اتصل بنا", "Contact Us"},
         .build = withAuth([](AuthService &a, bool) -> QWidget * { return new ContactUsScreen(a); })},
        {.key = "my_messages",
         .icon = Fa::Comments,
         .title = {"رسائلي", "My Messages"},
         .build = withAuth([](AuthService &a, bool) -> QWidget * { return new MyMessagesScreen(a); }),
         .catalogue = {.subtitle = {"تواصل معنا وتابع الردود", "Chat with us & see replies"},
                       .color = CommunityPalette::kMyMessages},
         .greeting = {.label = {"رسائلي", "My messages"}}},
        {.key = "support_inbox",
         .icon = Fa::Comments,
         .title = {"رسائل المستخدمين", "User Messages"},
         .build = withAuth([](AuthService &a, bool) -> QWidget * { return new ContactsAdminScreen(a); })},
        {.key = "dua_wall",
         .icon = Fa::Hand,
         .title = {"أدعية", "Du'as"},
         .build = withAuth([](AuthService &a, bool) -> QWidget * { return new DuaScreen(a); }),
         .catalogue = {.label = {"أدعية", "Duas"},
                       .subtitle = {"ادعُ لأهلك وقل آمين", "Pray for family & say Ameen"},
                       .color = CommunityPalette::kDuaWall}},
        {.key = "dua_moderation",
         .icon = Fa::Hand,
         .title = {"إدارة الأدعية", "Du'a Management"},
         .build = withAuth([](AuthService &a, bool) -> QWidget * { return new DuaAdminScreen(a); })},
        // Embedded as a narrow home tab it has no title bar of its own.
        {.key = "janazah",
         .icon = Fa::Moon,
         .title = {"إعلانات الجنازة", "Funeral Notices"},
         .build = withAuth(
             [](AuthService &a, bool embedded) -> QWidget * { return new JanazahScreen(a, embedded); }),
         .sidebar = {.label = {"إعلانات الجنازة", "Funeral Notices"}},
         .catalogue = {.label = {"إعلانات الجنازة", "Funeral Announcements"},
                       .subtitle = {"صلاة الجنازة في منطقتك", "Funeral prayer in your area"},
                       .color = CommunityPalette::kFuneralNotices},
         .greeting = {.icon = Fa::Bell, .label = {"الإشعارات", "Notifications"}},
         .tab = {.label = {"الجنازة", "Funeral"}, .title = {"إعلانات الجنازة", "Funeral Announcements"}}},
        {.key = "dua_journal",
         .icon = Fa::Bookmark,
         .title = {"دفتر أدعيتي", "My Dua Journal"},
         .build = [](bool) -> QWidget * { return new DuaJournalScreen; },
         .sidebar = {.icon = Fa::Hand, .label = {"سجل الدعاء", "Dua Journal"}},
         .catalogue = {.subtitle = {"أدعيتك الخاصة", "Your private duas"},
                       .color = CommunityPalette::kDuaJournal}},
    });
}

} // namespace CommunityScreens
