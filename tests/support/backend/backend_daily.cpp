// The day's du'a, deceased name and khatma completer, each with "ameen".
#include "tests/support/backend/test_backend.h"

void TestBackend::installDailyRoutes() {
    route("GET", "/api/duas/daily", Access::Public, [this](const BackendRequest &) {
        return BackendReply::json({{"item", dailyDua ? QJsonValue(dailyDuaJson()) : QJsonValue()}});
    });
    // Shared with the wall, whose routes may be installed as well.
    route("POST", "/api/duas/:id/ameen", Access::Public,
          [this](const BackendRequest &r) { return duaAmeen(r.params.value("id").toInt()); });
    route("GET", "/api/janazah/daily-name", Access::Public, [this](const BackendRequest &) {
        if (!dailyJanazah)
            return BackendReply::json({});
        return BackendReply::json(
            {{"id", dailyJanazah->id}, {"name", dailyJanazah->text}, {"ameen_count", dailyJanazah->ameen}});
    });
    route("POST", "/api/janazah/:id/ameen", Access::Public, [this](const BackendRequest &r) {
        if (!dailyJanazah || r.params.value("id").toInt() != dailyJanazah->id)
            return BackendReply::error(404, "not found");
        ++dailyJanazah->ameen;
        return BackendReply::json({{"item", QJsonObject{{"id", dailyJanazah->id},
                                                        {"deceased_name", dailyJanazah->text},
                                                        {"ameen_count", dailyJanazah->ameen}}}});
    });
    route("GET", "/api/khatma/daily", Access::Public, [this](const BackendRequest &) {
        if (!dailyKhatma)
            return BackendReply::json({});
        return BackendReply::json({{"id", dailyKhatma->id},
                                   {"name", dailyKhatma->text},
                                   {"ameen_count", dailyKhatma->ameen},
                                   {"country", QJsonValue()},
                                   {"khatma_no", 1}});
    });
    route("POST", "/api/khatma/:id/ameen", Access::Public, [this](const BackendRequest &r) {
        if (!dailyKhatma || r.params.value("id").toInt() != dailyKhatma->id)
            return BackendReply::error(404, "not found");
        ++dailyKhatma->ameen;
        return BackendReply::json(
            {{"id", dailyKhatma->id}, {"name", dailyKhatma->text}, {"ameen_count", dailyKhatma->ameen}});
    });
}
