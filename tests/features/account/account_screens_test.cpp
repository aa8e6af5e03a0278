#include <QCoroTask>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/l10n/l10n.h"
#include "core/sync/sync_service.h"
#include "features/account/account_screen.h"
#include "features/account/account_screens.h"
#include "features/account/forgot_password_screen.h"
#include "features/account/login_screen.h"
#include "features/account/register_screen.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/feature_screens.h"
#include "widgets/modal_overlay.h"
#include "widgets/root_navigator.h"

using namespace std::chrono_literals;

namespace {
// A window with a navigator and a screen below the pushed one, a session
// and a sync service against the loopback backend.
class AccountScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QLocale::English));
        PreferenceStore::setInstance(&prefs);
        prefs.setString("device_id", "device-1");
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        alice = backend.addUser("Alice", "alice@example.org", "Correct-horse-9", "user", "0501234567");
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(10000ms, 10ms);
        auth = std::make_unique<AuthService>(api, tokens, &prefs);
        sync = std::make_unique<SyncService>(*auth, &prefs);
        window.resize(420, 860);
        nav = new RootNavigator(&window);
        nav->resize(window.size());
        below = new QWidget;
        nav->push(below);
        window.show();
    }
    void TearDown() override {
        sync.reset();
        auth.reset();
        PreferenceStore::setInstance(nullptr);
        l10n::setCurrentLocale(std::nullopt);
    }

    template <class Screen> Screen *push(Screen *screen) {
        AccountFormPage::push(below, screen);
        results.clear();
        QObject::connect(screen, &AccountFormPage::finished, screen, [this](bool r) { results.append(r); });
        return screen;
    }
    static bool settle(const AccountFormPage *page) {
        return QTest::qWaitFor([page] { return !page->busy(); }, 20000);
    }
    QString snack() const {
        // The newest bar; older ones are on their way out.
        const auto bars = window.findChildren<QLabel *>("snackBar");
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
    QString fieldMessage(QWidget *screen, const QString &name) const {
        return screen->findChild<QLabel *>(name + "_message")->text();
    }
    QJsonObject lastBody(const QString &path) const {
        const auto reqs = backend.requestsTo(path);
        return reqs.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(reqs.last().body).object();
    }

    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
    TestBackend backend;
    int alice = 0;
    ApiClient api;
    MemoryTokenStore tokens{true};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<SyncService> sync;
    QWidget window;
    RootNavigator *nav = nullptr;
    QWidget *below = nullptr;
    QList<bool> results;
};
} // namespace

TEST_F(AccountScreensTest, LoginValidatesOnSubmitAndSendsNothing) {
    auto *login = push(new LoginScreen(*auth, sync.get()));
    QCoro::waitFor(login->submit());
    EXPECT_EQ(fieldMessage(login, "login"), "Phone or email is required.");
    EXPECT_EQ(fieldMessage(login, "password"), "Password is required.");
    login->loginEdit()->setText("a@b");
    login->passwordEdit()->setText("   "); // spaces pass here; the backend decides
    QCoro::waitFor(login->submit());
    EXPECT_EQ(fieldMessage(login, "login"), "Enter a valid phone or email.");
    EXPECT_TRUE(fieldMessage(login, "password").isEmpty());
    EXPECT_TRUE(backend.requestsTo("/api/login").isEmpty());
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(AccountScreensTest, LoginByEmailOrPhoneSyncsAndAnnouncesClaims) {
    struct Case {
        QString login;
        QJsonObject claimed;
        QString snack;
    };
    const QList<Case> cases{
        {"  ALICE@Example.org ", QJsonObject{{"bookmarks", 2}, {"khatmas", 3}},
         "Linked 5 item(s) from this device to your account."},
        {"0501234567", QJsonObject{{"bookmarks", 0}}, ""},
    };
    for (const Case &c : cases) {
        backend.claimed = c.claimed;
        backend.clearRequests();
        auto *login = push(new LoginScreen(*auth, sync.get()));
        login->loginEdit()->setText(c.login);
        login->passwordEdit()->setText("Correct-horse-9");
        login->mainButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 20000)) << c.login.toStdString();
        EXPECT_EQ(results, QList<bool>{true});
        EXPECT_TRUE(auth->isLoggedIn());
        EXPECT_EQ(auth->user()->id, alice);
        EXPECT_FALSE(backend.requestsTo("/api/sync").isEmpty()); // the sync after sign-in ran
        EXPECT_EQ(nav->top(), below);
        EXPECT_EQ(snack(), c.snack);
        for (auto *bar : window.findChildren<QLabel *>("snackBar"))
            delete bar;
        QCoro::waitFor(auth->signOut());
    }
    EXPECT_EQ(lastBody("/api/login").value("login").toString(), "0501234567");
}

