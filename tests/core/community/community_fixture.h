#pragma once

#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The loopback backend with the support and du'a routes, a user, a second
// user and an administrator, and a client of our own on it.
class CommunityTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    TestBackend backend;
    ApiClient api;
    int user = 0, other = 0, admin = 0;

    void SetUp() override {
        PreferenceStore::setInstance(&prefs);
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.installSupportRoutes();
        backend.installDuaRoutes();
        user = backend.addUser("Amina", "amina@example.org", "pw", "user", "0501");
        other = backend.addUser("Bilal", "bilal@example.org", "pw", "user");
        admin = backend.addUser("Admin", "admin@example.org", "pw", "admin");
        prefs.setString("api_base_url", backend.baseUrl());
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(10000ms, 10ms);
    }
    void TearDown() override { PreferenceStore::setInstance(nullptr); }

    void signIn(int id) { api.setToken(id ? backend.issueToken(id) : QString()); }
    // Serves the next GET of path with this body.
    void serve(const QString &path, const QByteArray &body) {
        backend.addFault("GET", path, Fault{Fault::Body, 200, 0, {}, 1, 0, body});
    }
    QByteArray lastBody(const QString &path) const {
        const auto list = backend.requestsTo(path);
        return list.isEmpty() ? QByteArray() : list.last().body;
    }
    template <class T> static T wait(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
    static void wait(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
    // The status of the ApiException the task ends with (0: none, -1:
    // another error, -2: an ApiException without status). Caught inside a
    // coroutine: waitFor does not return when the task throws.
    template <class T> static QCoro::Task<int> capture(QCoro::Task<T> task) {
        try {
            co_await std::move(task);
            co_return 0;
        } catch (const ApiException &e) {
            co_return e.statusCode.value_or(-2);
        } catch (...) {
            co_return -1;
        }
    }
    template <class T> static int statusOf(QCoro::Task<T> task) { return QCoro::waitFor(capture(std::move(task))); }
};
