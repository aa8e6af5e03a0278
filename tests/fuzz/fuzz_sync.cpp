// Sync replies: bucket versions and payloads applied to a store.
#include "core/sync/sync_buckets.h"
#include "preference_store.h"
#include "tests/fuzz/fuzz_support.h"

#include <QJsonDocument>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    static PreferenceStore prefs(dir.filePath("prefs.sqlite"));
    const QJsonObject reply = QJsonDocument::fromJson(fuzzBytes(data, size)).object();
    for (const QString &part : {QStringLiteral("buckets"), QStringLiteral("conflicts")}) {
        const QJsonObject buckets = reply.value(part).toObject();
        for (auto it = buckets.begin(); it != buckets.end(); ++it) {
            const QJsonObject b = it->toObject();
            (void)SyncBuckets::replyVersion(b.value("version"), part == QLatin1String("buckets"));
            if (SyncBuckets::find(it.key()))
                SyncBuckets::apply(prefs, it.key(), b.value("payload"));
        }
    }
    const QJsonObject accepted = reply.value("accepted").toObject();
    for (auto it = accepted.begin(); it != accepted.end(); ++it)
        (void)SyncBuckets::replyVersion(*it, false);
    for (const SyncBucket &bucket : SyncBuckets::table())
        (void)SyncBuckets::payloadHash(SyncBuckets::collect(prefs, bucket));
    return 0;
}