TEST_F(AccountScreensTest, LoginRefusalShowsTheServerMessageAndKeepsTheFields) {
    auto *login = push(new LoginScreen(*auth, sync.get()));
    login->loginEdit()->setText("alice@example.org");
    login->passwordEdit()->setText("wrong-password");
    backend.addFault("POST", "/api/login", Fault{Fault::None, 0, 300});
    login->mainButton()->click();
    EXPECT_TRUE(login->busy());
    EXPECT_FALSE(login->mainButton()->isEnabled());
    EXPECT_FALSE(login->findChild<QPushButton *>("registerButton")->isEnabled());
    QCoro::waitFor(login->submit()); // a second press while busy does nothing
    ASSERT_TRUE(settle(login));
    EXPECT_EQ(backend.requestsTo("/api/login").size(), 1);
    EXPECT_EQ(login->errorText(), QString::fromUtf8("بيانات الدخول غير صحيحة."));
    EXPECT_EQ(login->passwordEdit()->text(), "wrong-password");
    EXPECT_TRUE(login->mainButton()->isEnabled());
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_TRUE(results.isEmpty());
}

// With the server out of reach every form says so in the interface language
// (the client's own failure texts are Arabic only), and keeps what was typed.
TEST_F(AccountScreensTest, UnreachableServerIsSaidInTheInterfaceLanguage) {
    api.setBaseUrl(QStringLiteral("https://127.0.0.1:1/backend/public")); // nothing listens there
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        l10n::setCurrentLocale(QLocale(QString::fromLatin1(language)));
        auto *login = push(new LoginScreen(*auth, sync.get()));
        login->loginEdit()->setText("alice@example.org");
        login->passwordEdit()->setText("Correct-horse-9");
        auto *reg = push(new RegisterScreen(*auth, sync.get()));
        reg->nameEdit()->setText("Bob");
        reg->emailEdit()->setText("bob@example.org");
        reg->passwordEdit()->setText("Tall-ladder-47");
        auto *forgot = push(new ForgotPasswordScreen(*auth, "alice@example.org"));
        for (AccountFormPage *page :
             {static_cast<AccountFormPage *>(login), static_cast<AccountFormPage *>(reg),
              static_cast<AccountFormPage *>(forgot)}) {
            SCOPED_TRACE(page->metaObject()->className());
            page->mainButton()->click();
            ASSERT_TRUE(settle(page));
            EXPECT_EQ(page->errorText(), l10n::networkErrorText());
        }
        EXPECT_EQ(login->passwordEdit()->text(), "Correct-horse-9");
        EXPECT_FALSE(auth->isLoggedIn());
    }
}

TEST_F(AccountScreensTest, RegisterChecksEveryFieldBeforeSending) {
    auto *reg = push(new RegisterScreen(*auth, sync.get()));
    reg->nameEdit()->setText("  Maryam ");
    reg->emailEdit()->setText("maryam@example");
    reg->passwordEdit()->setText("maryam-Garden-7");
    QCoro::waitFor(reg->submit());
    EXPECT_EQ(fieldMessage(reg, "email"), "Enter a valid email.");
    EXPECT_EQ(fieldMessage(reg, "password"), "Must not contain your name or email.");
    EXPECT_TRUE(backend.requestsTo("/api/register").isEmpty());
}

