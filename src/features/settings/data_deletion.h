#pragma once

#include <QCoroTask>
#include <QString>

class ApiClient;
class AuthService;
class PreferenceStore;

// Asks the backend to delete what belongs to this device.
class DeviceDataService {
  public:
    explicit DeviceDataService(ApiClient &client) : m_client(client) {}
    // POST /api/device/delete-data; throws ApiException on any failure.
    QCoro::Task<> deleteServerData(QString deviceId);
    // The client is shared: nothing of it is closed here.
    void dispose() {}

  private:
    ApiClient &m_client;
};

enum class DeletionOutcome {
    Deleted,
    // Everything went except the signed-in user's synced data on the server.
    SyncDataKept,
    // The device's server data could not be deleted (nothing else was done),
    // or the local store could not be cleared.
    Failed,
    // This build has no server address: nothing could be asked of a server,
    // and the data on this device was deleted all the same.
    NoServer,
};

// "Delete my data": the device's server data first, then (signed in) the
// synced data and the session, then the preference store (keeping the
// device id) and every reload hook in order, each failure skipped. Without a
// server address the server steps are skipped and the local ones still run.
QCoro::Task<DeletionOutcome> deleteMyData(ApiClient &client, AuthService *auth, PreferenceStore &store,
                                          QString deviceId);
