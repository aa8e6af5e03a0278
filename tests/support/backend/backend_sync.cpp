// Per-user sync buckets with versions, a cursor and conflicts.
#include "tests/support/backend/test_backend.h"

void TestBackend::installSyncRoutes() {
    route("GET", "/api/sync", Access::User, [this](const BackendRequest &r) {
        const QString since = r.query.queryItemValue("since", QUrl::FullyDecoded);
        bool ok = false;
        const qint64 after = since.toLongLong(&ok);
        QJsonObject buckets;
        const auto &data = syncData[r.user->id];
        for (auto it = data.begin(); it != data.end(); ++it)
            if (since.isEmpty() || !ok || it->changedAt > after)
                buckets.insert(it.key(), QJsonObject{{"payload", it->payload}, {"version", it->version}});
        return BackendReply::escapedJson({{"buckets", buckets}, {"server_time", QString::number(clock)}});
    });
    route("POST", "/api/sync", Access::User, [this](const BackendRequest &r) {
        const QJsonObject in = r.json.toObject().value("buckets").toObject();
        auto &data = syncData[r.user->id];
        QJsonObject accepted, conflicts;
        for (auto it = in.begin(); it != in.end(); ++it) {
            const QJsonObject b = it->toObject();
            Bucket &have = data[it.key()];
            if (b.value("version").toInt() == have.version) {
                have.payload = b.value("payload").toObject();
                have.version += 1;
                have.changedAt = ++clock;
                accepted.insert(it.key(), have.version);
            } else {
                conflicts.insert(it.key(), QJsonObject{{"payload", have.payload}, {"version", have.version}});
            }
        }
        return BackendReply::escapedJson({{"accepted", accepted}, {"conflicts", conflicts}});
    });
    route("DELETE", "/api/sync", Access::User, [this](const BackendRequest &r) {
        syncData.remove(r.user->id);
        return BackendReply::json({{"ok", true}});
    });
}