TEST_F(AccountScreensTest, RegisterTakenEmailThenSuccessFromTheSignInScreen) {
    auto *login = push(new LoginScreen(*auth, sync.get()));
    QList<bool> loginResults;
    QObject::connect(login, &AccountFormPage::finished, [&](bool r) { loginResults.append(r); });
    login->findChild<QPushButton *>("registerButton")->click();
    auto *reg = qobject_cast<RegisterScreen *>(nav->top());
    ASSERT_TRUE(reg);
    reg->nameEdit()->setText("Bilal");
    reg->emailEdit()->setText("Alice@example.org");
    reg->passwordEdit()->setText("Green-valley-42");
    reg->mainButton()->click();
    ASSERT_TRUE(settle(reg));
    EXPECT_EQ(reg->errorText(), QString::fromUtf8("البريد الإلكتروني مستخدم من قبل."));
    EXPECT_EQ(nav->top(), reg);

    backend.claimed = QJsonObject{{"recordings", 4}};
    reg->emailEdit()->setText(" bilal@example.org ");
    reg->mainButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loginResults.isEmpty(); }, 20000));
    EXPECT_EQ(loginResults, QList<bool>{true}); // the sign-in screen closes too
    EXPECT_EQ(nav->top(), below);
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(lastBody("/api/register").value("email").toString(), "bilal@example.org");
    EXPECT_EQ(snack(), "Account created and 4 item(s) from this device linked to it.");
}

TEST_F(AccountScreensTest, LeavingRegistrationKeepsTheSignInScreen) {
    auto *login = push(new LoginScreen(*auth, sync.get()));
    login->findChild<QPushButton *>("registerButton")->click();
    auto *reg = qobject_cast<RegisterScreen *>(nav->top());
    ASSERT_TRUE(reg);
    QTest::keyClick(reg, Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_EQ(nav->top(), login);
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(AccountScreensTest, PasswordResetInTwoSteps) {
    auto *login = push(new LoginScreen(*auth, sync.get()));
    login->loginEdit()->setText("  alice-at-example ");
    login->findChild<QPushButton *>("forgotButton")->click();
    auto *reset = qobject_cast<ForgotPasswordScreen *>(nav->top());
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->emailEdit()->text(), "alice-at-example");
    QCoro::waitFor(reset->requestCode());
    EXPECT_EQ(reset->errorText(), "Enter a valid email.");
    EXPECT_TRUE(backend.requestsTo("/api/password/forgot").isEmpty());

    reset->emailEdit()->setText(" alice@example.org ");
    reset->mainButton()->click();
    ASSERT_TRUE(settle(reset));
    ASSERT_TRUE(reset->codeSent());
    EXPECT_EQ(lastBody("/api/password/forgot").value("email").toString(), "alice@example.org");
    EXPECT_FALSE(reset->serverMessage().isEmpty());
    EXPECT_EQ(reset->mainButton()->text(), "Change password");

    // Refused before sending: a short code, a code with a non-digit, a weak password.
    struct Case {
        QString code, password, error, fieldError;
    };
    const QList<Case> local{
        {" 12345", "Fresh-meadow-7", "The code is 6 digits.", ""},
        {"12a456", "Fresh-meadow-7", "The code is 6 digits.", ""},
        {"123456", "1234567890", "", "Cannot be only numbers."},
    };
    for (const Case &c : local) {
        reset->codeEdit()->setText(c.code);
        reset->passwordEdit()->setText(c.password);
        QCoro::waitFor(reset->submitNewPassword());
        EXPECT_EQ(reset->errorText(), c.error) << c.code.toStdString();
        EXPECT_EQ(fieldMessage(reset, "newPassword"),
                  c.fieldError.isEmpty() ? "At least 10 characters." : c.fieldError);
    }
    EXPECT_TRUE(backend.requestsTo("/api/password/reset").isEmpty());

    // Refused by the backend: a wrong code, then an expired one.
    reset->passwordEdit()->setText("Fresh-meadow-7");
    reset->codeEdit()->setText("654321");
    reset->mainButton()->click();
    ASSERT_TRUE(settle(reset));
    EXPECT_EQ(reset->errorText(), QString::fromUtf8("الرمز غير صحيح."));
    backend.clock += 100;
    reset->codeEdit()->setText("123456");
    reset->mainButton()->click();
    ASSERT_TRUE(settle(reset));
    EXPECT_EQ(reset->errorText(), QString::fromUtf8("انتهت صلاحية الرمز."));
    EXPECT_TRUE(reset->codeSent());

    // Back to the first step: code emptied, the new password kept; a new code works.
    reset->findChild<QPushButton *>("changeEmailButton")->click();
    EXPECT_FALSE(reset->codeSent());
    EXPECT_TRUE(reset->codeEdit()->text().isEmpty());
    EXPECT_TRUE(reset->errorText().isEmpty());
    EXPECT_EQ(reset->passwordEdit()->text(), "Fresh-meadow-7");
    QCoro::waitFor(reset->requestCode());
    reset->codeEdit()->setText("123456");
    QCoro::waitFor(reset->submitNewPassword());
    EXPECT_EQ(nav->top(), login);
    EXPECT_EQ(snack(), "Password changed. Sign in with it now.");
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_EQ(backend.user(alice)->password, "Fresh-meadow-7");
}

TEST_F(AccountScreensTest, ResetReplyWithoutMessageStillMovesOn) {
    auto *reset = push(new ForgotPasswordScreen(*auth, "nobody@example.org"));
    backend.addFault("POST", "/api/password/forgot", Fault{Fault::Body, 200, 0, {}, 1, 0, "{}"});
    QCoro::waitFor(reset->requestCode());
    EXPECT_TRUE(reset->codeSent());
    EXPECT_TRUE(reset->serverMessage().isEmpty());
}

namespace {
// Answers the in-window questions in turn, as they appear.
void answerAlerts(QWidget *window, QList<bool> answers) {
    auto *timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, answers]() mutable {
        for (auto *overlay : window->findChildren<ModalOverlay *>())
            if (!overlay->isClosed() && overlay->isVisible() && !answers.isEmpty())
                overlay->close(answers.takeFirst());
        if (answers.isEmpty())
            timer->deleteLater();
    });
    timer->start(10);
}
} // namespace

