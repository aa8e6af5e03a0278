// The media library's published items.
#include "test_backend.h"

#include <QJsonArray>

void TestBackend::installLibraryRoutes() {
    route("GET", "/api/content", Access::Public, [this](const BackendRequest &) {
        QJsonArray items;
        for (const QJsonObject &item : std::as_const(contentItems))
            items.append(item);
        return BackendReply::json({{"items", items}});
    });
}
