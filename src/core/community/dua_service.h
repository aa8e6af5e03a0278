#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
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
    // A list shows again only the du'as that changed.
    bool operator==(const Dua &) const = default;
};

// Client of the public du'a wall and its moderation. It runs no
// base-address step of its own: the account start-up has set the client.
class DuaService {
  public:
    explicit DuaService(ApiClient *client = nullptr);

    // The approved du'as of the wall, in the backend's order.
    QCoro::Task<QList<Dua>> fetchApproved();
    // None when the reply holds no "item" object.
    QCoro::Task<std::optional<Dua>> fetchFeatured();
    QCoro::Task<std::optional<Dua>> fetchDaily();
    // The updated du'a: the reply's "item", else the reply itself.
    QCoro::Task<Dua> ameen(qint64 id);
    // Sends a du'a for review; throws std::invalid_argument for a blank text.
    QCoro::Task<> submit(QString body, std::optional<QString> authorName = std::nullopt);

    // Administrators: the du'as of one moderation status, a status change
    // (with "is_featured" only when given) and removal.
    QCoro::Task<QList<Dua>> fetchForModeration(QString status);
    QCoro::Task<Dua> moderate(qint64 id, QString status, std::optional<bool> isFeatured = std::nullopt);
    QCoro::Task<> deleteDua(qint64 id);

    // What submit sends: the trimmed text cut at 1000 UTF-16 units (never
    // inside a surrogate pair) and the trimmed name when not empty.
    static QJsonObject submitBody(const QString &body, const std::optional<QString> &authorName);

  private:
    ApiClient &m_client;
};
