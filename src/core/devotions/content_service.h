#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <optional>

class ApiClient;
class QJsonObject;

enum class ContentType { quranAudio, quranVideo, video, other };

// One item of the media library as the backend publishes it.
struct ContentItem {
    int id = 0;
    ContentType type = ContentType::other;
    QString title;
    QString url;
    std::optional<QString> description;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> category;
    std::optional<QString> reciter;

    // Absent without an id, title or url.
    static std::optional<ContentItem> fromJson(const QJsonObject &o);
};

QString contentTypeWire(ContentType type);
ContentType contentTypeFromWire(const QString &wire);

// The library's backend requests; failures reach the caller as ApiException.
class ContentService {
  public:
    explicit ContentService(ApiClient &client) : m_client(client) {}
    // GET /api/content: the items of the reply key "items", in its order.
    QCoro::Task<QList<ContentItem>> fetch();

  private:
    ApiClient &m_client;
};

namespace ContentLinks {
// Only http and https addresses with a host are ever opened.
std::optional<QUrl> openable(const QString &link);
// True when the link's parsed host belongs to the large video-sharing site,
// whose videos open in the browser instead of the in-app player.
bool isVideoSite(const QString &link);
} // namespace ContentLinks
