#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/login_gate.h"
#include "core/auth/token_store.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

using namespace std::chrono_literals;

namespace {
template <typename T> std::optional<ApiException> failureOf(QCoro::Task<T> task) {
    return QCoro::waitFor([](QCoro::Task<T> t) -> QCoro::Task<std::optional<ApiException>> {
        std::optional<ApiException> out;
        try {
            co_await std::move(t);
        } catch (const ApiException &e) {
            out = e;
        }
        co_return out;
    }(std::move(task)));
}

class AuthTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        prefs.setString("api_base_url", backend.baseUrl());
        prefs.setString("device_id", "0b6f6a4e-0000-4000-8000-000000000001");
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(5000ms, 10ms);
        auth.onSessionCleared = [this] { ++cleared; };
        sara = backend.addUser("Sara", "Sara@Example.org", "secret-pass", "mini_admin", "0555123456");
    }
    QJsonObject lastBody(const QString &path) const {
        return QJsonDocument::fromJson(backend.requestsTo(path).last().body).object();
    }

    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    TestBackend backend;
    ApiClient api;
    MemoryTokenStore tokens{true};
    AuthService auth{api, tokens, &prefs};
    int cleared = 0;
    int sara = 0;
};

class ScriptedPrompter : public LoginPrompter {
  public:
    bool answer = false;
    std::function<void()> onSignIn;
    int asked = 0, shown = 0;
    bool still = true;
    QCoro::Task<bool> askToSignIn(QString) override {
        ++asked;
        co_return answer;
    }
    QCoro::Task<> showSignIn() override {
        ++shown;
        if (onSignIn)
            onSignIn();
        co_return;
    }
    bool callerShown() const override { return still; }
};
} // namespace

