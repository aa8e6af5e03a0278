#include "report_service.h"

#include "api_client.h"
#include "backend_address.h"
#include "device_identity.h"
#include "preference_store.h"

#include <QJsonObject>
#include <stdexcept>

ReportService::ReportService(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_client(client ? *client : ApiClient::instance()), m_prefs(prefs), m_device(device) {}

void ReportService::_ensureBaseUrl() {
    if (m_baseUrlSet)
        return;
    m_client.setBaseUrl(BackendAddress::configured(m_prefs ? *m_prefs : PreferenceStore::instance()));
    m_baseUrlSet = true;
}

QString reportContentWire(ReportContentType type) {
    return type == ReportContentType::dua ? QStringLiteral("dua") : QStringLiteral("janazah");
}

QCoro::Task<> ReportService::report(qint64 contentId, ReportContentType type) {
    // Thrown by the call itself, so nothing is sent and no task is started.
    if (contentId < 1)
        throw std::invalid_argument("contentId: must be positive");
    return send(contentId, type);
}

QCoro::Task<> ReportService::send(qint64 contentId, ReportContentType type) {
    _ensureBaseUrl();
    const QString device = (m_device ? *m_device : DeviceIdentity::instance()).deviceId().value_or(QString());
    const QJsonObject body{{"device_id", device},
                           {"content_type", reportContentWire(type)},
                           {"content_id", contentId}};
    auto request = m_client.post(QStringLiteral("/api/report"), body);
    co_await std::move(request);
}
