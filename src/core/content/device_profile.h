#pragma once

#include "core/device/device_backend.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class ApiClient;
class DeviceIdentity;
class PreferenceStore;

// An imam's profile as the backend keeps it for this device. Every field is
// optional: blank texts and unreadable numbers are absent.
struct DeviceProfile {
    std::optional<QString> fullName, country, city, phone, area, masjid, mapUrl;
    std::optional<double> lat, lng;

    static DeviceProfile fromJson(const QJsonObject &o);
};

// Fetches and saves the device profile.
class ProfileService {
  public:
    // Defaults: the shared client, preference store and device identity.
    explicit ProfileService(ApiClient *client = nullptr, PreferenceStore *prefs = nullptr,
                            DeviceIdentity *device = nullptr);

    // None when the reply holds no profile object.
    QCoro::Task<std::optional<DeviceProfile>> fetch();

    struct Fields {
        QString area, fullName, masjid, phone;
        std::optional<QString> city, country, mapUrl;
        std::optional<double> lat, lng;
    };
    QCoro::Task<DeviceProfile> save(Fields fields);

    // The client is shared: nothing of it is closed here.
    void dispose() {}

    // The request body, keys in the order the backend reads them.
    QByteArray saveBody(const Fields &fields) const;

  private:
    DeviceBackend m_backend;
};
