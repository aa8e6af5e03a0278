// The two tafsir download mirrors: files by name under "/mirror/a" (primary)
// and "/mirror/b" (fallback); an absent file answers 404.
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

void TestBackend::installTafsirMirrorRoutes() {
    route("GET", "/mirror/:mirror/:file", Access::Public, [this](const BackendRequest &r) {
        const auto &files = r.params.value("mirror") == QLatin1String("a") ? primaryMirrorFiles : fallbackMirrorFiles;
        const auto it = files.constFind(r.params.value("file"));
        if (it == files.constEnd())
            return BackendReply::error(404, "no such file");
        BackendReply reply;
        reply.body = *it;
        reply.contentType = "application/octet-stream";
        reply.withoutLength = mirrorSendsNoLength;
        return reply;
    });
}

QByteArray TestBackend::tafsirArrayFixture(int surah, int from, int to, int firstUq) {
    QJsonArray rows;
    for (int a = from; a <= to; ++a)
        rows.append(QJsonObject{{"index", firstUq + a - from}, {"sura", surah}, {"aya", a},
                                {"text", QStringLiteral("fixture tafsir %1:%2").arg(surah).arg(a)}, {"PageNum", 1}});
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

void TestBackend::installContentHostRoutes() {
    route("GET", "/content/api/v1/translations/list/:language", Access::Public, [this](const BackendRequest &r) {
        QJsonArray list;
        const auto editions = contentEditions.value(r.params.value("language"));
        for (auto it = editions.cbegin(); it != editions.cend(); ++it)
            list.append(QJsonObject{{"key", it.key()},
                                    {"version", it.value()},
                                    {"title", QStringLiteral("fixture edition %1").arg(it.key())}});
        return BackendReply::json(QJsonObject{{"translations", list}});
    });
    // As the host writes it: the edition's key, its version and the time of
    // its last update as a number.
    route("GET", "/content/api/v1/translations/updates", Access::Public, [this](const BackendRequest &r) {
        const QString key = r.query.queryItemValue(QStringLiteral("key"));
        const auto it = contentUpdates.constFind(key);
        if (it == contentUpdates.constEnd())
            return BackendReply::error(404, "no such translation");
        return BackendReply::json(QJsonObject{{"key", key}, {"version", *it}, {"last_update", 1767225600}});
    });
    route("GET", "/content/api/v1/translation/sura/:key/:sura", Access::Public, [this](const BackendRequest &r) {
        const QByteArray body =
            contentSura ? contentSura(r.params.value("key"), r.params.value("sura").toInt()) : QByteArray();
        if (body.isEmpty())
            return BackendReply::error(404, "no such edition");
        BackendReply reply;
        reply.body = body;
        reply.contentType = "application/json";
        return reply;
    });
}
