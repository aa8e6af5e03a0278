#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/l10n/l10n.h"
#include "features/account/sign_in_required_dialog.h"
#include "preference_store.h"

namespace {
// A store of the test's own, so the default one is never opened.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { PreferenceStore::setInstance(&prefs); }
    void TearDown() override { PreferenceStore::setInstance(nullptr); }
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
};

// Clicks a button of the dialog once it is shown.
void clickWhenShown(QWidget &caller, bool signIn) {
    QTimer::singleShot(0, &caller, [&caller, signIn] {
        for (auto *d : caller.findChildren<SignInRequiredDialog *>())
            if (d->isVisible())
                (signIn ? d->signInButton() : d->laterButton())->click();
    });
}
} // namespace

TEST_F(DialogTest, LaterAnswersFalseSignInOpensTheScreen) {
    QWidget caller;
    caller.show();
    ApiClient api;
    MemoryTokenStore tokens;
    AuthService auth(api, tokens);
    int opened = 0;
    DialogLoginPrompter prompter(&caller, [&](QWidget *) -> QCoro::Task<> {
        ++opened;
        co_return;
    });

    clickWhenShown(caller, false);
    EXPECT_FALSE(QCoro::waitFor(requireLogin(auth, prompter, "Bookmarks travel with your account")));
    EXPECT_EQ(opened, 0);

    clickWhenShown(caller, true);
    // Still signed out after the sign-in screen closed: the gate says no.
    EXPECT_FALSE(QCoro::waitFor(requireLogin(auth, prompter)));
    EXPECT_EQ(opened, 1);
}

TEST_F(DialogTest, ShowsTheReasonOrTheDefaultTextInTheChosenLanguage) {
    SignInRequiredDialog withReason("A reason");
    bool found = false;
    for (auto *l : withReason.findChildren<QLabel *>())
        found = found || l->text() == "A reason";
    EXPECT_TRUE(found);
    SignInRequiredDialog plain({});
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("تسجيل الدخول مطلوب"));
    EXPECT_EQ(plain.laterButton()->text(), QStringLiteral("لاحقاً"));
    EXPECT_TRUE(plain.signInButton()->isDefault());
    l10n::setCurrentLocale(QLocale(QLocale::English));
    SignInRequiredDialog english({});
    l10n::setCurrentLocale(std::nullopt);
    EXPECT_EQ(english.windowTitle(), "Sign in required");
    EXPECT_EQ(english.signInButton()->text(), "Sign in");
    EXPECT_EQ(english.layoutDirection(), Qt::LeftToRight);
}