// The account's texts speak of the device the app runs on, never of a
// phone; "phone" stays only where the sign-in takes a phone number.
TEST_F(AccountScreensTest, AccountTextsSpeakOfTheDevice) {
    AccountScreens::install();
    for (const char *lang : {"en", "ar"}) {
        l10n::setCurrentLocale(QLocale(QString::fromLatin1(lang)));
        QStringList texts;
        const auto collect = [&texts](QWidget *screen) {
            for (const QLabel *l : screen->findChildren<QLabel *>())
                texts << l->text();
        };
        AccountScreen account(*auth, sync.get());
        collect(&account);
        LoginScreen login(*auth, sync.get());
        collect(&login);
        RegisterScreen signUp(*auth, sync.get());
        collect(&signUp);
        texts << FeatureScreens::shown("account", FeatureScreens::Place::Catalogue)->subtitle;
        for (const QString &t : texts) {
            if (t.contains("email", Qt::CaseInsensitive) || t.contains(QString::fromUtf8("البريد")))
                continue; // the sign-in's "phone or email"
            EXPECT_FALSE(t.contains("phone", Qt::CaseInsensitive) || t.contains(QString::fromUtf8("هاتف")))
                << lang << ": " << t.toStdString();
        }
    }
}

TEST_F(AccountScreensTest, AccountFollowsTheSessionAndItsRole) {
    struct Case {
        QString role;
        bool trusted;
        QStringList tiles; // "" = no role section
        bool note;
    };
    const QList<Case> cases{
        {"user", false, {}, false},
        {"mini_admin", false, {}, false},
        {"emam", false, {"tile_janazah"}, true},
        {"emam", true, {"tile_janazah"}, false},
        {"admin", true, {"tile_janazah", "tile_admin_dashboard"}, false},
    };
    AccountScreen signedOut(*auth, sync.get());
    EXPECT_FALSE(signedOut.showsSignedIn());
    EXPECT_TRUE(backend.requests().isEmpty()); // signed out: nothing sent
    for (const Case &c : cases) {
        BackendUser *u = backend.user(alice);
        u->role = c.role;
        u->trusted = c.trusted;
        QCoro::waitFor(auth->login("alice@example.org", "Correct-horse-9"));
        AccountScreen screen(*auth, sync.get(), &window);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return screen.sessionRows() && !screen.loadingSessions(); }, 20000));
        EXPECT_TRUE(signedOut.showsSignedIn()); // the other view followed the sign-in
        const bool section = !c.tiles.isEmpty();
        EXPECT_EQ(screen.findChild<QWidget *>("roleSection") != nullptr, section) << c.role.toStdString();
        for (const QString &tile : c.tiles)
            EXPECT_TRUE(screen.findChild<QPushButton *>(tile)) << tile.toStdString();
        EXPECT_EQ(screen.findChild<QPushButton *>("tile_admin_dashboard") != nullptr, c.role == "admin");
        EXPECT_EQ(screen.findChild<QWidget *>("trustedChip") != nullptr, c.trusted);
        bool noteShown = false;
        for (auto *l : screen.findChildren<QLabel *>())
            noteShown |= l->text() == "Your announcements wait for admin approval before publishing.";
        EXPECT_EQ(noteShown, c.note);
        QCoro::waitFor(auth->signOut());
        EXPECT_FALSE(screen.showsSignedIn());
    }
    EXPECT_EQ(AccountScreen::roleLabel("mini_admin"), "Mini admin");
}

