#include "content_service.h"

#include "api_client.h"
#include "api_exception.h"
#include "json_number.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
std::optional<QString> trimmedText(const QJsonObject &o, const char *key) {
    const QString v = o.value(QLatin1String(key)).toString().trimmed();
    return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}
} // namespace

QString contentTypeWire(ContentType type) {
    switch (type) {
    case ContentType::quranAudio:
        return QStringLiteral("quran_audio");
    case ContentType::quranVideo:
        return QStringLiteral("quran_video");
    case ContentType::video:
        return QStringLiteral("video");
    case ContentType::other:
        break;
    }
    return QStringLiteral("other");
}

ContentType contentTypeFromWire(const QString &wire) {
    if (wire == QLatin1String("quran_audio"))
        return ContentType::quranAudio;
    if (wire == QLatin1String("quran_video"))
        return ContentType::quranVideo;
    if (wire == QLatin1String("video"))
        return ContentType::video;
    return ContentType::other;
}

std::optional<ContentItem> ContentItem::fromJson(const QJsonObject &o) {
    const auto id = JsonNumber::toInt(o.value(QStringLiteral("id")));
    ContentItem item;
    item.title = o.value(QStringLiteral("title")).toString().trimmed();
    item.url = o.value(QStringLiteral("url")).toString().trimmed();
    if (!id || item.title.isEmpty() || item.url.isEmpty())
        return std::nullopt;
    item.id = *id;
    item.type = contentTypeFromWire(o.value(QStringLiteral("type")).toString());
    item.description = trimmedText(o, "description");
    item.thumbnailUrl = trimmedText(o, "thumbnail_url");
    item.category = trimmedText(o, "category");
    item.reciter = trimmedText(o, "reciter");
    return item;
}

QCoro::Task<QList<ContentItem>> ContentService::fetch() {
    const QJsonObject reply = co_await m_client.get(QStringLiteral("/api/content"));
    QList<ContentItem> items;
    for (const QJsonValue &v : reply.value(QStringLiteral("items")).toArray())
        if (auto item = ContentItem::fromJson(v.toObject()))
            items.append(*item);
    co_return items;
}

namespace ContentLinks {

std::optional<QUrl> openable(const QString &link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool isVideoSite(const QString &link) {
    const auto url = openable(link);
    if (!url)
        return false;
    const QString host = url->host().toLower();
    // The main domain, the short links and the privacy-enhanced embeds.
    for (const QLatin1String domain :
         {QLatin1String("youtube.com"), QLatin1String("youtu.be"), QLatin1String("youtube-nocookie.com")}) {
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

} // namespace ContentLinks
