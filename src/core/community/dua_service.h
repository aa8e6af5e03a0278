#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class ApiClient;

// One du'a as the backend describes it.
struct Dua {
    qint64 id = 0;
    QString body;
    qint64 ameenCount = 0;
    bool isFeatured = false;
    std::optional<QString> authorName;
    std::optional<QString> status;

    // Throws ApiException (bad response) when a member has the wrong type.
    static Dua fromJson(const QJsonObject &o);
};

// Client of the public du'a wall: the du'a of the day and "ameen". It runs
// no base-address step of its own: the account start-up has set the client.
class DuaService {
  public:
    explicit DuaService(ApiClient *client = nullptr);

    // The day's du'a, none when the reply holds no "item" object.
    QCoro::Task<std::optional<Dua>> fetchDaily();
    // The updated du'a: the reply's "item", else the reply itself.
    QCoro::Task<Dua> ameen(qint64 id);

  private:
    ApiClient &m_client;
};
