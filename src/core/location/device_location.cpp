#include "core/location/device_location.h"

#include <QCoro/QCoroFuture>
#include <QGeoPositionInfoSource>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>

Q_LOGGING_CATEGORY(lcLocation, "nuravo.location")

namespace {

constexpr auto kPositionLimit = std::chrono::milliseconds(12000);
const char kMapHost[] = "https://www.google.com";

std::shared_ptr<PositionSource> &sourceSlot() {
    static std::shared_ptr<PositionSource> slot;
    return slot;
}

// Shortest digits that read back to the same double; whole numbers keep ".0".
QString shortestNumber(double v) {
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('n')))
        s += QStringLiteral(".0");
    return s;
}

// Permission, then a fresh fix, then the last known position.
QCoro::Task<std::optional<GeoPoint>> positionStep(std::shared_ptr<PositionSource> src) {
    using P = PositionSource::Permission;
    try {
        P state = co_await src->checkPermission();
        if (state == P::Denied)
            state = co_await src->requestPermission();
        if (state == P::Denied || state == P::DeniedForever)
            co_return std::nullopt;
        if (auto p = co_await src->currentPosition(kPositionLimit))
            co_return p;
    } catch (const std::exception &e) {
        qCWarning(lcLocation) << "[location] position failed:" << e.what();
    }
    try {
        co_return co_await src->lastKnownPosition();
    } catch (const std::exception &e) {
        qCWarning(lcLocation) << "[location] last known position failed:" << e.what();
    }
    co_return std::nullopt;
}

} // namespace

QtPositionSource::QtPositionSource(const QString &pluginName) : m_plugin(pluginName) {}

QCoro::Task<PositionSource::Permission> QtPositionSource::checkPermission() {
    co_return Permission::Undetermined;
}

QCoro::Task<PositionSource::Permission> QtPositionSource::requestPermission() {
    co_return Permission::Undetermined;
}

QCoro::Task<std::optional<GeoPoint>> QtPositionSource::currentPosition(std::chrono::milliseconds limit) {
    QGeoPositionInfoSource *raw = m_plugin.isEmpty()
                                      ? QGeoPositionInfoSource::createDefaultSource(nullptr)
                                      : QGeoPositionInfoSource::createSource(m_plugin, nullptr);
    if (!raw) {
        qCDebug(lcLocation) << "[location] no position source on this machine";
        co_return std::nullopt;
    }
    std::unique_ptr<QGeoPositionInfoSource, void (*)(QGeoPositionInfoSource *)> src(
        raw, [](QGeoPositionInfoSource *s) { s->deleteLater(); });
    src->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);

    auto promise = std::make_shared<QPromise<std::optional<GeoPoint>>>();
    QFuture<std::optional<GeoPoint>> future = promise->future();
    promise->start();
    auto finish = [promise](std::optional<GeoPoint> value) {
        if (promise->future().isFinished())
            return;
        promise->addResult(value);
        promise->finish();
    };
    QObject::connect(src.get(), &QGeoPositionInfoSource::positionUpdated, src.get(),
                     [finish](const QGeoPositionInfo &info) {
                         if (info.isValid())
                             finish(GeoPoint{info.coordinate().latitude(), info.coordinate().longitude()});
                         else
                             finish(std::nullopt);
                     });
    QObject::connect(src.get(), &QGeoPositionInfoSource::errorOccurred, src.get(),
                     [finish](QGeoPositionInfoSource::Error) { finish(std::nullopt); });
    src->requestUpdate(int(limit.count()));
    if (src->error() != QGeoPositionInfoSource::NoError)
        finish(std::nullopt);
    const std::optional<GeoPoint> p = co_await future;
    if (p)
        m_last = p;
    co_return p;
}

QCoro::Task<std::optional<GeoPoint>> QtPositionSource::lastKnownPosition() {
    if (m_last)
        co_return std::optional<GeoPoint>(m_last); // a copy: co_return would move the member
    std::unique_ptr<QGeoPositionInfoSource> src(
        m_plugin.isEmpty() ? QGeoPositionInfoSource::createDefaultSource(nullptr)
                           : QGeoPositionInfoSource::createSource(m_plugin, nullptr));
    if (!src)
        co_return std::nullopt;
    const QGeoPositionInfo info = src->lastKnownPosition();
    if (!info.isValid())
        co_return std::nullopt;
    co_return GeoPoint{info.coordinate().latitude(), info.coordinate().longitude()};
}

QString DeviceLocation::mapUrl() const {
    return QString::fromLatin1(kMapHost) + QStringLiteral("/maps/search/?api=1&query=") +
           shortestNumber(latitude) + QLatin1Char(',') + shortestNumber(longitude);
}

void DeviceLocation::setSource(std::shared_ptr<PositionSource> source) {
    sourceSlot() = std::move(source);
}

std::shared_ptr<PositionSource> DeviceLocation::source() {
    if (!sourceSlot())
        sourceSlot() = std::make_shared<QtPositionSource>();
    return sourceSlot();
}

QCoro::Task<DeviceLocation> DeviceLocation::current() {
    const auto p = co_await positionStep(source());
    if (!p)
        throw LocationException(QStringLiteral("Could not get device location"));
    co_return DeviceLocation{p->latitude, p->longitude};
}

QCoro::Task<std::optional<QString>> DeviceLocation::currentCountryCode() {
    co_await positionStep(source());
    co_return std::nullopt;
}
