#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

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
        // As start-up wires it.
        QObject::connect(auth.get(), &AuthService::changed, store.get(), [this] { store->followAccount(); });
    }
    void run(bool pushFirst = true) {
        QCoro::waitFor(sync->syncNow(pushFirst));
        ASSERT_FALSE(sync->lastError().has_value()) << sync->lastError()->toStdString();
    }
    Recording record(const QString &id, const QString &title, std::optional<qint64> createdAtMs = {}) {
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
        r.createdAt = QDateTime::fromMSecsSinceEpoch(createdAtMs.value_or(id.toLongLong()));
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

// An entry of another device's list.
Recording otherDevices() {
    Recording r;
    r.id = "1700000000000";
    r.filePath = "/home/other/Documents/recordings/rec_1700000000000.wav";
    r.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    return r;
}

// The list as the server holds it, newest first.
QList<Recording> onServer(TestBackend &backend, int user) {
    QList<Recording> list = Recording::decodeList(backend.syncData[user]["recordings_meta"]
                                                      .payload.value("saved_recordings_json")
                                                      .toObject()
                                                      .value("v")
                                                      .toString());
    std::stable_sort(list.begin(), list.end(),
                     [](const Recording &a, const Recording &b) { return a.createdAt > b.createdAt; });
    return list;
}

QJsonObject listPayload(const QList<Recording> &list) {
    return QJsonObject{
        {"saved_recordings_json", QJsonObject{{"_t", "string"}, {"v", Recording::encodeList(list)}}}};
}
} // namespace

// A take recorded on this device keeps its entry in the list whatever a
// sync of the same account writes under the list's key, and the next push
// carries it again.
TEST(SyncRecordingsTest, ThisDevicesTakesStayListed) {
    enum Event { ConflictLost, OtherDevicesListPulled };
    for (const Event event : {ConflictLost, OtherDevicesListPulled}) {
        SCOPED_TRACE(testing::Message() << "event " << event);
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        TestBackend backend;
        ASSERT_TRUE(backend.start());
        const int alice = backend.addUser("Alice", "alice@example.org", "password-1");
        Device d(backend, "dev-1");
        SyncService::reloadHooks() = {[&]() -> QCoro::Task<> {
            d.store->reloadFromSync();
            co_return;
        }};
        d.signIn("alice@example.org");
        d.run();

        const Recording mine = d.record("1765000000000", "الملك");
        backend.syncData[alice]["recordings_meta"] = {listPayload({otherDevices()}), 7, ++backend.clock};
        // Another device pushed its list first: ours loses the conflict, or
        // pulls that list first, as after signing in.
        d.run(event == ConflictLost);
        EXPECT_TRUE(QFile::exists(mine.filePath));
        EXPECT_EQ(ids(d.store->items()), (QStringList{mine.id, otherDevices().id}));
        EXPECT_TRUE(d.store->items().contains(mine));

        // The list goes back to the server with both entries.
        d.run();
        EXPECT_EQ(ids(onServer(backend, alice)), (QStringList{mine.id, otherDevices().id}));

        // And after the next start.
        RecordingStore next(d.prefs.get(), d.dir.filePath("recordings"));
        next.load();
        EXPECT_TRUE(next.items().contains(mine));
        SyncService::reloadHooks().clear();
    }
}

