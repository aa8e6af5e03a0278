#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/content/device_profile.h"

class AuthService;
class DeviceIdentity;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

// "Profile": the role and the device id for everyone; for imams and
// administrators the profile the funeral-notice form is filled from.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    // service and device default to ones on the shared client and identity.
    ProfileScreen(AuthService &auth, std::unique_ptr<ProfileService> service = nullptr,
                  DeviceIdentity *device = nullptr, QWidget *parent = nullptr);
    ~ProfileScreen() override;

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool saving() const { return m_saving; }
    bool locating() const { return m_locating; }
    std::optional<QString> country() const { return m_country; }
    std::optional<QString> city() const { return m_city; }
    // The line of the location box in the interface language.
    QString locationText() const;

    QCoro::Task<> retryLoad();
    QCoro::Task<> save();
    QCoro::Task<> captureLocation();
    void setCountry(const std::optional<QString> &country);
    void setCity(const std::optional<QString> &city);

    // Table lookups by either name; both answer the Arabic table name.
    static std::optional<QString> matchCountry(const std::optional<QString> &name);
    static std::optional<QString> matchCity(const std::optional<QString> &country, const std::optional<QString> &city);

private:
    QCoro::Task<> load();
    void rebuild();
    void keepFieldTexts();
    QWidget *header();
    QWidget *infoCard();
    QWidget *form(QWidget *parent);
    QWidget *locationRow(QWidget *parent);
    QWidget *deviceCard();
    QWidget *roleCard();
    void openMap();
    void activate();

    AuthService &m_auth;
    std::unique_ptr<ProfileService> m_service;
    DeviceIdentity *m_device;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_view;
    QPointer<QLineEdit> m_nameEdit, m_phoneEdit, m_areaEdit, m_masjidEdit;
    QPointer<QComboBox> m_cityBox;
    QString m_name, m_phone, m_area, m_masjid;
    std::optional<QString> m_country, m_city, m_mapUrl;
    std::optional<double> m_lat, m_lng;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_saving = false;
    bool m_locating = false;
    bool m_isEmam = false;
};
