// The encyclopedia's query API as the knowledge articles ask it: one title
// per request, its plain-text extract and latest revision, or "missing".
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>
#include <QJsonObject>

void TestBackend::installWikiRoutes() {
    route("GET", "/wiki/:edition/w/api.php", Access::Public, [this](const BackendRequest &r) {
        const QString title = r.query.queryItemValue(QStringLiteral("titles"), QUrl::FullyDecoded);
        const auto articles = wikiArticles.value(r.params.value("edition"));
        QJsonObject page{{"ns", 0}, {"title", title}};
        if (const auto it = articles.constFind(title); it != articles.constEnd()) {
            page.insert("pageid", 1000 + int(qHash(title) % 100000));
            page.insert("lastrevid", 123456789);
            page.insert("extract", *it);
        } else {
            page.insert("missing", true);
        }
        return BackendReply::json(
            QJsonObject{{"batchcomplete", true}, {"query", QJsonObject{{"pages", QJsonArray{page}}}}});
    });
}