// Another account signing in on this device neither sees nor receives the
// previous one's recordings: those recorded here stay on disk, kept for that
// account, and are listed again when it signs in again; those from its other
// devices come back with its list.
TEST(SyncRecordingsTest, AnotherAccountNeverGetsThePreviousAccountsTakes) {
    for (const bool bobHasAList : {true, false}) {
        SCOPED_TRACE(bobHasAList ? "Bob has a list on the server" : "Bob has none");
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
        Recording elsewhere = otherDevices();
        elsewhere.id = "1750000000000";
        elsewhere.title = "من جهاز آخر";
        backend.syncData[alice]["recordings_meta"] = {listPayload({elsewhere}), 1, ++backend.clock};
        d.signIn("alice@example.org");
        d.run();
        const Recording mine = d.record("1765000000000", "الملك");
        d.run();
        const QStringList alices{mine.id, elsewhere.id};
        ASSERT_EQ(ids(onServer(backend, alice)), alices);
        QCoro::waitFor(d.auth->signOut());
        EXPECT_EQ(ids(d.store->items()), alices); // signed out: still Alice's device

        if (bobHasAList)
            backend.syncData[bob]["recordings_meta"] = {listPayload({otherDevices()}), 3, ++backend.clock};
        d.signIn("bob@example.org");
        d.run();
        const QStringList bobsList = bobHasAList ? QStringList{otherDevices().id} : QStringList{};
        EXPECT_EQ(ids(d.store->items()), bobsList);
        EXPECT_TRUE(QFile::exists(mine.filePath));
        const Recording bobs = d.record("1766000000000", "يس");
        d.run();
        EXPECT_EQ(ids(onServer(backend, bob)), QStringList{bobs.id} + bobsList);

        QCoro::waitFor(d.auth->signOut());
        d.signIn("alice@example.org");
        d.run();
        EXPECT_EQ(ids(d.store->items()), alices);
        EXPECT_EQ(ids(onServer(backend, alice)), alices);
        EXPECT_TRUE(QFile::exists(bobs.filePath));
        SyncService::reloadHooks().clear();
    }
}

// A recording deleted on one device is not listed again by the device that
// holds its file, nor sent back; that device stops keeping the file.
TEST(SyncRecordingsTest, ADeletionOnAnotherDeviceIsFinal) {
    TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
    TestBackend backend;
    ASSERT_TRUE(backend.start());
    const int alice = backend.addUser("Alice", "alice@example.org", "password-1");
    Device recorder(backend, "dev-1"), other(backend, "dev-2");
    SyncService::reloadHooks() = {[&]() -> QCoro::Task<> {
        recorder.store->reloadFromSync();
        other.store->reloadFromSync();
        co_return;
    }};
    for (Device *d : {&recorder, &other}) {
        d->signIn("alice@example.org");
        d->run();
    }
    const Recording gone = recorder.record("1765000000000", "الملك");
    const Recording kept = recorder.record("1765000001000", "يس");
    recorder.run();
    other.run();
    ASSERT_EQ(ids(other.store->items()), (QStringList{kept.id, gone.id}));
    other.store->remove(gone.id);
    other.run();

    recorder.run();
    EXPECT_EQ(ids(recorder.store->items()), QStringList{kept.id});
    EXPECT_FALSE(recorder.store->ownTakes().contains("rec_" + gone.id + ".wav"));
    recorder.run();
    EXPECT_EQ(ids(onServer(backend, alice)), QStringList{kept.id});
    RecordingStore next(recorder.prefs.get(), recorder.dir.filePath("recordings"));
    next.load();
    EXPECT_EQ(ids(next.items()), QStringList{kept.id});
    SyncService::reloadHooks().clear();
}

// Each take is stored alone on a device, and the list still travels whole,
// as older builds send and read it: a list an older build left on the server
// comes down, and devices that hold the same list send it no more.
TEST(SyncRecordingsTest, TheListTravelsWholeAndSettles) {
    TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
    TestBackend backend;
    ASSERT_TRUE(backend.start());
    const int alice = backend.addUser("Alice", "alice@example.org", "password-1");
    Device a(backend, "dev-1"), b(backend, "dev-2");
    SyncService::reloadHooks() = {[&]() -> QCoro::Task<> {
        a.store->reloadFromSync();
        b.store->reloadFromSync();
        co_return;
    }};
    backend.syncData[alice]["recordings_meta"] = {listPayload({otherDevices()}), 4, ++backend.clock};
    for (Device *d : {&a, &b}) {
        d->signIn("alice@example.org");
        d->run();
        EXPECT_EQ(ids(d->store->items()), QStringList{otherDevices().id});
        EXPECT_FALSE(d->prefs->contains(RecordingStore::kKey)); // moved into its keys
    }
    const Recording mine = a.record("1765000000000", "الملك");
    a.run();
    b.run();
    EXPECT_EQ(ids(b.store->items()), (QStringList{mine.id, otherDevices().id}));
    EXPECT_EQ(RecordingStore::storedEntries(*b.prefs).size(), 2);
    const int version = backend.syncData[alice]["recordings_meta"].version;
    for (Device *d : {&a, &b, &a})
        d->run();
    EXPECT_EQ(backend.syncData[alice]["recordings_meta"].version, version);

    // A rename on one device reaches the other.
    ASSERT_TRUE(b.store->rename(mine.id, "سورة الملك"));
    b.run();
    a.run();
    ASSERT_EQ(a.store->items().size(), 2);
    EXPECT_EQ(a.store->items().first().title, "سورة الملك");
    SyncService::reloadHooks().clear();
}

