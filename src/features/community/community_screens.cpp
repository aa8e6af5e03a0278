#include "features/community/community_screens.h"

#include "features/community/community_widgets.h"
#include "features/community/contact_screens.h"
#include "features/community/dua_admin_screen.h"
#include "features/community/dua_journal_screen.h"
#include "features/community/dua_screen.h"
#include "features/community/janazah_screen.h"
#include "features/community/support_inbox_screen.h"
#include "widgets/feature_screens.h"

namespace CommunityScreens {

void install() {
    // Screens that talk to the backend need the session of the root view.
    auto withAuth = [](auto make) {
        return [make](bool) -> QWidget * {
            AuthService *auth = Community::auth(nullptr);
            return auth ? make(*auth) : nullptr;
        };
    };
    FeatureScreens::setBuilder(QStringLiteral("contact_us"), withAuth([](AuthService &a) -> QWidget * {
                                   return new PageFrame(ContactUsScreen::title(), new ContactUsScreen(a));
                               }));
    FeatureScreens::setBuilder(QStringLiteral("my_messages"), withAuth([](AuthService &a) -> QWidget * {
                                   return new PageFrame(MyMessagesScreen::title(), new MyMessagesScreen(a));
                               }));
    FeatureScreens::setBuilder(QStringLiteral("support_inbox"), withAuth([](AuthService &a) -> QWidget * {
                                   return new PageFrame(ContactsAdminScreen::title(), new ContactsAdminScreen(a));
                               }));
    FeatureScreens::setBuilder(QStringLiteral("dua_wall"), withAuth([](AuthService &a) -> QWidget * {
                                   return new PageFrame(DuaScreen::title(), new DuaScreen(a));
                               }));
    FeatureScreens::setBuilder(QStringLiteral("dua_moderation"), withAuth([](AuthService &a) -> QWidget * {
                                   return new PageFrame(DuaAdminScreen::title(), new DuaAdminScreen(a));
                               }));
    // Embedded as a narrow home tab it has no title bar of its own.
    FeatureScreens::setBuilder(QStringLiteral("janazah"), [](bool embedded) -> QWidget * {
        AuthService *auth = Community::auth(nullptr);
        if (!auth)
            return nullptr;
        auto *screen = new JanazahScreen(*auth, embedded);
        return embedded ? static_cast<QWidget *>(screen) : new PageFrame(JanazahScreen::title(), screen);
    });
    FeatureScreens::setBuilder(QStringLiteral("dua_journal"), [](bool) -> QWidget * {
        return new PageFrame(DuaJournalScreen::title(), new DuaJournalScreen);
    });
}

} // namespace CommunityScreens
