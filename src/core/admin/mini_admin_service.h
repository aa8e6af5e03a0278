#pragma once

#include "core/admin/managed_account.h"
#include "core/json/json_text.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class ApiClient;

// One imam account that belongs to the signed-in mini-administrator.
struct MiniEmam : ManagedAccount {
    std::optional<QString> area, masjid, address;
    static MiniEmam fromJson(const QJsonObject &o);
};

// One funeral notice as the mini-administrator sees it.
struct MiniJanazah {
    qint64 id = 0;
    QString deceasedName;
    QString status = QStringLiteral("pending");
    std::optional<QString> area, masjid, city, prayerSlot, prayerDate, emamName, emamPhone;
    static MiniJanazah fromJson(const QJsonObject &o);
};

// The mini-administrators' backend paths: their imams and the notices in
// their charge. The backend decides which ones each of them sees.
class MiniAdminService {
  public:
    explicit MiniAdminService(ApiClient &client) : m_client(client) {}

    struct EmamInput {
        QString name, phone, password, city, area, masjid, address;
        bool trusted = false;
    };

    QCoro::Task<QList<MiniEmam>> emams();
    QCoro::Task<MiniEmam> createEmam(EmamInput emam);
    QCoro::Task<MiniEmam> updateEmam(qint64 id, JsonText::Ordered fields);
    QCoro::Task<> blockEmam(qint64 id);
    QCoro::Task<QList<MiniJanazah>> janazahs(QString status);
    QCoro::Task<> approveJanazah(qint64 id);
    QCoro::Task<> rejectJanazah(qint64 id);

    // A new imam: the place fields only when not empty.
    static QByteArray createEmamBody(const EmamInput &emam);
    // An edit: the password only when typed; the place fields always, so an
    // emptied input clears its field.
    static JsonText::Ordered editFields(const EmamInput &emam);

  private:
    QCoro::Task<> decideJanazah(qint64 id, const char *decision);

    ApiClient &m_client;
};
