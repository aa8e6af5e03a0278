#pragma once

#include "core/admin/managed_account.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class ApiClient;

// The dashboard's numbers; a key a reader asks for and the map lacks is 0.
struct AdminStats {
    QMap<QString, qint64> users, pending, totals;
    static AdminStats fromJson(const QJsonObject &o);
    static qint64 count(const QMap<QString, qint64> &map, const QString &key) { return map.value(key, 0); }
};

// One group of like crash reports.
struct AdminCrash {
    qint64 id = 0;
    qint64 occurrences = 1;
    bool resolved = false;
    std::optional<QString> message, errorKind, location, platform, appVersion, osVersion, deviceModel,
        sampleStack, firstSeen, lastSeen;
    static AdminCrash fromJson(const QJsonObject &o);
};

// One abuse report on a du'a or a funeral notice.
struct AdminReport {
    qint64 id = 0;
    QString contentType;
    qint64 contentId = 0;
    bool handled = false;
    std::optional<QString> contentPreview, reason, reporterName;
    static AdminReport fromJson(const QJsonObject &o);
};

// One mini-administrator account with its counters.
struct AdminMini : ManagedAccount {
    qint64 emams = 0, trustedEmams = 0, janazahs = 0, pendingJanazahs = 0;
    std::optional<QString> country, lastLogin;
    static AdminMini fromJson(const QJsonObject &o);
};

// The administrators' backend paths. Holds only the client; the backend
// decides who may call what, so refusals arrive as ApiException.
class AdminService {
  public:
    explicit AdminService(ApiClient &client) : m_client(client) {}

    QCoro::Task<AdminStats> stats();
    QCoro::Task<QList<AdminCrash>> crashes(std::optional<bool> resolved = std::nullopt);
    QCoro::Task<> setCrashResolved(qint64 id, bool resolved);
    QCoro::Task<QList<AdminReport>> reports(std::optional<bool> handled = std::nullopt);
    QCoro::Task<> setReportHandled(qint64 id, bool handled);
    QCoro::Task<QList<AdminMini>> miniAdmins();
    struct NewMini {
        QString name, phone, password, country, city;
        bool trusted = false;
    };
    QCoro::Task<> createMiniAdmin(NewMini mini);
    QCoro::Task<> setUserFlags(qint64 id, std::optional<bool> trusted, std::optional<QString> status);

    // Request bodies, keys in the backend's order.
    static QByteArray createMiniAdminBody(const NewMini &mini);
    static QByteArray userFlagsBody(std::optional<bool> trusted, const std::optional<QString> &status);

  private:
    ApiClient &m_client;
};
