#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class ApiClient;
class DeviceIdentity;
class PreferenceStore;

// The name of the day: one deceased person to pray for.
struct JanazahDaily {
    qint64 id = 0;
    QString name;
    qint64 ameenCount = 0;
};

// Client of the funeral notices: the name of the day and "ameen".
class JanazahService {
  public:
    // Defaults: the shared client, preference store and device identity.
    explicit JanazahService(ApiClient *client = nullptr, PreferenceStore *prefs = nullptr,
                            DeviceIdentity *device = nullptr);

    // None when the reply holds no usable name or id.
    QCoro::Task<std::optional<JanazahDaily>> fetchDaily();
    QCoro::Task<JanazahDaily> ameen(qint64 id);

  private:
    void _ensureBaseUrl();

    ApiClient &m_client;
    PreferenceStore *m_prefs;
    DeviceIdentity *m_device;
    bool m_baseUrlSet = false;
};
