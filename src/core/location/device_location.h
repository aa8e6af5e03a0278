#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
};

// The platform's geolocation service. Qt Positioning backs it where a
// position plugin exists; tests script it.
class PositionSource {
  public:
    enum class Permission { Undetermined, Denied, DeniedForever, WhileInUse, Always };
    virtual ~PositionSource() = default;
    virtual QCoro::Task<Permission> checkPermission() = 0;
    virtual QCoro::Task<Permission> requestPermission() = 0;
    // nullopt (or a thrown error) when no position came within the limit.
    virtual QCoro::Task<std::optional<GeoPoint>> currentPosition(std::chrono::milliseconds limit) = 0;
    virtual QCoro::Task<std::optional<GeoPoint>> lastKnownPosition() = 0;
};

// Qt Positioning: the default plugin, or a named one. Without any plugin (or
// with one that cannot start) every position request answers nullopt. Qt 6.4
// has no permission API, so the permission state is always undetermined.
class QtPositionSource : public PositionSource {
  public:
    explicit QtPositionSource(const QString &pluginName = {});
    QCoro::Task<Permission> checkPermission() override;
    QCoro::Task<Permission> requestPermission() override;
    QCoro::Task<std::optional<GeoPoint>> currentPosition(std::chrono::milliseconds limit) override;
    QCoro::Task<std::optional<GeoPoint>> lastKnownPosition() override;

  private:
    QString m_plugin;
    std::optional<GeoPoint> m_last;
};

class LocationException : public std::runtime_error {
  public:
    explicit LocationException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }
    QString toString() const { return QStringLiteral("LocationException: ") + m_message; }

  private:
    QString m_message;
};

struct DeviceLocation {
    double latitude = 0;
    double longitude = 0;

    // Web map search link for this position.
    QString mapUrl() const;

    // The device position; throws LocationException "Could not get device
    // location" when there is none (no permission, no fix, no last known).
    static QCoro::Task<DeviceLocation> current();
    // Runs the same position step, then answers nullopt: this build has no
    // lookup from a position to a country.
    static QCoro::Task<std::optional<QString>> currentCountryCode();

    // The source used by both; nullptr restores the Qt Positioning default.
    static void setSource(std::shared_ptr<PositionSource> source);
    static std::shared_ptr<PositionSource> source();
};
