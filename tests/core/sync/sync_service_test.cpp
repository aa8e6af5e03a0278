#include <QCoroTask>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "core/api/tls_trust.h"
#include "core/sync/sync_buckets.h"
#include "tests/core/sync/sync_device.h"

using namespace std::chrono_literals;

namespace {
using Device = SyncDevice;

void waitUntil(const std::function<bool()> &done) {
    for (QDeadlineTimer deadline(20000); !done() && !deadline.hasExpired();)
        QCoro::waitFor(QCoro::sleepFor(5ms));
}

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        alice = backend.addUser("Alice", "alice@example.org", "password-1");
        bob = backend.addUser("Bob", "bob@example.org", "password-1");
        SyncService::reloadHooks().clear();
        SyncService::reloadHooks().append([this]() -> QCoro::Task<> {
            ++reloads;
            co_return;
        });
    }
    void TearDown() override { SyncService::reloadHooks().clear(); }
    QJsonObject serverPayload(int user, const QString &bucket) { return backend.syncData[user][bucket].payload; }
    QList<RecordedRequest> syncRequests() const { return backend.requestsTo("/api/sync"); }

    TestBackend backend;
    int alice = 0, bob = 0;
    int reloads = 0;
};
} // namespace

TEST_F(SyncTest, SignedOutDoesNothingAndUnchangedSendsNothing) {
    Device d(backend, "dev-1");
    d.prefs->setString("theme_mode", "dark");
    QCoro::waitFor(d.sync->syncNow());
    QCoro::waitFor(d.sync->pushNow());
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_FALSE(d.sync->lastError().has_value());

    d.signIn("alice@example.org");
    QCoro::waitFor(d.sync->syncNow());
    ASSERT_FALSE(d.sync->lastError().has_value()) << d.sync->lastError()->toStdString();
    backend.clearRequests();
    QCoro::waitFor(d.sync->pushNow());
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(SyncTest, FirstSyncAfterSignInPullsThenPushesEveryNonEmptyBucket) {
    backend.syncData[alice]["tasbeeh"] = {QJsonObject{{"tasbeeh_count", QJsonObject{{"_t", "int"}, {"v", 33}}}}, 4, 5};
    Device d(backend, "dev-1");
    d.prefs->setString("theme_mode", "dark");
    d.prefs->setStringList("fasting_days", {"2026-03-01"});
    d.signIn("alice@example.org");
    QCoro::waitFor(d.sync->syncAfterLogin());
    ASSERT_FALSE(d.sync->lastError().has_value()) << d.sync->lastError()->toStdString();

    const auto reqs = syncRequests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].rawPath, "/backend/public/api/sync");
    EXPECT_EQ(reqs[1].method, "POST");
    const QJsonObject body = QJsonDocument::fromJson(reqs[1].body).object();
    EXPECT_EQ(body.value("device_id").toString(), "dev-1");
    EXPECT_EQ(body.value("buckets").toObject().keys(), (QStringList{"fasting", "settings"}));
    EXPECT_EQ(d.prefs->getInt("tasbeeh_count"), 33);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(serverPayload(alice, "settings").value("theme_mode").toObject().value("v").toString(), "dark");
    const QJsonObject versions = QJsonDocument::fromJson(d.prefs->getString("_sync_versions")->toUtf8()).object();
    EXPECT_EQ(versions.value("tasbeeh").toInt(), 4);
    EXPECT_EQ(versions.value("settings").toInt(), 1);
    EXPECT_EQ(d.prefs->getString("_sync_last_user"), QString::number(alice));
    EXPECT_FALSE(d.prefs->getString("_sync_cursor").value_or("").isEmpty());

    // The next run pulls only what changed since the cursor.
    QCoro::waitFor(d.sync->syncNow());
    EXPECT_TRUE(syncRequests().last().rawPath.startsWith("/backend/public/api/sync?since="));
}

