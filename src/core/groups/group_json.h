#pragma once

#include <QString>

class ApiClient;
class DeviceIdentity;
class PreferenceStore;

// What both group clients share: the client with its base address set once,
// and the device id every request carries.
class GroupClient {
  public:
    GroupClient(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device);
    ApiClient &api();
    QString _dev() const;
    // The device id ready for a query.
    QString devQuery() const;

  private:
    ApiClient &m_client;
    PreferenceStore *m_prefs;
    DeviceIdentity *m_device;
    bool m_baseUrlSet = false;
};
