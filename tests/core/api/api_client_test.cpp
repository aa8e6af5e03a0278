#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/l10n/l10n.h"
#include "tests/support/backend/test_backend.h"

using namespace std::chrono_literals;

namespace {
struct Outcome {
    std::optional<QJsonObject> value;
    std::optional<ApiException> error;
};

QCoro::Task<Outcome> capture(QCoro::Task<QJsonObject> task) {
    Outcome out;
    try {
        QJsonObject value = co_await std::move(task);
        out.value = value;
    } catch (const ApiException &e) {
        out.error = e;
    }
    co_return out;
}

Outcome run(QCoro::Task<QJsonObject> task) { return QCoro::waitFor(capture(std::move(task))); }

class ApiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        ASSERT_TRUE(client.setBaseUrl(backend.baseUrl()));
        client.setTimeouts(5000ms, 50ms);
        backend.route("GET", "/api/ping", Access::Public, [](const BackendRequest &) {
            return BackendReply::json({{"pong", true}});
        });
        backend.route("POST", "/api/echo", Access::Public, [](const BackendRequest &r) {
            return BackendReply::json({{"body", QString::fromUtf8(r.body)}});
        });
    }
    TestBackend backend;
    ApiClient client;
};
} // namespace

TEST_F(ApiClientTest, FaultsMapToKindStatusAndMessage) {
    struct Case {
        const char *name;
        QString verb;
        Fault fault;
        std::optional<ApiErrorKind> kind;
        std::optional<int> status;
        QString message;
        int attempts;
    };
    const QString fallback404 = QStringLiteral("تعذّر إكمال الطلب (404).");
    const QString badReply = QStringLiteral("استجابة غير صالحة من الخادم.");
    const QString socketText = QStringLiteral("تعذّر الاتصال بالإنترنت. تحقّق من اتصالك.");
    const QList<Case> cases{
        {"empty 2xx", "GET", {Fault::EmptyBody, 200}, std::nullopt, std::nullopt, {}, 1},
        {"empty 204", "POST", {Fault::EmptyBody, 204}, std::nullopt, std::nullopt, {}, 1},
        {"2xx list", "GET", {Fault::JsonList}, ApiErrorKind::badResponse, std::nullopt, badReply, 1},
        {"2xx not json", "POST", {Fault::NonJson}, ApiErrorKind::badResponse, std::nullopt, badReply, 1},
        {"404 html", "GET", {Fault::HtmlPage, 404}, ApiErrorKind::server, 404, fallback404, 1},
        {"500 with message", "POST", {Fault::Status, 500}, ApiErrorKind::server, 500, "injected failure", 1},
        {"500 not json", "GET", {Fault::NonJson, 500}, ApiErrorKind::server, 500,
         QStringLiteral("تعذّر إكمال الطلب (500)."), 1},
        {"dropped GET retried", "GET", {Fault::Drop, 0, 0, {}, 2}, ApiErrorKind::network, std::nullopt, socketText, 2},
        {"dropped POST once", "POST", {Fault::Drop, 0, 0, {}, 2}, ApiErrorKind::network, std::nullopt, socketText, 1},
        {"dropped once then ok", "GET", {Fault::Drop}, std::nullopt, std::nullopt, {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        backend.clearFaults();
        const QString path = c.verb == "GET" ? "/api/ping" : "/api/echo";
        backend.addFault(c.verb, path, c.fault);
        const Outcome o = run(c.verb == "GET" ? client.get(path) : client.post(path, QJsonObject{{"a", 1}}));
        EXPECT_EQ(backend.requests().size(), c.attempts);
        if (!c.kind) {
            ASSERT_TRUE(o.value.has_value());
            if (c.fault.kind == Fault::EmptyBody)
                EXPECT_TRUE(o.value->isEmpty());
            continue;
        }
        ASSERT_TRUE(o.error.has_value());
        EXPECT_EQ(o.error->kind, *c.kind);
        EXPECT_EQ(o.error->statusCode, c.status);
        EXPECT_EQ(o.error->message, c.message);
    }
}

TEST_F(ApiClientTest, StallTimesOutGetTwiceWithGapPostOnce) {
    client.setTimeouts(300ms, 50ms); // short, so the stall is cut quickly
    for (const QString verb : {"GET", "POST"}) {
        SCOPED_TRACE(verb.toStdString());
        backend.clearRequests();
        const QString path = verb == "GET" ? "/api/ping" : "/api/echo";
        backend.addFault(verb, path, {Fault::Stall, 0, 0, {}, 2});
        QElapsedTimer t;
        t.start();
        const Outcome o = run(verb == "GET" ? client.get(path) : client.post(path));
        ASSERT_TRUE(o.error.has_value());
        EXPECT_EQ(o.error->kind, ApiErrorKind::timeout);
        EXPECT_FALSE(o.error->statusCode.has_value());
        EXPECT_EQ(o.error->message, QStringLiteral("انتهت مهلة الاتصال بالخادم. حاول مرة أخرى."));
        const int expected = verb == "GET" ? 2 : 1;
        EXPECT_EQ(backend.requests().size(), expected);
        // Two waits and the gap, or one wait; time-out timers are coarse (up to 5 % early).
        EXPECT_GE(t.elapsed(), verb == "GET" ? 615 : 285);
        backend.clearFaults();
    }
}

TEST_F(ApiClientTest, RefusedAndUntrustedAreNetworkFailures) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    TestBackend untrusted(TestCertificate::untrusted());
    ASSERT_TRUE(untrusted.start());
    struct Case {
        QString base;
        QString message;
    };
    const QList<Case> cases{
        {QString("https://127.0.0.1:%1/backend/public").arg(closedPort),
         QStringLiteral("تعذّر الاتصال بالإنترنت. تحقّق من اتصالك.")},
        {untrusted.baseUrl(), QStringLiteral("تعذّر تأمين الاتصال بالخادم.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        ASSERT_TRUE(client.setBaseUrl(c.base));
        const Outcome o = run(client.get("/api/ping"));
        ASSERT_TRUE(o.error.has_value());
        EXPECT_EQ(o.error->kind, ApiErrorKind::network);
        EXPECT_EQ(o.error->message, c.message);
        EXPECT_FALSE(o.error->statusCode.has_value());
    }
}

TEST_F(ApiClientTest, UnauthorizedClearsSessionOnlyOutsideSignInPaths) {
    struct Case {
        QString path;
        bool callback;
    };
    const QList<Case> cases{{"/api/me", true},
                            {"/api/login", false},
                            {"/api/register", false},
                            {"/api/password/reset", false},
                            {"/api/sync", true}};
    client.setToken("stale");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        int called = 0;
        client.onUnauthorized = [&] {
            ++called;
            throw std::runtime_error("a failing callback must not matter");
        };
        backend.addFault("", c.path, {Fault::Status, 401});
        const Outcome o = run(c.path == "/api/me" || c.path == "/api/sync" ? client.get(c.path)
                                                                            : client.post(c.path, QJsonObject{}));
        ASSERT_TRUE(o.error.has_value());
        EXPECT_EQ(o.error->kind, ApiErrorKind::server);
        EXPECT_EQ(o.error->statusCode, 401);
        EXPECT_EQ(called, c.callback ? 1 : 0);
    }
}

TEST_F(ApiClientTest, HeadersAndBodiesAsSent) {
    client.setToken("tok-123");
    run(client.post("/api/echo", QJsonObject{{"name", "سارة"}, {"n", 2}}));
    run(client.post("/api/echo"));
    client.setToken({});
    run(client.get("/api/ping"));
    const auto &reqs = backend.requests();
    ASSERT_EQ(reqs.size(), 3);
    EXPECT_EQ(reqs[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(reqs[0].headers.value("accept"), "application/json");
    EXPECT_EQ(reqs[0].headers.value("authorization"), "Bearer tok-123");
    EXPECT_EQ(QJsonDocument::fromJson(reqs[0].body).object(), (QJsonObject{{"name", "سارة"}, {"n", 2}}));
    EXPECT_TRUE(reqs[1].body.isEmpty());
    EXPECT_EQ(reqs[1].headers.value("content-length", "0"), "0");
    EXPECT_FALSE(reqs[2].headers.contains("authorization"));
    EXPECT_EQ(reqs[2].rawPath, "/backend/public/api/ping");
}

TEST_F(ApiClientTest, ServerMessageIsCleanedToOneLineOf300) {
    const QString longText = QString("a\nb\tc ").repeated(100) + QString(300, 'x');
    backend.route("GET", "/api/long", Access::Public, [&](const BackendRequest &) {
        return BackendReply::error(422, longText);
    });
    const Outcome o = run(client.get("/api/long"));
    ASSERT_TRUE(o.error.has_value());
    EXPECT_EQ(o.error->message.size(), 300);
    EXPECT_FALSE(o.error->message.contains('\n'));
    EXPECT_TRUE(o.error->message.startsWith("a b c a b c"));
    EXPECT_EQ(ApiClient::sanitizeServerMessage(" \x01\x7f "), QString());
}

TEST_F(ApiClientTest, RedirectKeepsTokenOnlyOnTheSameOrigin) {
    TestBackend other;
    ASSERT_TRUE(other.start());
    other.route("GET", "/api/ping", Access::Public, [](const BackendRequest &) {
        return BackendReply::json({{"other", true}});
    });
    client.setToken("secret");
    backend.addFault("GET", "/api/old", {Fault::Redirect, 307, 0, backend.baseUrl() + "/api/ping"});
    backend.addFault("GET", "/api/away", {Fault::Redirect, 302, 0, other.baseUrl() + "/api/ping"});
    const Outcome same = run(client.get("/api/old"));
    ASSERT_TRUE(same.value.has_value());
    EXPECT_EQ(backend.requestsTo("/api/ping").value(0).headers.value("authorization"), "Bearer secret");
    const Outcome away = run(client.get("/api/away"));
    ASSERT_TRUE(away.value.has_value());
    EXPECT_TRUE(away.value->value("other").toBool());
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests()[0].headers.contains("authorization"));
}

TEST(ApiClientAddress, NormalizeAcceptsOnlyHttpsWithHost) {
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {" https://api.example.org/backend/public/ ", "https://api.example.org/backend/public"},
        {"https://api.example.org", "https://api.example.org"},
        {"https://api.example.org//", "https://api.example.org/"},
        {"http://api.example.org", std::nullopt},
        {"https:///path", std::nullopt},
        {"api.example.org", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(ApiClient::normalizeBaseUrl(in), out);
    }
    ApiClient c;
    ASSERT_TRUE(c.setBaseUrl("https://example.org/backend/public"));
    const QString before = c.baseUrl();
    EXPECT_FALSE(c.setBaseUrl("http://127.0.0.1:9"));
    EXPECT_EQ(c.baseUrl(), before);
}

// A build that names no backend has none until one is set, and its calls
// fail at once without going anywhere.
TEST(ApiClientWithoutBackend, CallsGoNowhere) {
    ApiClient c;
    EXPECT_TRUE(c.baseUrl().isEmpty());
    EXPECT_EQ(run(c.get("/api/ping")).error->kind, ApiErrorKind::network);
    EXPECT_EQ(run(c.postJson("/api/khatma", "{}")).error->kind, ApiErrorKind::network);
    // Said as a missing address, never as a connection to check, and the
    // GET is not tried again after the retry gap.
    c.setTimeouts(30000ms, 60000ms);
    QElapsedTimer took;
    took.start();
    const Outcome o = run(c.get("/api/ping"));
    EXPECT_LT(took.elapsed(), 60000);
    ASSERT_TRUE(o.error.has_value());
    EXPECT_TRUE(o.error->serverAddressMissing);
    l10n::setCurrentLocale(QLocale(QLocale::English));
    EXPECT_EQ(o.error->shownText(), l10n::noServerAddressText());
    EXPECT_EQ(o.error->connectionText(), l10n::noServerAddressText());
    EXPECT_TRUE(o.error->shownText().contains("no server address")) << o.error->shownText().toStdString();
    l10n::setCurrentLocale(std::nullopt);
}

// A reply longer than its kind can be fails before it is read whole, with
// or without a length announced; within its cap it is read as usual.
TEST_F(ApiClientTest, RepliesBeyondTheirKindsCapAreRefused) {
    EXPECT_EQ(ApiClient::replyCap("/api/sync?since=2026-01-01"), 32LL * 1024 * 1024);
    EXPECT_EQ(ApiClient::replyCap("/api/admin/crashes"), 16LL * 1024 * 1024);
    EXPECT_EQ(ApiClient::replyCap("/api/duas/featured"), 4LL * 1024 * 1024);
    EXPECT_EQ(ApiClient::replyCap("/api/me"), 1LL * 1024 * 1024);
    const QString big(3 * 512 * 1024, 'x'); // 1.5 MiB
    bool announce = true;
    for (const char *path : {"/api/me", "/api/duas"})
        backend.route("GET", path, Access::Public, [&](const BackendRequest &) {
            BackendReply r = BackendReply::json({{"name", big}});
            r.withoutLength = !announce;
            return r;
        });
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "with a length" : "without a length");
        announce = announced;
        const Outcome me = run(client.get("/api/me"));
        ASSERT_TRUE(me.error.has_value());
        EXPECT_EQ(me.error->kind, ApiErrorKind::badResponse);
        EXPECT_EQ(me.error->message, QStringLiteral("ردّ الخادم أكبر مما يمكن أن يكون عليه، فلم يُقبل."));
        const Outcome duas = run(client.get("/api/duas"));
        ASSERT_TRUE(duas.value.has_value());
        EXPECT_EQ(duas.value->value("name").toString().size(), big.size());
    }
}

TEST_F(ApiClientTest, MalformedAddressSendsNothing) {
    const Outcome o = run(client.get("/api/a b|<>"));
    ASSERT_TRUE(o.error.has_value());
    EXPECT_EQ(o.error->kind, ApiErrorKind::badResponse);
    EXPECT_EQ(o.error->message, QStringLiteral("عنوان الخادم غير صالح. راجع إعدادات الخادم."));
    EXPECT_TRUE(backend.requests().isEmpty());
}

// A client destroyed while a GET is on the wire or waiting out the retry gap
// fails that GET at once and is never touched again afterwards.
TEST_F(ApiClientTest, DestroyedClientFailsItsRunningRequests) {
    for (const Fault::Kind kind : {Fault::Stall, Fault::Drop}) {
        SCOPED_TRACE(int(kind));
        backend.clearRequests();
        backend.addFault("GET", "/api/ping", {kind, 0, 0, {}, 2});
        auto doomed = std::make_unique<ApiClient>();
        ASSERT_TRUE(doomed->setBaseUrl(backend.baseUrl()));
        // A gap long enough that the client is surely still inside it when it goes.
        doomed->setTimeouts(5000ms, 2000ms);
        std::optional<Outcome> out;
        auto waiter = [](QCoro::Task<QJsonObject> t, std::optional<Outcome> &o) -> QCoro::Task<> {
            o = co_await capture(std::move(t));
        };
        waiter(doomed->get("/api/ping"), out);
        // On the wire (stalled) or in the gap after the dropped first try.
        QElapsedTimer t;
        t.start();
        while (backend.requests().isEmpty() && t.elapsed() < 20000)
            QCoro::waitFor(QCoro::sleepFor(5ms));
        if (kind == Fault::Drop)
            QCoro::waitFor(QCoro::sleepFor(100ms));
        ASSERT_EQ(backend.requests().size(), 1);
        doomed.reset();
        for (t.restart(); !out.has_value() && t.elapsed() < 20000;)
            QCoro::waitFor(QCoro::sleepFor(5ms));
        QCoro::waitFor(QCoro::sleepFor(2200ms)); // past the gap: a retry would run now
        ASSERT_TRUE(out.has_value());
        ASSERT_TRUE(out->error.has_value());
        EXPECT_EQ(out->error->kind, ApiErrorKind::network);
        EXPECT_EQ(backend.requests().size(), 1);
        backend.clearFaults();
    }
}

TEST_F(ApiClientTest, BackendChecksTokenAndRole) {
    backend.route("GET", "/api/admin/things/:id", Access::Admin, [](const BackendRequest &r) {
        return BackendReply::json({{"id", r.params.value("id")}});
    });
    const int user = backend.addUser("U", "u@x.org", "pw-123456");
    const int admin = backend.addUser("A", "a@x.org", "pw-123456", "admin");
    struct Case {
        QString token;
        std::optional<int> status;
    };
    const QList<Case> cases{{{}, 401}, {"unknown", 401}, {backend.issueToken(user), 403}, {backend.issueToken(admin), std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token.toStdString());
        client.setToken(c.token);
        const Outcome o = run(client.get("/api/admin/things/42"));
        if (c.status) {
            ASSERT_TRUE(o.error.has_value());
            EXPECT_EQ(o.error->statusCode, c.status);
        } else {
            ASSERT_TRUE(o.value.has_value());
            EXPECT_EQ(o.value->value("id").toString(), "42");
        }
    }
}
