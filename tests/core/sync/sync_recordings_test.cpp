#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "core/api/tls_trust.h"
#include "core/recording/recording_store.h"
#include "tests/core/sync/sync_device.h"

namespace {
// One installation with its recordings folder.
struct Device : SyncDevice {
    Device(TestBackend &backend, const QString &id) : SyncDevice(backend, id) {
        QDir().mkpath(dir.filePath("recordings"));
        store = std::make_unique<RecordingStore>(prefs.get(), dir.filePath("recordings"));
        store->load();
    }
    void run(bool pushFirst = true) {
        QCoro::waitFor(sync->syncNow(pushFirst));
        ASSERT_FALSE(sync->lastError().has_value()) << sync->lastError()->toStdString();
    }
    Recording record(const QString &id, const QString &title) {
        const QString file = dir.filePath("recordings/rec_" + id + ".wav");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("RIFF");
        f.close();
        Recording r;
        r.id = id;
        r.filePath = file;
        r.title = title;
        r.surahNumber = 67;
        r.createdAt = QDateTime::fromMSecsSinceEpoch(id.toLongLong());
        store->add(r);
        return r;
    }

    std::unique_ptr<RecordingStore> store;
};

QStringList ids(const QList<Recording> &list) {
    QStringList out;
    for (const Recording &r : list)
        out << r.id;
    return out;
}

QJsonObject listPayload(const QList<Recording> &list) {
    return QJsonObject{
        {"saved_recordings_json", QJsonObject{{"_t", "string"}, {"v", Recording::encodeList(list)}}}};
}
} // namespace

// A take recorded on this device keeps its entry in the list whatever a
// sync writes under the list's key, and the next push carries it again.
TEST(SyncRecordingsTest, ThisDevicesTakesStayListed) {
    enum Event { ConflictLost, OtherDevicesListPulled, AccountChanged };
    for (const Event event : {ConflictLost, OtherDevicesListPulled, AccountChanged}) {
        SCOPED_TRACE(testing::Message() << "event " << event);
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        TestBackend backend;
        ASSERT_TRUE(backend.start());
        const int alice = backend.addUser("Alice", "alice@example.org", "password-1");
        const int bob = backend.addUser("Bob", "bob@example.org", "password-1");
        Device d(backend, "dev-1");
        SyncService::reloadHooks() = {[&]() -> QCoro::Task<> {
            d.store->reloadFromSync();
            co_return;
        }};
        d.signIn("alice@example.org");
        d.run();

        Recording other;
        other.id = "1700000000000";
        other.filePath = "/home/other/Documents/recordings/rec_1700000000000.wav";
        other.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
        int user = alice;
        Recording mine;
        switch (event) {
        case ConflictLost:
            // Another device pushed its list first; ours loses the conflict.
            mine = d.record("1765000000000", "الملك");
            backend.syncData[alice]["recordings_meta"] = {listPayload({other}), 7, ++backend.clock};
            d.run();
            break;
        case OtherDevicesListPulled:
            mine = d.record("1765000000000", "الملك");
            backend.syncData[alice]["recordings_meta"] = {listPayload({other}), 7, ++backend.clock};
            d.run(false); // pull first, as after signing in
            break;
        case AccountChanged:
            mine = d.record("1765000000000", "الملك");
            d.run();
            QCoro::waitFor(d.auth->signOut());
            user = bob;
            backend.syncData[bob]["recordings_meta"] = {listPayload({other}), 3, ++backend.clock};
            d.signIn("bob@example.org");
            d.run();
            break;
        }
        EXPECT_TRUE(QFile::exists(mine.filePath));
        EXPECT_EQ(ids(d.store->items()), (QStringList{mine.id, other.id}));
        EXPECT_TRUE(d.store->items().contains(mine));

        // The list goes back to the server with both entries.
        d.run();
        const QString onServer = backend.syncData[user]["recordings_meta"]
                                     .payload.value("saved_recordings_json")
                                     .toObject()
                                     .value("v")
                                     .toString();
        EXPECT_EQ(ids(Recording::decodeList(onServer)), (QStringList{mine.id, other.id}));

        // And after the next start.
        RecordingStore next(d.prefs.get(), d.dir.filePath("recordings"));
        next.load();
        EXPECT_TRUE(next.items().contains(mine));
        SyncService::reloadHooks().clear();
    }
}
