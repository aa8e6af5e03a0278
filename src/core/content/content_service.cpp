#include "core/content/content_service.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/json/json_text.h"
#include "json_fields.h"

#include <QJsonArray>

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

ContentItem ContentItem::fromJson(const QJsonObject &o) {
    ContentItem item;
    item.id = JsonField::asInt(o.value("id")).value_or(0);
    const QString wire = JsonField::textOf(o.value("type"));
    for (ContentType t : {ContentType::quranAudio, ContentType::quranVideo, ContentType::video})
        if (wire == contentTypeWire(t))
            item.type = t;
    item.title = JsonField::textOf(o.value("title"));
    item.url = JsonField::textOf(o.value("url"));
    item.description = JsonField::trimmedText(o.value("description"));
    item.thumbnailUrl = JsonField::trimmedText(o.value("thumbnail_url"));
    item.category = JsonField::trimmedText(o.value("category"));
    item.reciter = JsonField::trimmedText(o.value("reciter"));
    return item;
}

QCoro::Task<QList<ContentItem>> ContentService::fetch() {
    auto request = m_client.get(QStringLiteral("/api/content"));
    const QJsonObject reply = co_await std::move(request);
    const auto items = JsonField::listOf<ContentItem>(reply.value(QStringLiteral("items")));
    if (!items)
        throw ContentFormatError("\"items\" is not a list");
    co_return *items;
}

QByteArray ContentService::createBody(const NewItem &item) {
    using JsonText::utf8;
    JsonText::Ordered body = JsonText::Ordered::object();
    body["type"] = utf8(contentTypeWire(item.type));
    body["title"] = utf8(item.title);
    body["url"] = utf8(item.url);
    if (!item.category.isEmpty())
        body["category"] = utf8(item.category);
    if (!item.reciter.isEmpty())
        body["reciter"] = utf8(item.reciter);
    if (!item.thumbnailUrl.isEmpty())
        body["thumbnail_url"] = utf8(item.thumbnailUrl);
    return JsonText::dump(body);
}

QCoro::Task<ContentItem> ContentService::create(NewItem item) {
    auto request = m_client.postJson(QStringLiteral("/api/admin/content"), createBody(item));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue created = reply.value(QStringLiteral("item"));
    if (!created.isObject())
        throw ApiException(QStringLiteral("استجابة غير صالحة من الخادم."), ApiErrorKind::badResponse);
    co_return ContentItem::fromJson(created.toObject());
}

QCoro::Task<> ContentService::remove(qint64 id) {
    auto request = m_client.del(QStringLiteral("/api/admin/content/") + QString::number(id));
    co_await std::move(request);
}
