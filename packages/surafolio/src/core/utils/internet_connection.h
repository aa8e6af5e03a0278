#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

enum class ConnectivityStatus { connected, disconnected, phoneData };
QString connectivityStatusName(ConnectivityStatus status); // "ConnectivityStatus.connected"

// The platform's connectivity monitor, as a list of connection kinds
// ("wifi", "mobile", "ethernet", "vpn", "bluetooth", "other", "none").
class ConnectivityMonitor : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Empty when the platform gives no answer.
    virtual QStringList checkConnectivity() = 0;
  signals:
    void connectivityChanged(const QStringList &kinds);
};

// QNetworkInformation behind the monitor interface.
class NetworkInformationMonitor : public ConnectivityMonitor {
    Q_OBJECT
  public:
    explicit NetworkInformationMonitor(QObject *parent = nullptr);
    QStringList checkConnectivity() override;

  private:
    void emitCurrent();
};

class InternetConnectionService : public QObject {
    Q_OBJECT
  public:
    // nullptr: the platform monitor, made at init.
    explicit InternetConnectionService(ConnectivityMonitor *monitor = nullptr, QObject *parent = nullptr);
    ~InternetConnectionService() override;

    static InternetConnectionService &instance();
    static void setInstance(InternetConnectionService *service);

    // Reads the current connectivity and follows the monitor; first call only.
    void init();
    ConnectivityStatus status() const { return m_status; }
    bool isInitialised() const { return m_initialised; }
    static ConnectivityStatus statusFor(const QStringList &kinds);
    // Stops following the monitor and closes the stream.
    void close();

  signals:
    // The broadcast stream of statuses.
    void connectionStream(ConnectivityStatus status);

  private:
    void apply(const QStringList &kinds);

    ConnectivityMonitor *m_monitor = nullptr;
    std::unique_ptr<ConnectivityMonitor> m_ownedMonitor;
    ConnectivityStatus m_status = ConnectivityStatus::connected;
    bool m_initialised = false;
    bool m_closed = false;
};

class InternetConnectionController : public QObject {
    Q_OBJECT
  public:
    explicit InternetConnectionController(InternetConnectionService *service = nullptr,
                                          QObject *parent = nullptr);
    static InternetConnectionController &instance();
    static void setInstance(InternetConnectionController *controller);

    ConnectivityStatus status() const { return m_status; }
    bool isConnected() const {
        return m_status == ConnectivityStatus::connected || m_status == ConnectivityStatus::phoneData;
    }
    bool isPhoneData() const { return m_status == ConnectivityStatus::phoneData; }
    void close();

  signals:
    void statusChanged(ConnectivityStatus status);

  private:
    ConnectivityStatus m_status = ConnectivityStatus::disconnected;
    QMetaObject::Connection m_subscription;
};
