// The device profile, the media library's content list and abuse reports.
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>
#include <QUrl>

void TestBackend::installContentRoutes() {
    route("GET", "/api/profile", Access::Public, [this](const BackendRequest &r) {
        const QString device = r.query.queryItemValue("device_id", QUrl::FullyDecoded);
        if (device.isEmpty())
            return BackendReply::error(422, "device_id is required");
        return BackendReply::json({{"profile", profiles.contains(device) ? QJsonValue(profiles.value(device))
                                                                         : QJsonValue()}});
    });
    route("POST", "/api/profile", Access::Public, [this](const BackendRequest &r) {
        QJsonObject body = r.json.toObject();
        const QString device = body.value("device_id").toString();
        if (device.isEmpty())
            return BackendReply::error(422, "device_id is required");
        body.remove("device_id");
        profiles.insert(device, body);
        return BackendReply::json({{"profile", body}});
    });
    route("POST", "/api/report", Access::Public, [this](const BackendRequest &r) {
        const QJsonObject body = r.json.toObject();
        const QString type = body.value("content_type").toString();
        if (body.value("device_id").toString().isEmpty() || (type != "dua" && type != "janazah") ||
            body.value("content_id").toInt() < 1)
            return BackendReply::error(422, "invalid report");
        reports.append(body);
        return BackendReply::json({{"ok", true}});
    });
    route("GET", "/api/content", Access::Public, [this](const BackendRequest &) {
        QJsonArray items;
        for (const QJsonObject &o : std::as_const(contentItems))
            items.append(o);
        return BackendReply::json({{"items", items}});
    });
    route("POST", "/api/admin/content", Access::Admin, [this](const BackendRequest &r) {
        QJsonObject item = r.json.toObject();
        if (item.value("title").toString().isEmpty() || item.value("url").toString().isEmpty())
            return BackendReply::error(422, "title and url are required");
        // Links are opened by every client: only web addresses are stored.
        for (const char *key : {"url", "thumbnail_url"}) {
            if (!item.contains(key))
                continue;
            const QUrl link(item.value(key).toString());
            if (!(link.scheme() == "http" || link.scheme() == "https") || link.host().isEmpty())
                return BackendReply::error(422, QString("%1 must be an http or https link").arg(key));
        }
        int next = 1;
        for (const QJsonObject &o : std::as_const(contentItems))
            next = std::max(next, o.value("id").toInt() + 1);
        item.insert("id", next);
        contentItems.append(item);
        return BackendReply::json({{"item", item}});
    });
    route("DELETE", "/api/admin/content/:id", Access::Admin, [this](const BackendRequest &r) {
        const int id = r.params.value("id").toInt();
        for (qsizetype i = 0; i < contentItems.size(); ++i)
            if (contentItems[i].value("id").toInt() == id) {
                contentItems.removeAt(i);
                return BackendReply::json({{"ok", true}});
            }
        return BackendReply::error(404, "not found");
    });
}
