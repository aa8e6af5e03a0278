#pragma once

#include "core/device/device_backend.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

class ApiClient;
class PreferenceStore;

// A reply of the support paths whose shape is wrong (a list that is not a
// list, an id that is not a number). Not an ApiException: the transport
// worked, the content did not.
class ContactFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "2025-01-05 14:03:00" and ISO-8601 forms; none for null or text that is
// not a date. Without a zone the value is local time.
std::optional<QDateTime> _parseDate(const QJsonValue &v);

// One support thread in a list.
struct ContactThreadSummary {
    qint64 id = 0;
    QString name;
    QString lastBody;
    bool lastFromAdmin = false;
    qint64 lastAdminId = 0;
    std::optional<QString> phone;
    bool isRead = false;
    std::optional<QDateTime> updatedAt;

    static ContactThreadSummary fromJson(const QJsonObject &o);
};

struct ContactMessage {
    qint64 id = 0;
    bool fromAdmin = false;
    QString body;
    std::optional<QDateTime> createdAt;

    static ContactMessage fromJson(const QJsonObject &o);
};

// One support thread with its messages, oldest first.
struct ContactThread {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> locale;
    QList<ContactMessage> messages;

    static ContactThread fromJson(const QJsonObject &o);
};

// Client of the support threads: the user's own and, for administrators,
// everyone's. Backend failures arrive as ApiException, malformed replies as
// ContactFormatError.
class ContactService {
  public:
    explicit ContactService(ApiClient *client = nullptr, PreferenceStore *prefs = nullptr);

    QCoro::Task<QList<ContactThreadSummary>> fetchThreads();
    QCoro::Task<ContactThread> fetchThread(qint64 id);
    QCoro::Task<> userReply(qint64 id, QString message);
    QCoro::Task<qint64> submit(std::optional<QString> deviceId, QString locale, QString message);

    QCoro::Task<QList<ContactThreadSummary>> adminThreads();
    QCoro::Task<ContactThread> adminThread(qint64 id);
    QCoro::Task<> adminReply(qint64 id, QString message);

    // The device id when there is a non-empty one.
    static std::optional<QString> auditDeviceId();
    // The request body of submit, in its fixed key order.
    static QByteArray submitBody(const std::optional<QString> &deviceId, const QString &locale,
                                 const QString &message);

  private:
    QCoro::Task<QList<ContactThreadSummary>> list(QString path);
    QCoro::Task<ContactThread> thread(QString path);
    QCoro::Task<> reply(QString path, QString message);

    DeviceBackend m_backend;
};

// How far this device has seen the administrators' replies: one mark per
// thread (never lowered) and the notifier's global mark.
namespace ContactSeen {
QString threadKey(qint64 threadId);
inline constexpr auto kGlobalKey = "contact_last_seen_admin_id";

qint64 threadSeen(qint64 threadId, PreferenceStore *prefs = nullptr);
void markThreadSeen(qint64 threadId, qint64 adminMessageId, PreferenceStore *prefs = nullptr);
qint64 globalSeen(PreferenceStore *prefs = nullptr);
void setGlobalSeen(qint64 id, PreferenceStore *prefs = nullptr);
} // namespace ContactSeen
