#pragma once

#include <QString>

class ApiClient;
class DeviceIdentity;
class PreferenceStore;

// The backend as the device's own services reach it: the shared client,
// pointed once at the stored backend address, and this device's id.
class DeviceBackend {
  public:
    // Defaults: the shared client, preference store and device identity.
    DeviceBackend(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device);

    // The client, its base address set on the first call.
    ApiClient &client();
    // Empty while the device has no id.
    QString deviceId() const;
    // The device id percent-encoded for a query string.
    QString deviceIdQuery() const;
    // Closes the client's open replies (the shared client stays open).
    void dispose();

  private:
    ApiClient &m_client;
    PreferenceStore *m_prefs;
    DeviceIdentity *m_device;
    bool m_baseUrlSet = false;
};
