#include "features/settings/data_deletion.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/device/device_identity.h"
#include "core/sync/sync_service.h"
#include "preference_store.h"

#include <QJsonObject>

QCoro::Task<> DeviceDataService::deleteServerData(QString deviceId) {
    QJsonObject body;
    body.insert(QStringLiteral("device_id"), deviceId);
    co_await m_client.post(QStringLiteral("/api/device/delete-data"), body);
}

QCoro::Task<DeletionOutcome> deleteMyData(ApiClient &client, AuthService *auth, PreferenceStore &store,
                                          QString deviceId) {
    DeviceDataService service(client);
    struct Dispose {
        DeviceDataService &s;
        ~Dispose() { s.dispose(); }
    } dispose{service};
    bool noServer = false;
    try {
        co_await service.deleteServerData(deviceId);
    } catch (const ApiException &e) {
        // A server that failed keeps everything in place, so the user can try
        // again; with no server at all there is nothing to wait for, and the
        // user still asked for this device's data to go.
        if (!e.serverAddressMissing)
            co_return DeletionOutcome::Failed;
        noServer = true;
    } catch (...) {
        co_return DeletionOutcome::Failed;
    }

    bool syncDataKept = false;
    if (noServer) {
        if (auth && !auth->token().isEmpty()) {
            try {
                co_await auth->signOut();
            } catch (...) {
                // The store is cleared next, session keys included.
            }
        }
    } else if (auth && !auth->token().isEmpty()) {
        try {
            co_await auth->api().del(QStringLiteral("/api/sync"));
        } catch (...) {
            syncDataKept = true;
        }
        try {
            co_await auth->signOut();
        } catch (...) {
            // Signed out locally or not, the local data goes next.
        }
    }

    if (!DeviceIdentity::clearKeepingId(store))
        co_return DeletionOutcome::Failed;

    const QList<SyncService::ReloadHook> hooks = SyncService::reloadHooks();
    for (const SyncService::ReloadHook &hook : hooks) {
        try {
            co_await hook();
        } catch (...) {
            // One store failing to re-read does not keep the others stale.
        }
    }
    if (noServer)
        co_return DeletionOutcome::NoServer;
    co_return syncDataKept ? DeletionOutcome::SyncDataKept : DeletionOutcome::Deleted;
}