TEST_F(SyncTest, TwoDevicesConflictServerWinsAndHooksRunOnce) {
    Device a(backend, "dev-a"), b(backend, "dev-b");
    a.signIn("alice@example.org");
    b.signIn("alice@example.org");
    QCoro::waitFor(a.sync->syncNow());
    QCoro::waitFor(b.sync->syncNow());

    a.prefs->setString("theme_mode", "dark");
    a.prefs->setString("app_locale", "ar");
    QCoro::waitFor(a.sync->syncNow());
    b.prefs->setString("theme_mode", "light");
    b.prefs->setString("design_primary", "#00ff00");
    reloads = 0;
    QCoro::waitFor(b.sync->pushNow());
    ASSERT_FALSE(b.sync->lastError().has_value()) << b.sync->lastError()->toStdString();
    EXPECT_EQ(b.prefs->getString("theme_mode"), "dark");
    EXPECT_EQ(b.prefs->getString("app_locale"), "ar");
    EXPECT_FALSE(b.prefs->contains("design_primary"));
    EXPECT_EQ(reloads, 1);
    const QJsonObject versions = QJsonDocument::fromJson(b.prefs->getString("_sync_versions")->toUtf8()).object();
    EXPECT_EQ(versions.value("settings").toInt(), backend.syncData[alice]["settings"].version);
    // The conflict's data counts as exchanged: nothing is sent again.
    backend.clearRequests();
    QCoro::waitFor(b.sync->pushNow());
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(SyncTest, UserChangeKeepsThePreviousDataLocallyAndSendsNoneOfIt) {
    Device d(backend, "dev-1");
    d.signIn("alice@example.org");
    // Alice's buckets on this device, and the facts that belong to the device.
    const QList<QPair<QString, QString>> alices{{"memo_status_json", R"({"2:255":"learned"})"},
                                                {"remote_bookmarks_json", R"([{"page":50}])"},
                                                {"khatma_name", "alice's khatma"},
                                                {"prayer_method", "egyptian"},
                                                {"tasbeeh_dhikr", "alice's dhikr"},
                                                {"quran_bg", "sepia"},
                                                {"app_locale", "en"},
                                                {"theme_mode", "dark"}};
    for (const auto &[key, value] : alices)
        d.prefs->setString(key, value);
    d.prefs->setBool("app_language_chosen", true);
    d.prefs->setBool("onboarding_done", true);
    QCoro::waitFor(d.sync->syncNow());
    QCoro::waitFor(d.auth->signOut());

    // Bob has only his prayer settings on the server.
    backend.syncData[bob]["prayer_prefs"] = {
        QJsonObject{{"prayer_method", QJsonObject{{"_t", "string"}, {"v", "karachi"}}}}, 2, 5};
    d.signIn("bob@example.org");
    const int before = syncRequests().size();
    QCoro::waitFor(d.sync->pushNow()); // a push after a change of user waits for the full run
    EXPECT_EQ(syncRequests().size(), before);
    reloads = 0;
    QCoro::waitFor(d.sync->syncNow());
    ASSERT_FALSE(d.sync->lastError().has_value()) << d.sync->lastError()->toStdString();
    const auto after = syncRequests().mid(before);
    ASSERT_EQ(after.size(), 1); // the pull; nothing of Alice's is pushed
    EXPECT_EQ(after[0].method, "GET");
    EXPECT_EQ(after[0].rawPath, "/backend/public/api/sync"); // from scratch
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(d.prefs->getString("_sync_last_user"), QString::number(bob));

    // Bob's server data replaces its bucket; the device's other buckets are
    // kept, and Alice's own wait for her out of Bob's sight.
    EXPECT_EQ(d.prefs->getString("prayer_method"), "karachi");
    for (const auto &[key, value] : alices)
        if (key == "memo_status_json" || key == "remote_bookmarks_json" || key == "khatma_name" ||
            key == "tasbeeh_dhikr")
            EXPECT_FALSE(d.prefs->contains(key)) << key.toStdString();
        else if (key != "prayer_method")
            EXPECT_EQ(d.prefs->getString(key), value) << key.toStdString();
    EXPECT_EQ(d.prefs->getBool("app_language_chosen"), true);
    EXPECT_EQ(d.prefs->getBool("onboarding_done"), true);
    EXPECT_EQ(backend.syncData[bob].keys(), QStringList{"prayer_prefs"});

    // Sealed as exchanged: the next runs send nothing ...
    QCoro::waitFor(d.sync->syncNow());
    QCoro::waitFor(d.sync->pushNow());
    EXPECT_EQ(syncRequests().size(), before + 2);
    EXPECT_EQ(backend.syncData[bob].keys(), QStringList{"prayer_prefs"});
    // ... until a bucket changes on this device.
    d.prefs->setInt("tasbeeh_count", 5);
    QCoro::waitFor(d.sync->syncNow());
    EXPECT_EQ(backend.syncData[bob].keys(), (QStringList{"prayer_prefs", "tasbeeh"}));
    EXPECT_EQ(serverPayload(bob, "tasbeeh"),
              (QJsonObject{{"tasbeeh_count", QJsonObject{{"_t", "int"}, {"v", 5}}}}));
}

TEST_F(SyncTest, MalformedRepliesSetTheErrorAndWriteNoVersions) {
    struct Case {
        const char *name;
        QString method;
        QByteArray body;
    };
    const QList<Case> cases{
        {"accepted text", "POST", R"({"accepted":{"settings":"2"}})"},
        {"accepted null", "POST", R"({"accepted":{"settings":null}})"},
        {"conflict version text", "POST", R"({"conflicts":{"settings":{"payload":{},"version":"x"}}})"},
        {"pulled version text", "GET", R"({"buckets":{"settings":{"payload":{},"version":true}}})"},
        {"accepted version huge", "POST", R"({"accepted":{"settings":-1e300}})"},
        {"pulled version huge", "GET", R"({"buckets":{"settings":{"payload":{},"version":1e10}}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Device d(backend, "dev-1");
        d.signIn("alice@example.org");
        d.prefs->setString("theme_mode", "dark");
        backend.addFault(c.method, "/api/sync", {Fault::Body, 200, 0, {}, 1, 0, c.body});
        QCoro::waitFor(d.sync->syncNow(c.method == "POST"));
        EXPECT_TRUE(d.sync->lastError().has_value());
        EXPECT_FALSE(d.sync->syncing());
        EXPECT_FALSE(d.prefs->contains("_sync_versions"));
        EXPECT_EQ(d.prefs->getString("theme_mode"), "dark");
        backend.clearFaults();
    }
}

TEST_F(SyncTest, CallsDuringARunAreDroppedAndPulledEchoIsNotReapplied) {
    Device d(backend, "dev-1");
    d.signIn("alice@example.org");
    d.prefs->setString("theme_mode", "dark");
    backend.addFault("GET", "/api/sync", {Fault::None, 0, 2000});
    auto run = d.sync->syncNow();
    // The push is done, the pull is in flight (and answered late).
    waitUntil([&] { return backend.requestsTo("/api/sync").size() == 2; });
    EXPECT_TRUE(d.sync->syncing());
    QCoro::waitFor(d.sync->syncNow());
    QCoro::waitFor(d.sync->pushNow());
    d.prefs->setString("theme_mode", "sepia"); // edited while the run goes on
    QCoro::waitFor(std::move(run));
    EXPECT_EQ(syncRequests().size(), 2);
    EXPECT_EQ(d.prefs->getString("theme_mode"), "sepia");
    EXPECT_EQ(reloads, 0);
    QCoro::waitFor(d.sync->pushNow());
    EXPECT_EQ(serverPayload(alice, "settings").value("theme_mode").toObject().value("v").toString(), "sepia");
}

TEST_F(SyncTest, FailingHookIsSkippedAndForgetKeepsTheLastUser) {
    QStringList ran;
    SyncService::reloadHooks() = {
        [&]() -> QCoro::Task<> {
            ran << "first";
            co_return;
        },
        [&]() -> QCoro::Task<> {
            ran << "failing";
            throw std::runtime_error("store broke");
            co_return;
        },
        [&]() -> QCoro::Task<> {
            ran << "last";
            co_return;
        },
    };
    backend.syncData[alice]["khatma"] = {QJsonObject{{"khatma_name", QJsonObject{{"_t", "string"}, {"v", "K"}}}}, 1, 5};
    Device d(backend, "dev-1");
    d.signIn("alice@example.org");
    QCoro::waitFor(d.sync->syncNow());
    EXPECT_EQ(ran, (QStringList{"first", "failing", "last"}));
    EXPECT_FALSE(d.sync->lastError().has_value());

    d.sync->forgetSyncState();
    for (const char *k : {"_sync_cursor", "_sync_versions", "_sync_hashes"})
        EXPECT_FALSE(d.prefs->contains(k)) << k;
    EXPECT_EQ(d.prefs->getString("_sync_last_user"), QString::number(alice));
}

TEST_F(SyncTest, SignOutWaitsForTheRunningSyncBeforeForgetting) {
    Device d(backend, "dev-1");
    d.signIn("alice@example.org");
    d.prefs->setString("theme_mode", "dark");
    backend.addFault("POST", "/api/sync", {Fault::None, 0, 2000});
    auto run = d.sync->syncNow();
    // The push is on its way (and answered late) when the user signs out.
    waitUntil([&] { return !backend.requestsTo("/api/sync").isEmpty(); });
    ASSERT_TRUE(d.sync->syncing());
    QCoro::waitFor(d.auth->signOut());
    EXPECT_FALSE(d.sync->syncing());
    QCoro::waitFor(std::move(run));
    EXPECT_FALSE(d.prefs->contains("_sync_versions"));
    EXPECT_FALSE(d.prefs->contains("_sync_hashes"));
    EXPECT_FALSE(d.auth->isLoggedIn());
}

TEST_F(SyncTest, FailedRunKeepsItsErrorUntilTheNextRun) {
    Device d(backend, "dev-1");
    d.signIn("alice@example.org");
    d.prefs->setString("theme_mode", "dark");
    backend.addFault("POST", "/api/sync", {Fault::Status, 500});
    d.sync->startSync();
    QCoro::waitFor(d.sync->whenIdle());
    EXPECT_TRUE(d.sync->lastRunFailed());
    EXPECT_EQ(*d.sync->lastError(), "injected failure");
    QCoro::waitFor(d.sync->pushNow());
    EXPECT_FALSE(d.sync->lastRunFailed());
}

namespace {
// The bytes a value takes in the reply as the backend writes it: every
// character beyond ASCII escaped to six, "/" to two.
qsizetype onTheWire(const QJsonValue &v) {
    const QString text =
        QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    qsizetype n = 0;
    for (const QChar c : text)
        n += c.unicode() >= 0x80 ? 6 : c == QLatin1Char('/') ? 2 : 1;
    return n;
}

// Arabic text (with ASCII to make up the rest) whose value takes `bytes`.
QString arabicOf(qsizetype bytes, qsizetype around) {
    const qsizetype room = bytes - around;
    return QString(room / 6, QChar(0x0645)) + QString(room % 6, QLatin1Char('a'));
}
} // namespace

// Every list of an account at its cap, in Arabic as it travels escaped,
// comes down in one reply the client takes; a value one byte beyond its cap
// is skipped alone.
TEST_F(SyncTest, AnAccountWhoseListsStandAtTheirCapsPulls) {
    const QString over = "remote_bookmarks_json";
    QHash<QString, QJsonValue> sent;
    for (const SyncBucket &b : SyncBuckets::table()) {
        QJsonObject payload;
        QStringList keys = b.keys;
        if (b.name == "ibadah")
            keys = {"ibadah_2026_01_01", "ibadah_2026_01_02", "ibadah_2026_01_03"};
        for (const QString &key : keys) {
            if (SyncBuckets::neverTravels(key))
                continue;
            const qsizetype cap = SyncBuckets::valueCap(key) + (key == over ? 1 : 0);
            const bool list = key == "fasting_days";
            const QJsonValue v =
                list ? QJsonValue(QJsonArray{arabicOf(cap, 4)}) : QJsonValue(arabicOf(cap, 2));
            ASSERT_EQ(onTheWire(v), cap) << key.toStdString();
            payload.insert(key, QJsonObject{{"_t", list ? "list" : "string"}, {"v", v}});
            sent.insert(key, v);
        }
        if (!payload.isEmpty())
            backend.syncData[alice][b.name] = {payload, 1, 1};
    }
    Device d(backend, "dev-1");
    // Some 25 MB to send, read and store, on a machine that may be busy.
    d.api.setTimeouts(600000ms, 10ms);
    d.signIn("alice@example.org");
    QCoro::waitFor(d.sync->syncAfterLogin());
    ASSERT_FALSE(d.sync->lastError().has_value()) << d.sync->lastError()->toStdString();
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        if (it.key() == over)
            EXPECT_FALSE(d.prefs->contains(it.key()));
        else if (it->isArray())
            EXPECT_EQ(d.prefs->getStringList(it.key()), QStringList{it->toArray().at(0).toString()});
        else
            EXPECT_EQ(d.prefs->getString(it.key()), it->toString());
    }
}
