#include "core/content/report_service.h"

#include "core/api/api_client.h"

#include <QJsonObject>
#include <stdexcept>

ReportService::ReportService(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_backend(client, prefs, device) {}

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
    const QJsonObject body{{"device_id", m_backend.deviceId()},
                           {"content_type", reportContentWire(type)},
                           {"content_id", contentId}};
    auto request = m_backend.client().post(QStringLiteral("/api/report"), body);
    co_await std::move(request);
}
