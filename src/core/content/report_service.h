#pragma once

#include "core/device/device_backend.h"

#include <QCoroTask>
#include <QString>

class ApiClient;
class DeviceIdentity;
class PreferenceStore;

enum class ReportContentType { dua, janazah };
QString reportContentWire(ReportContentType type);

// Sends an abuse report about one du'a or funeral notice, tied to this
// device rather than to an account.
class ReportService {
  public:
    // Defaults: the shared client, preference store and device identity.
    explicit ReportService(ApiClient *client = nullptr, PreferenceStore *prefs = nullptr,
                           DeviceIdentity *device = nullptr);

    // Throws std::invalid_argument for an id below 1, before any request.
    QCoro::Task<> report(qint64 contentId, ReportContentType type);
    // The client is shared: nothing of it is closed here.
    void dispose() {}

  private:
    QCoro::Task<> send(qint64 contentId, ReportContentType type);

    DeviceBackend m_backend;
};