TEST_F(AuthTest, LoginBodiesFollowTheIdentifier) {
    struct Case {
        QString typed;
        QString login;
        std::optional<QString> email;
    };
    const QList<Case> cases{{" Sara@Example.org ", "Sara@Example.org", "sara@example.org"},
                            {"0555123456", "0555123456", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QCoro::waitFor(auth.login(c.typed, "secret-pass"));
        const QJsonObject b = lastBody("/api/login");
        EXPECT_EQ(b.value("login").toString(), c.login);
        EXPECT_EQ(b.contains("email"), c.email.has_value());
        if (c.email)
            EXPECT_EQ(b.value("email").toString(), *c.email);
        EXPECT_EQ(b.value("password").toString(), "secret-pass");
        EXPECT_EQ(b.value("device_id").toString(), "0b6f6a4e-0000-4000-8000-000000000001");
        EXPECT_FALSE(b.value("device_label").toString().isEmpty());
        ASSERT_TRUE(auth.isLoggedIn());
        EXPECT_EQ(auth.user()->id, sara);
        EXPECT_EQ(api.token(), auth.token());
        EXPECT_EQ(QCoro::waitFor(tokens.read()), auth.token());
        EXPECT_EQ(QCoro::waitFor(tokens.read()), auth.token()) << "a read keeps the token";
        EXPECT_FALSE(prefs.contains("auth_token")); // the token never goes to preferences
    }
}

TEST_F(AuthTest, RoleSurvivesRestartAndRefreshDecidesOnFailures) {
    QCoro::waitFor(auth.login("sara@example.org", "secret-pass"));
    EXPECT_EQ(prefs.getString("auth_user_role"), "mini_admin");

    ApiClient api2;
    api2.setTimeouts(5000ms, 10ms);
    AuthService restarted(api2, tokens, &prefs);
    int cleared2 = 0;
    restarted.onSessionCleared = [&] { ++cleared2; };
    QCoro::waitFor(restarted.load());
    ASSERT_TRUE(restarted.user().has_value());
    EXPECT_TRUE(restarted.user()->isMiniAdmin());
    EXPECT_FALSE(restarted.isAdmin());

    // Unreachable: the stored user stays.
    backend.addFault("GET", "/api/me", {Fault::Drop, 0, 0, {}, 2});
    QCoro::waitFor(restarted.refresh());
    EXPECT_TRUE(restarted.isLoggedIn());
    EXPECT_EQ(cleared2, 0);
    // Forbidden: signed out and the sync state is told.
    backend.addFault("GET", "/api/me", {Fault::Status, 403});
    QCoro::waitFor(restarted.refresh());
    EXPECT_FALSE(restarted.isLoggedIn());
    EXPECT_EQ(cleared2, 1);
    for (const char *k :
         {"auth_user_id", "auth_user_name", "auth_user_email", "auth_user_role", "auth_user_trusted"})
        EXPECT_FALSE(prefs.contains(k)) << k;
    EXPECT_FALSE(QCoro::waitFor(tokens.read()).has_value());
}

TEST_F(AuthTest, RejectedTokenElsewhereClearsTheSession) {
    QCoro::waitFor(auth.login("sara@example.org", "secret-pass"));
    backend.tokens.clear();
    EXPECT_TRUE(failureOf(api.get("/api/sync")).has_value());
    // Cleared by the callback, which is not awaited.
    for (QDeadlineTimer deadline(20000); auth.isLoggedIn() && !deadline.hasExpired();)
        QCoro::waitFor(QCoro::sleepFor(5ms));
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_EQ(cleared, 1);
    // A wrong password on the sign-in path does not count as a rejected session.
    EXPECT_EQ(failureOf(auth.login("sara@example.org", "nope"))->statusCode, 401);
    EXPECT_EQ(cleared, 1);
    // No Apple credential here: a clear failure and no request.
    const int before = backend.requests().size();
    EXPECT_FALSE(auth.appleAvailable());
    EXPECT_EQ(failureOf(auth.signInWithApple())->message, QStringLiteral("تعذّر الحصول على رمز أبل."));
    EXPECT_EQ(backend.requests().size(), before);
}

TEST_F(AuthTest, SignInReplyWithoutTokenOrUserChangesNothing) {
    for (const Fault::Kind k : {Fault::EmptyBody}) {
        backend.addFault("POST", "/api/login", {k, 200});
        const auto e = failureOf(auth.login("sara@example.org", "secret-pass"));
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->message, "Invalid server response");
        EXPECT_EQ(e->kind, ApiErrorKind::server);
        EXPECT_FALSE(e->statusCode.has_value());
        EXPECT_FALSE(auth.isLoggedIn());
        EXPECT_FALSE(prefs.contains("auth_user_id"));
    }
}

TEST_F(AuthTest, RegisterAndSignOut) {
    QCoro::waitFor(auth.registerAccount(" Omar ", " Omar@Example.org", "long-enough-1"));
    const QJsonObject b = lastBody("/api/register");
    EXPECT_EQ(b.value("name").toString(), "Omar");
    EXPECT_EQ(b.value("email").toString(), "Omar@Example.org");
    ASSERT_TRUE(auth.isLoggedIn());
    const QString token = auth.token();
    QCoro::waitFor(auth.signOut());
    EXPECT_EQ(backend.requestsTo("/api/logout").size(), 1);
    EXPECT_EQ(backend.requestsTo("/api/logout")[0].headers.value("authorization"),
              "Bearer " + token.toUtf8());
    EXPECT_FALSE(backend.tokens.contains(token));
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_EQ(cleared, 1);
    // Signing out without a network still signs out.
    QCoro::waitFor(auth.login("sara@example.org", "secret-pass"));
    backend.addFault("POST", "/api/logout", {Fault::Drop});
    QCoro::waitFor(auth.signOut());
    EXPECT_FALSE(auth.isLoggedIn());
}

TEST_F(AuthTest, LegacyTokenLeavesPreferencesOnlyWhenTheStoreKeepsIt) {
    for (const bool persistent : {true, false}) {
        SCOPED_TRACE(persistent);
        MemoryTokenStore store(persistent);
        prefs.setString("auth_token", "legacy-token");
        prefs.setInt("auth_user_id", 7);
        prefs.setString("auth_user_name", "A");
        prefs.setString("auth_user_email", "a@x.org");
        ApiClient c;
        c.setTimeouts(5000ms, 10ms);
        AuthService s(c, store, &prefs);
        QCoro::waitFor(s.load());
        EXPECT_EQ(s.token(), "legacy-token");
        EXPECT_EQ(c.token(), "legacy-token");
        EXPECT_EQ(prefs.contains("auth_token"), !persistent);
        prefs.remove("auth_token");
    }
}

