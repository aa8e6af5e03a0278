#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/sync/sync_service.h"
#include "features/settings/data_deletion.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
constexpr auto kDeviceId = "0b6f6a4e-0000-4000-8000-000000000001";

class DeletionTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    TestBackend backend;
    ApiClient api;
    MemoryTokenStore tokens{true};
    AuthService auth{api, tokens, &prefs};
    QStringList hookRuns;
    QList<SyncService::ReloadHook> savedHooks;

    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.route("POST", "/api/device/delete-data", Access::Public, [](const BackendRequest &r) {
            const QJsonObject body = QJsonDocument::fromJson(r.body).object();
            if (body.value("device_id").toString().isEmpty())
                return BackendReply::json({{"error", "device_id required"}}, 400);
            return BackendReply::json({{"ok", true}});
        });
        prefs.setString("api_base_url", backend.baseUrl());
        prefs.setString("device_id", kDeviceId);
        prefs.setBool("onboarding_done", true);
        prefs.setBool("app_language_chosen", true);
        prefs.setDouble("quran_scale", 2.0);
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(5000ms, 10ms);
        backend.addUser("Sara", "sara@example.org", "secret-pass", "user", "0555123456");
        savedHooks = SyncService::reloadHooks();
        // Three stores; the middle one fails and the last still runs.
        SyncService::reloadHooks() = {
            [this]() -> QCoro::Task<> {
                hookRuns << QStringLiteral("a:%1").arg(prefs.keys().size());
                co_return;
            },
            [this]() -> QCoro::Task<> {
                hookRuns << "b";
                throw std::runtime_error("store failed");
                co_return;
            },
            [this]() -> QCoro::Task<> {
                hookRuns << "c";
                co_return;
            },
        };
    }
    void TearDown() override { SyncService::reloadHooks() = savedHooks; }

    void signIn() {
        QCoro::waitFor(auth.login("sara@example.org", "secret-pass"));
        ASSERT_FALSE(auth.token().isEmpty());
        backend.clearRequests();
    }
    DeletionOutcome run() { return QCoro::waitFor(deleteMyData(api, &auth, prefs, kDeviceId)); }
    QStringList calls() const {
        QStringList out;
        for (const RecordedRequest &r : backend.requests())
            out << r.method + ' ' + r.path;
        return out;
    }
    // Cleared: only the kept device id is left.
    void expectCleared() {
        EXPECT_EQ(prefs.keys(), QStringList{"device_id"});
        EXPECT_EQ(prefs.getString("device_id"), QString::fromLatin1(kDeviceId));
        EXPECT_FALSE(prefs.getBool("onboarding_done").has_value()); // first-run flow again
        EXPECT_EQ(hookRuns, (QStringList{"a:1", "b", "c"}));
    }
};

TEST_F(DeletionTest, SignedInDeletesServerDataSignsOutClearsAndReloads) {
    signIn();
    EXPECT_EQ(run(), DeletionOutcome::Deleted);
    EXPECT_EQ(calls(), (QStringList{"POST /api/device/delete-data", "DELETE /api/sync", "POST /api/logout"}));
    EXPECT_EQ(QJsonDocument::fromJson(backend.requests().first().body).object().value("device_id").toString(),
              QString::fromLatin1(kDeviceId));
    EXPECT_TRUE(auth.token().isEmpty());
    expectCleared();
}

TEST_F(DeletionTest, SignedOutSendsOnlyTheDeviceRequest) {
    EXPECT_EQ(run(), DeletionOutcome::Deleted);
    EXPECT_EQ(calls(), QStringList{"POST /api/device/delete-data"});
    expectCleared();
}

TEST_F(DeletionTest, AFailedDeviceRequestLeavesEverythingInPlace) {
    signIn();
    backend.addFault("POST", "/api/device/delete-data", Fault{Fault::Status, 500});
    EXPECT_EQ(run(), DeletionOutcome::Failed);
    EXPECT_EQ(calls(), QStringList{"POST /api/device/delete-data"});
    EXPECT_FALSE(auth.token().isEmpty());
    EXPECT_EQ(prefs.getDouble("quran_scale"), 2.0);
    EXPECT_TRUE(hookRuns.isEmpty());
}

TEST_F(DeletionTest, LaterServerFailuresStillClearLocally) {
    struct Case {
        const char *method, *path;
        DeletionOutcome outcome;
    };
    for (const Case &c : {Case{"DELETE", "/api/sync", DeletionOutcome::SyncDataKept},
                          Case{"POST", "/api/logout", DeletionOutcome::Deleted}}) {
        SCOPED_TRACE(c.path);
        prefs.setBool("onboarding_done", true);
        hookRuns.clear();
        signIn();
        backend.addFault(c.method, c.path, Fault{Fault::Status, 500});
        EXPECT_EQ(run(), c.outcome);
        EXPECT_EQ(calls(),
                  (QStringList{"POST /api/device/delete-data", "DELETE /api/sync", "POST /api/logout"}));
        expectCleared();
    }
}

TEST_F(DeletionTest, WithoutAServerAddressTheLocalDataStillGoes) {
    ApiClient noServer;
    ASSERT_TRUE(noServer.baseUrl().isEmpty());
    EXPECT_EQ(QCoro::waitFor(deleteMyData(noServer, &auth, prefs, kDeviceId)), DeletionOutcome::NoServer);
    EXPECT_TRUE(calls().isEmpty());
    expectCleared();
}
} // namespace
