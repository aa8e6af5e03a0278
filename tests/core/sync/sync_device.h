#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <memory>

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/sync/sync_service.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

// One installation: its own store, client, session and sync service,
// wired as start-up wires them.
struct SyncDevice {
    SyncDevice(TestBackend &backend, const QString &id) {
        using namespace std::chrono_literals;
        prefs = std::make_unique<PreferenceStore>(dir.filePath("p.sqlite"));
        prefs->setString("device_id", id);
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(5000ms, 10ms);
        auth = std::make_unique<AuthService>(api, tokens, prefs.get());
        sync = std::make_unique<SyncService>(*auth, prefs.get());
        auth->onSessionCleared = [this] { sync->forgetSyncState(); };
    }
    // Then what the event loop runs next, before the user can act.
    void signIn(const QString &email) {
        QCoro::waitFor(auth->login(email, "password-1"));
        QCoreApplication::sendPostedEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> prefs;
    ApiClient api;
    MemoryTokenStore tokens{true};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<SyncService> sync;
};
