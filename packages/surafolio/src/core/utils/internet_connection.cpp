#include "core/utils/internet_connection.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

Q_LOGGING_CATEGORY(lcConnectivity, "InternetConnectionController")

namespace {
InternetConnectionService *customService = nullptr;
InternetConnectionController *customController = nullptr;
} // namespace

QString connectivityStatusName(ConnectivityStatus status) {
    switch (status) {
    case ConnectivityStatus::connected:
        return QStringLiteral("ConnectivityStatus.connected");
    case ConnectivityStatus::disconnected:
        return QStringLiteral("ConnectivityStatus.disconnected");
    case ConnectivityStatus::phoneData:
        return QStringLiteral("ConnectivityStatus.phoneData");
    }
    return QString();
}

NetworkInformationMonitor::NetworkInformationMonitor(QObject *parent) : ConnectivityMonitor(parent) {
    if (QNetworkInformation::load(QNetworkInformation::Feature::Reachability)) {
        auto *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                &NetworkInformationMonitor::emitCurrent);
        connect(info, &QNetworkInformation::transportMediumChanged, this,
                &NetworkInformationMonitor::emitCurrent);
    }
}

QStringList NetworkInformationMonitor::checkConnectivity() {
    auto *info = QNetworkInformation::instance();
    if (!info)
        return {};
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {QStringLiteral("none")};
    case QNetworkInformation::Reachability::Unknown:
        return {};
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Cellular:
        return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::WiFi:
        return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {QStringLiteral("bluetooth")};
    default:
        return {QStringLiteral("other")};
    }
}

void NetworkInformationMonitor::emitCurrent() {
    emit connectivityChanged(checkConnectivity());
}

InternetConnectionService::InternetConnectionService(ConnectivityMonitor *monitor, QObject *parent)
    : QObject(parent), m_monitor(monitor) {}

InternetConnectionService::~InternetConnectionService() {
    if (customService == this)
        customService = nullptr;
}

InternetConnectionService &InternetConnectionService::instance() {
    if (customService)
        return *customService;
    static InternetConnectionService service;
    return service;
}

void InternetConnectionService::setInstance(InternetConnectionService *service) {
    customService = service;
}

ConnectivityStatus InternetConnectionService::statusFor(const QStringList &kinds) {
    if (kinds.isEmpty() ||
        std::all_of(kinds.begin(), kinds.end(), [](const QString &k) { return k == "none"; }))
        return ConnectivityStatus::disconnected;
    if (kinds.contains(QStringLiteral("mobile")))
        return ConnectivityStatus::phoneData;
    return ConnectivityStatus::connected;
}

void InternetConnectionService::init() {
    if (m_initialised)
        return;
    m_initialised = true;
    if (!m_monitor) {
        m_ownedMonitor = std::make_unique<NetworkInformationMonitor>();
        m_monitor = m_ownedMonitor.get();
    }
    const QStringList kinds = m_monitor->checkConnectivity();
    // No answer from the platform keeps the optimistic start value.
    if (!kinds.isEmpty())
        apply(kinds);
    connect(m_monitor, &ConnectivityMonitor::connectivityChanged, this, &InternetConnectionService::apply);
}

void InternetConnectionService::apply(const QStringList &kinds) {
    m_status = statusFor(kinds);
    if (!m_closed)
        emit connectionStream(m_status);
}

void InternetConnectionService::close() {
    m_closed = true;
    if (m_monitor)
        disconnect(m_monitor, nullptr, this, nullptr);
}

InternetConnectionController::InternetConnectionController(InternetConnectionService *service,
                                                           QObject *parent)
    : QObject(parent) {
    InternetConnectionService &s = service ? *service : InternetConnectionService::instance();
    m_status = s.status();
    m_subscription =
        connect(&s, &InternetConnectionService::connectionStream, this, [this](ConnectivityStatus st) {
            qCDebug(lcConnectivity).noquote()
                << "Status changed in Controller: " + connectivityStatusName(st);
            m_status = st;
            emit statusChanged(st);
        });
}

InternetConnectionController &InternetConnectionController::instance() {
    if (customController)
        return *customController;
    static InternetConnectionController controller;
    return controller;
}

void InternetConnectionController::setInstance(InternetConnectionController *controller) {
    customController = controller;
}

void InternetConnectionController::close() {
    disconnect(m_subscription);
}
