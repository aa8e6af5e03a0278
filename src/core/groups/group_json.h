#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class ApiClient;
class DeviceIdentity;
class PreferenceStore;

// Reading the replies of the group requests: a number must be a number (or
// absent), a flag counts only when it is the boolean true, a text is the
// value's text. A value of the wrong type fails the request.
namespace GroupJson {
[[noreturn]] void typeError(const char *key);
int number(const QJsonObject &o, const char *key, int fallback);
bool flag(const QJsonObject &o, const char *key);
QString text(const QJsonObject &o, const char *key);
// The objects of a list; absent is empty, non-objects are skipped.
QList<QJsonObject> objects(const QJsonObject &o, const char *key);
} // namespace GroupJson

// What both group clients share: the client with its base address set once,
// and the device id every request carries.
class GroupClient {
  public:
    GroupClient(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device);
    ApiClient &api();
    QString _dev() const;
    // The device id ready for a query.
    QString devQuery() const;

  private:
    ApiClient &m_client;
    PreferenceStore *m_prefs;
    DeviceIdentity *m_device;
    bool m_baseUrlSet = false;
};