TEST_F(AuthTest, TokenWithoutStoredUserEndsTheRestoredSession) {
    QCoro::waitFor(tokens.write("orphan"));
    QCoro::waitFor(auth.load());
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_EQ(cleared, 1);
}

TEST(AuthUserJson, FieldsReadLeniently) {
    struct Case {
        QJsonObject json;
        AuthUser expected;
    };
    const QList<Case> cases{
        {{{"id", 5}, {"name", "N"}, {"email", "e@x"}, {"role", "emam"}, {"trusted", 1}},
         {5, "N", "e@x", UserRole::emam, true}},
        {{{"id", 6}, {"role", "admin"}, {"trusted", true}}, {6, "", "", UserRole::admin, true}},
        {{{"id", "7"}, {"name", 12}, {"role", "owner"}, {"trusted", "1"}},
         {0, "12", "", UserRole::user, false}},
        {{{"role", "mini_admin"}}, {0, "", "", UserRole::miniAdmin, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QJsonDocument(c.json).toJson().toStdString());
        EXPECT_EQ(AuthUser::fromJson(c.json), c.expected);
    }
}

TEST_F(AuthTest, RequireLoginAsksAndOpensSignIn) {
    ScriptedPrompter later;
    EXPECT_FALSE(QCoro::waitFor(requireLogin(auth, later)));
    EXPECT_EQ(later.asked, 1);
    EXPECT_EQ(later.shown, 0);

    ScriptedPrompter signIn;
    signIn.answer = true;
    signIn.onSignIn = [this] { QCoro::waitFor(auth.login("sara@example.org", "secret-pass")); };
    EXPECT_TRUE(QCoro::waitFor(requireLogin(auth, signIn)));
    EXPECT_EQ(signIn.shown, 1);

    ScriptedPrompter again;
    EXPECT_TRUE(QCoro::waitFor(requireLogin(auth, again)));
    EXPECT_EQ(again.asked, 0);
}

TEST(KeychainTokenStoreTest, WithoutACredentialServiceTheTokenStaysInMemory) {
    KeychainTokenStore store("NuravoTests", "session_token_test");
    // The store works on a thread of its own; its answers come back to the caller's.
    const bool kept = QCoro::waitFor([&]() -> QCoro::Task<bool> {
        const bool written = co_await store.write("headless-secret");
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        co_return written;
    }());
    EXPECT_EQ(QCoro::waitFor(store.read()), "headless-secret");
    if (!kept) {
        EXPECT_TRUE(store.usingMemory());
        // Nothing of the token reached a file under the program's home.
        QDirIterator it(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                EXPECT_FALSE(f.readAll().contains("headless-secret")) << f.fileName().toStdString();
        }
    }
    QCoro::waitFor(store.remove());
    EXPECT_FALSE(QCoro::waitFor(store.read()).value_or(QString()) == "headless-secret");
}

TEST_F(AuthTest, SessionsRevokeAndAccountDeletion) {
    QCoro::waitFor(auth.login("sara@example.org", "secret-pass"));
    backend.issueToken(sara); // another device
    const auto rows = QCoro::waitFor(auth.sessions());
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(QCoro::waitFor(auth.signOutOtherDevices()), 1);
    EXPECT_TRUE(auth.isLoggedIn());

    // A refused deletion clears nothing.
    backend.addFault("POST", "/api/account/delete", {Fault::Status, 500});
    EXPECT_EQ(failureOf(auth.deleteAccount())->statusCode, 500);
    EXPECT_TRUE(auth.isLoggedIn());
    EXPECT_EQ(cleared, 0);
    QCoro::waitFor(auth.deleteAccount());
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(backend.user(sara), nullptr);
}
