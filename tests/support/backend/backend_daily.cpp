// The day's du'a, deceased name and khatma completer, each with "ameen".
#include "test_backend.h"

namespace {
QJsonValue authorValue(const QString &author) {
    return author.isEmpty() ? QJsonValue() : QJsonValue(author);
}
} // namespace

void TestBackend::installDailyRoutes() {
    auto duaJson = [this] {
        return QJsonObject{{"id", dailyDua->id},
                           {"body", dailyDua->text},
                           {"ameen_count", dailyDua->ameen},
                           {"is_featured", true},
                           {"author_name", authorValue(dailyDua->author)},
                           {"status", "approved"}};
    };
    route("GET", "/api/duas/daily", Access::Public, [this, duaJson](const BackendRequest &) {
        return BackendReply::json({{"item", dailyDua ? QJsonValue(duaJson()) : QJsonValue()}});
    });
    route("POST", "/api/duas/:id/ameen", Access::Public, [this, duaJson](const BackendRequest &r) {
        if (!dailyDua || r.params.value("id").toInt() != dailyDua->id)
            return BackendReply::error(404, "not found");
        ++dailyDua->ameen;
        return BackendReply::json({{"item", duaJson()}});
    });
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
