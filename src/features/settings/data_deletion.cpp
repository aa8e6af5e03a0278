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
    try {
        co_await service.deleteServerData(deviceId);
    } catch (const ApiException &e) {
        // Nothing else runs: the device, the session and the synced data stay.
        co_return e.serverAddressMissing ? DeletionOutcome::NoServer : DeletionOutcome::Failed;
    } catch (...) {
        co_return DeletionOutcome::Failed;
    }

    bool syncDataKept = false;
    if (auth && !auth->token().isEmpty()) {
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
    co_return syncDataKept ? DeletionOutcome::SyncDataKept : DeletionOutcome::Deleted;
}
