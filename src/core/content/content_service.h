#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

class ApiClient;

enum class ContentType { quranAudio, quranVideo, video, other };
QString contentTypeWire(ContentType type);

// One row of the media library.
struct ContentItem {
    qint64 id = 0;
    ContentType type = ContentType::other;
    QString title, url;
    std::optional<QString> description, thumbnailUrl, category, reciter;

    static ContentItem fromJson(const QJsonObject &o);
};

// A reply whose shape is not the one expected (not a backend failure).
class ContentFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the media library and lets administrators add and remove rows.
class ContentService {
  public:
    // The session's client, so administrator calls carry the token.
    explicit ContentService(ApiClient &client) : m_client(client) {}

    QCoro::Task<QList<ContentItem>> fetch();
    struct NewItem {
        QString category, reciter, thumbnailUrl, title;
        ContentType type = ContentType::other;
        QString url;
    };
    QCoro::Task<ContentItem> create(NewItem item);
    QCoro::Task<> remove(qint64 id);

    // The body of create, keys in the backend's order.
    static QByteArray createBody(const NewItem &item);

  private:
    ApiClient &m_client;
};
