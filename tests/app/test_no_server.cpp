/*
 * Runs five backend-dependent screens against an API client whose base URL is empty and checks the
 * message each one shows. One window with a navigator serves the whole test: each case builds its
 * screen and pushes it there, once in English and once in Arabic. The locale is set before a
 * screen is built, and the expected text is read under that same locale.
 */
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/account/login_screen.h"
#include "features/community/dua_screen.h"
#include "features/community/janazah_screen.h"
#include "features/devotions/library_screen.h"
#include "features/khatmas/group_khatma_screens.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/root_navigator.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {
// What the user reads on a screen: every visible label.
QStringList shownTexts(QWidget *root) {
    QStringList out;
    // isVisible() also needs every ancestor to be shown, so labels of a screen in a hidden window
    // would not count.
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisible() && !l->text().isEmpty())
            out << l->text();
    return out;
}
} // namespace

// A build without a server address (no built-in host, no api_base_url) says
// so wherever the backend is needed, and never blames the connection.
TEST(NoServerAddress, ScreensSayTheBuildHasNoServerAddress) {
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("p.sqlite"));
    PreferenceStore::setInstance(&prefs);
    AppSettings settings(&prefs);
    settings.load();
    ApiClient api;
    // The precondition of the whole test: with an address set, the screens would have another
    // reason to fail.
    ASSERT_TRUE(api.baseUrl().isEmpty());
    MemoryTokenStore tokens(true);
    AuthService auth(api, tokens, &prefs);
    // Declared after the settings, client and auth service, so it is destroyed before them, along
    // with its child widgets.
    QWidget window;
    auto *scope = new AppScope(&settings, &window);
    scope->attachTo(&window);
    auto *nav = new RootNavigator(&window);
    (new QVBoxLayout(&window))->addWidget(nav);
    nav->push(new QWidget);
    window.resize(420, 860);
    window.show();

    auto pushed = [nav](QWidget *screen) {
        nav->push(screen);
        return screen;
    };
    struct Case {
        const char *name;
        std::function<QWidget *()> open;
    };
    const QList<Case> cases{
        {"sign-in",
         [&]() -> QWidget * {
             auto *login = new LoginScreen(auth, nullptr);
             nav->push(login);
             login->loginEdit()->setText("amina@example.org");
             login->passwordEdit()->setText("Correct-horse-9");
             // Blocks until the sign-in attempt has finished, so its outcome is known when the
             // screen is returned.
             QCoro::waitFor(login->submit());
             return login;
         }},
        {"library", [&] { return pushed(new LibraryScreen(&api)); }},
        {"funeral notices", [&] { return pushed(new JanazahScreen(auth, false)); }},
        {"du'a wall", [&] { return pushed(new DuaScreen(auth)); }},
        {"collective khatma", [&] { return pushed(new GroupKhatmaScreen(auth)); }},
    };
    for (const QLocale &locale : {QLocale(QLocale::English), QLocale(QLocale::Arabic)}) {
        l10n::setCurrentLocale(locale);
        const QString said = l10n::noServerAddressText();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + locale.name().toStdString());
            QWidget *screen = c.open();
            // One label must equal the message exactly; the wait ends as soon as it appears, or
            // after 20 seconds.
            EXPECT_TRUE(QTest::qWaitFor([&] { return shownTexts(screen).contains(said); }, 20000))
                << shownTexts(screen).join(" | ").toStdString();
            // Here a substring is enough to fail, so the connection error is also caught inside a
            // longer text.
            for (const QString &text : shownTexts(screen))
                EXPECT_FALSE(text.contains(l10n::networkErrorText())) << text.toStdString();
        }
    }
    l10n::setCurrentLocale(std::nullopt);
    // prefs is local to this test, so the global pointer must not outlive it.
    PreferenceStore::setInstance(nullptr);
}