TEST_F(AccountScreensTest, SessionsAndSigningOutTheOthers) {
    QCoro::waitFor(auth->login("alice@example.org", "Correct-horse-9"));
    AccountScreen screen(*auth, sync.get(), &window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.sessionRows() && !screen.loadingSessions(); }, 20000));
    EXPECT_EQ(screen.sessionRows()->size(), 1);
    EXPECT_FALSE(screen.findChild<QPushButton *>("signOutOthersButton"));

    backend.issueToken(alice);
    backend.issueToken(alice);
    QCoro::waitFor(screen.loadSessions());
    EXPECT_EQ(screen.sessionRows()->size(), 3);
    ASSERT_TRUE(screen.findChild<QPushButton *>("signOutOthersButton"));
    QCoro::waitFor(screen.signOutOthers());
    EXPECT_EQ(snack(), "Signed out of 2 other device(s).");
    EXPECT_EQ(screen.sessionRows()->size(), 1);
    EXPECT_TRUE(auth->isLoggedIn());

    backend.addFault("GET", "/api/sessions", Fault{Fault::Status, 500});
    QCoro::waitFor(screen.loadSessions());
    EXPECT_FALSE(screen.sessionsError().isEmpty());
}

TEST_F(AccountScreensTest, DeleteAccountAsksTwiceAndKeepsEverythingOnFailure) {
    QCoro::waitFor(auth->login("alice@example.org", "Correct-horse-9"));
    prefs.setString("app_locale", "en");
    AccountScreen screen(*auth, sync.get(), &window);

    answerAlerts(&window, {true, false}); // the second question cancelled
    QCoro::waitFor(screen.deleteAccount());
    EXPECT_TRUE(backend.requestsTo("/api/account/delete").isEmpty());

    backend.addFault("POST", "/api/account/delete", Fault{Fault::Status, 500});
    answerAlerts(&window, {true, true});
    QCoro::waitFor(screen.deleteAccount());
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(prefs.getString("app_locale"), "en");
    EXPECT_FALSE(snack().isEmpty());

    answerAlerts(&window, {true, true});
    QCoro::waitFor(screen.deleteAccount());
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(backend.user(alice));
    EXPECT_FALSE(prefs.getString("app_locale"));
    EXPECT_EQ(prefs.getString("device_id"), "device-1");
    EXPECT_EQ(snack(), "Your account and data were permanently deleted.");
}