// The list travels and is stored newest first, by creation time: neither in
// the order of its ids as text (ids of other lengths, saved recitations) nor
// in the order the entries were stored here.
TEST(SyncRecordingsTest, TheListTravelsNewestFirst) {
    TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
    TestBackend backend;
    ASSERT_TRUE(backend.start());
    const int alice = backend.addUser("Alice", "alice@example.org", "password-1");
    Device a(backend, "dev-1"), b(backend, "dev-2");
    for (Device *d : {&a, &b}) {
        d->signIn("alice@example.org");
        d->run();
    }
    // Stored in this order; created in another.
    const QList<std::pair<QString, qint64>> takes{{"1765000000000", 1765000000000},
                                                  {"999999999999", 1766000000000},
                                                  {"saved_1700000000000", 1767000000000},
                                                  {"1764000000000", 1764000000000}};
    for (const auto &[id, at] : takes)
        a.record(id, "الملك", at);
    a.run();
    const QStringList newestFirst{"saved_1700000000000", "999999999999", "1765000000000", "1764000000000"};
    const auto listed = [](const QString &text) {
        return ids(Recording::decodeList(text)); // as it is, not sorted
    };
    EXPECT_EQ(listed(backend.syncData[alice]["recordings_meta"]
                         .payload.value("saved_recordings_json")
                         .toObject()
                         .value("v")
                         .toString()),
              newestFirst);
    // Stored so by the device that pulls it, before its store reads it.
    b.run();
    EXPECT_EQ(listed(b.prefs->getString(RecordingStore::kKey).value_or(QString())), newestFirst);
}

// What a new account does here before its first sync is its own: a take and
// a setting made then reach its account at that sync, and nothing the
// previous account left here goes with them.
TEST(SyncRecordingsTest, ANewAccountsFirstChangesArriveAtItsFirstSync) {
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
    const Recording alices = d.record("1765000000000", "الملك");
    d.prefs->setInt("tasbeeh_count", 33);
    d.prefs->setBool("short_ayah_morning_enabled", false);
    d.run();
    QCoro::waitFor(d.auth->signOut());

    d.signIn("bob@example.org");
    // Offline at first: the sync after signing in fails.
    backend.addFault("GET", "/api/sync", {Fault::Status, 500});
    QCoro::waitFor(d.sync->syncNow(false));
    ASSERT_TRUE(d.sync->lastError().has_value());
    backend.clearFaults();
    const Recording bobs = d.record("1766000000000", "يس");
    d.prefs->setBool("reading_reminder_daily_enabled", true);
    d.run();

    EXPECT_EQ(ids(onServer(backend, bob)), QStringList{bobs.id});
    EXPECT_EQ(backend.syncData[bob]["reminders"].payload.value("reading_reminder_daily_enabled"),
              QJsonObject({{"_t", "bool"}, {"v", true}}));
    // Alice's own morning reminder went with the bucket Bob changed; her
    // counter and her take did not.
    EXPECT_FALSE(backend.syncData[bob].contains("tasbeeh"));
    EXPECT_EQ(ids(onServer(backend, alice)), QStringList{alices.id});

    // Sealed from then on as for any account: the next runs send nothing.
    const int sent = int(backend.requestsTo("/api/sync").size());
    d.run();
    EXPECT_EQ(backend.requestsTo("/api/sync").size(), sent + 1); // the pull only
    SyncService::reloadHooks().clear();
}
