#include "core/recording/recording_store.h"
#include "core/settings/preference_keys.h"
#include "preference_store.h"
#include "tests/support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
class RecordingStoreTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    QString folder = dir.filePath("docs/recordings");
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(12, 0));

    std::unique_ptr<RecordingStore> makeStore() {
        QDir().mkpath(folder);
        return std::make_unique<RecordingStore>(&prefs, folder, [this] { return now; });
    }
    QString touch(const QString &path, const QDateTime &modified) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.flush();
        f.setFileTime(modified, QFileDevice::FileModificationTime);
        f.close();
        return path;
    }
    static QByteArray contentsOf(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    Recording take(const QString &id, qint64 createdMs, const QString &file) {
        Recording r;
        r.id = id;
        r.filePath = file;
        r.createdAt = QDateTime::fromMSecsSinceEpoch(createdMs);
        return r;
    }
};

TEST_F(RecordingStoreTest, JsonRoundTripAndDefaults) {
    Recording r = take("1765700000123456", 1765700000123, "/x/rec_1.wav");
    r.surahNumber = 18;
    r.title = "الكهف";
    r.favorite = true;
    const QList<Recording> back = Recording::decodeList(Recording::encodeList({r}));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0], r);
    EXPECT_EQ(back[0].createdAt.toMSecsSinceEpoch(), 1765700000123);
    EXPECT_TRUE(
        Recording::encodeList({r}).startsWith(R"([{"id":"1765700000123456","filePath":"/x/rec_1.wav",)"));

    const auto minimal = Recording::fromJson(QJsonObject{{"id", "a"}, {"filePath", "/p"}});
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->kind, "own");
    EXPECT_FALSE(minimal->favorite);
    EXPECT_EQ(minimal->surahNumber, 1);
    EXPECT_EQ(minimal->ayahNumber, 1);
    EXPECT_EQ(minimal->createdAt.toMSecsSinceEpoch(), 0);
}

TEST_F(RecordingStoreTest, UnreadableEntriesAreSkippedAlone) {
    struct Case {
        const char *stored;
        QStringList ids;
        int skipped;
    };
    const Case cases[] = {
        {R"([{"filePath":"/a"}])", {}, 1},
        {R"([{"id":"a","filePath":"/a","createdAt":1},{"id":"b"},{"id":"c","filePath":"/c","favorite":1},)"
         R"({"id":"d","filePath":"/d","createdAt":9.7,"surahNumber":2.9}])",
         {"d", "a"},
         2},
        // Numbers no integer holds (arriving through sync) are unreadable, not undefined.
        {R"([{"id":"e","filePath":"/e","durationMs":1e300},{"id":"f","filePath":"/f","createdAt":-1e19},)"
         R"({"id":"g","filePath":"/g","surahNumber":1e10}])",
         {},
         3},
        {"not json", {}, 1},
        {"", {}, 0},
    };
    for (const Case &c : cases) {
        prefs.clear();
        prefs.setString(RecordingStore::kKey, c.stored);
        auto store = makeStore();
        EXPECT_TRUE(store->load());
        QStringList ids;
        for (const auto &r : store->items())
            ids << r.id;
        EXPECT_EQ(ids, c.ids) << c.stored;
        int skipped = -1;
        Recording::decodeList(QString(c.stored), &skipped);
        EXPECT_EQ(skipped, c.skipped) << c.stored;
    }
}

TEST_F(RecordingStoreTest, ChangesKeepNewestFirstAndPersist) {
    auto store = makeStore();
    store->load();
    int notified = 0;
    QObject::connect(store.get(), &RecordingStore::changed, [&] { ++notified; });
    ASSERT_TRUE(store->add(take("old", 1000, folder + "/rec_1.wav")));
    const QList<Recording> before = store->items();
    ASSERT_TRUE(store->add(take("new", 5000, folder + "/rec_5.wav")));
    ASSERT_TRUE(store->add(take("mid", 3000, folder + "/rec_3.wav")));
    EXPECT_EQ(before.size(), 1);
    QStringList ids;
    for (const auto &r : store->items())
        ids << r.id;
    EXPECT_EQ(ids, QStringList({"new", "mid", "old"}));

    const QList<Recording> stored = RecordingStore::storedEntries(prefs);
    QStringList writes;
    QObject::connect(&prefs, &PreferenceStore::valueChanged, [&](const QString &key) { writes << key; });
    store->rename("mid", "   ");
    store->setDuration("mid", 0);
    EXPECT_TRUE(writes.isEmpty()); // nothing written
    store->rename("mid", "  تلاوة ");
    store->setDedication("mid", "   ");
    store->setFavorite("mid", true);
    store->setDuration("mid", 4200);
    store->rename("nobody", "x"); // unknown id: written, notified, unchanged
    const Recording mid = store->items()[1];
    EXPECT_EQ(mid.title, "تلاوة");
    EXPECT_EQ(mid.dedication, "");
    EXPECT_TRUE(mid.favorite);
    EXPECT_EQ(mid.durationMs, 4200);
    EXPECT_NE(RecordingStore::storedEntries(prefs), stored);
    // Each change wrote the one entry it changed (and the list's owner note).
    writes.removeAll(RecordingStore::kListOwnerKey);
    writes.removeDuplicates();
    EXPECT_EQ(writes, QStringList{"recording:2"});
    EXPECT_EQ(notified, 8);

    auto again = makeStore();
    again->load();
    EXPECT_EQ(again->items(), store->items());
}

// A change writes the entries it changes, whatever the count held: the list
// an older build kept whole is moved once into a key an entry, nothing lost
// (unreadable elements stay as they were), and a list arriving again later
// joins what is stored without doubling it.
TEST_F(RecordingStoreTest, AChangeWritesItsOwnEntryAndAnOlderListMovesOnce) {
    QList<Recording> older;
    for (int i = 0; i < 300; ++i)
        older.prepend(take(QString::number(i), 1000 + i, folder + QStringLiteral("/rec_%1.wav").arg(i)));
    QString text = Recording::encodeList(older);
    text.insert(1, R"({"id":"broken"},"odd",)");
    prefs.setString(RecordingStore::kKey, text);
    auto store = makeStore();
    ASSERT_TRUE(store->load());
    EXPECT_FALSE(prefs.contains(RecordingStore::kKey));
    EXPECT_EQ(store->items(), older);
    EXPECT_EQ(RecordingStore::storedEntries(prefs).size(), older.size());
    QStringList unread;
    for (const QString &key : prefs.keys())
        if (key.startsWith(RecordingStore::kEntryPrefix) &&
            !prefs.getString(key)->startsWith(R"({"ayahNumber")"))
            unread << *prefs.getString(key);
    EXPECT_EQ(unread, (QStringList{R"({"id":"broken"})", R"("odd")"}));

    QStringList writes;
    QObject::connect(&prefs, &PreferenceStore::valueChanged, [&](const QString &key) { writes << key; });
    ASSERT_TRUE(store->add(take("new", 9000, folder + "/rec_new.wav")));
    ASSERT_TRUE(store->setFavorite("7", true));
    ASSERT_TRUE(store->remove("8"));
    writes.removeAll(RecordingStore::kListOwnerKey);
    writes.removeAll(RecordingStore::kDeletedKey);
    EXPECT_EQ(writes, (QStringList{"recording:302", "recording:294", "recording:293"}));

    // A list written again (an older build, or a pull) joins what is here.
    const QList<Recording> expected = store->items();
    prefs.setString(RecordingStore::kKey,
                    Recording::encodeList({older[0], take("late", 500, "/x/rec_late.wav")}));
    auto next = makeStore();
    ASSERT_TRUE(next->load());
    EXPECT_EQ(next->items(), expected + QList<Recording>{take("late", 500, "/x/rec_late.wav")});
    auto third = makeStore();
    ASSERT_TRUE(third->load());
    EXPECT_EQ(third->items(), next->items());
}

// This device's record of its takes grows by a line a change, and a start
// folds the lines into it; a line cut short by a crash is passed over.
TEST_F(RecordingStoreTest, OwnTakesChangesAreLoggedAndFolded) {
    auto store = makeStore();
    store->load();
    const QString a = touch(folder + "/rec_1.wav", now), b = touch(folder + "/rec_2.wav", now);
    ASSERT_TRUE(store->add(take("1", 1, a)));
    const QByteArray record = contentsOf(QDir(folder).filePath(RecordingStore::kOwnTakesFile));
    ASSERT_TRUE(store->add(take("2", 2, b)));
    ASSERT_TRUE(store->remove("1"));
    EXPECT_EQ(contentsOf(QDir(folder).filePath(RecordingStore::kOwnTakesFile)), record);
    QFile log(QDir(folder).filePath(RecordingStore::kOwnTakesLog));
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write(R"({"put":{"id":"3","filePath":"rec_3.w)");
    log.close();

    auto next = makeStore();
    EXPECT_EQ(next->ownTakes(), QSet<QString>{"rec_2.wav"});
    EXPECT_FALSE(QFile::exists(log.fileName()));
    EXPECT_EQ(makeStore()->ownTakes(), QSet<QString>{"rec_2.wav"});
}

TEST_F(RecordingStoreTest, ChangeBeforeLoadMergesTheStoredList) {
    prefs.setString(RecordingStore::kKey, Recording::encodeList({take("kept", 100, "/a")}));
    auto store = makeStore();
    // add() loads first; a store that never loaded still keeps stored entries.
    ASSERT_TRUE(store->add(take("fresh", 200, "/b")));
    EXPECT_EQ(store->items().size(), 2);
}

TEST_F(RecordingStoreTest, DeleteRemovesOwnFilesOnlyWhenUnshared) {
    auto store = makeStore();
    store->load();
    const QString shared = touch(folder + "/rec_1.wav", now);
    const QString outside = touch(dir.filePath("docs/precious.txt"), now);
    QStringList evicted;
    RecordingStore::evictDecoded = [&](const QString &p) { evicted << p; };
    store->add(take("a", 1, shared));
    store->add(take("b", 2, shared));
    // Paths that arrive by sync may point anywhere; those are never touched.
    store->add(take("evil", 3, folder + "/../precious.txt"));
    store->add(take("abs", 4, outside));

    store->remove("a");
    EXPECT_TRUE(QFile::exists(shared));
    store->remove("b");
    EXPECT_FALSE(QFile::exists(shared));
    store->remove("evil");
    store->remove("abs");
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(evicted, QStringList{shared});
    RecordingStore::evictDecoded = nullptr;

    EXPECT_TRUE(store->isOwnFile(folder + "/rec_9.wav"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("docs/saved_recitations")));
    EXPECT_TRUE(store->isOwnFile(dir.filePath("docs/saved_recitations/x.mp3")));
    for (const QString &bad :
         {QString("rec_9.wav"), folder + "/../prefs.sqlite", QString("/etc/passwd"), QString()})
        EXPECT_FALSE(store->isOwnFile(bad)) << bad.toStdString();
}

TEST_F(RecordingStoreTest, SweepDeletesOnlyOldUnlistedTakes) {
    QDir().mkpath(folder);
    const QDateTime sixHours = now.addSecs(-6 * 3600), almost = now.addSecs(-(6 * 3600 - 60));
    const QString listed = touch(folder + "/rec_100.wav", sixHours.addDays(-1));
    const QString old = touch(folder + "/rec_200.wav", sixHours);
    const QString young = touch(folder + "/rec_300.wav", almost);
    QStringList untouched;
    for (const char *name : {"REC_400.wav", "rec_500.WAV", "take_600.wav", "rec_700.wav.bak"})
        untouched << touch(folder + "/" + name, sixHours.addDays(-3));
    // Stored with the other separator: still matched by its base name.
    prefs.setString(RecordingStore::kKey,
                    Recording::encodeList({take("l", 1, "C:\\docs\\recordings\\rec_100.wav")}));
    auto store = makeStore();
    store->load();
    EXPECT_TRUE(QFile::exists(listed));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(young));
    for (const QString &f : untouched)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
}

TEST_F(RecordingStoreTest, SweepSparesTakesWhenStoredEntriesWereLost) {
    QDir().mkpath(folder);
    const QString take1 = touch(folder + "/rec_1.wav", now.addDays(-2));
    prefs.setString(RecordingStore::kKey, R"([{"id":"x"}])");
    auto store = makeStore();
    store->load();
    EXPECT_TRUE(QFile::exists(take1));
}
} // namespace

namespace {
// Whatever a sync stores under the key later, a take this device recorded
// and registered is never swept as an orphan and stays listed.
TEST_F(RecordingStoreTest, SyncNeverMakesThisDevicesTakesOrphans) {
    enum Event { ConflictLost, OtherDevicesList, EmptyListPulled };
    const Recording otherDevice = take("9", 9, "C:\\Users\\b\\Documents\\recordings\\rec_9.wav");
    for (Event event : {ConflictLost, OtherDevicesList, EmptyListPulled}) {
        for (qint64 age : {6 * 3600 - 60, 6 * 3600}) {
            SCOPED_TRACE(testing::Message() << "event " << event << ", age " << age << " s");
            prefs.clear();
            QDir(folder).removeRecursively();
            auto store = makeStore();
            store->load();
            const QString file = touch(folder + "/rec_1.wav", now);
            const QString kept = touch(folder + "/rec_2.wav", now);
            Recording mine = take("1", 1, file);
            mine.surahNumber = 36;
            mine.title = "يس";
            ASSERT_TRUE(store->add(mine));
            ASSERT_TRUE(store->add(take("2", 2, kept)));
            ASSERT_TRUE(store->setFavorite("1", true));
            mine = mine.copyWith({}, {}, true);
            touch(file, now.addSecs(-age));

            switch (event) {
            case ConflictLost: // the server's version wins without our take
                prefs.setString(RecordingStore::kKey, Recording::encodeList({take("2", 2, kept)}));
                break;
            case OtherDevicesList:
                prefs.setString(RecordingStore::kKey, Recording::encodeList({otherDevice}));
                break;
            case EmptyListPulled: // the same account's list, emptied elsewhere
                prefs.setString(RecordingStore::kKey, "[]");
                break;
            }
            store->reloadFromSync();
            EXPECT_TRUE(QFile::exists(file));
            EXPECT_TRUE(store->items().contains(mine));
            // Written back, so the next sync carries it again.
            EXPECT_TRUE(RecordingStore::storedEntries(prefs).contains(mine));
            // The next start of the application too.
            auto next = makeStore();
            next->load();
            EXPECT_TRUE(QFile::exists(file));
            EXPECT_TRUE(QFile::exists(kept));
            EXPECT_TRUE(next->items().contains(mine));
            EXPECT_TRUE(next->items().contains(take("2", 2, kept)));
        }
    }
}

// A record of this device's takes damaged outside the application says
// nothing about which takes to keep: none is swept then.
TEST_F(RecordingStoreTest, DamagedOwnTakesRecordKeepsEveryTake) {
    QDir().mkpath(folder);
    const QString take1 = touch(folder + "/rec_1.wav", now.addDays(-2));
    QFile record(QDir(folder).filePath(RecordingStore::kOwnTakesFile));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"([{"id":"1","filePath":"rec_1.wa)");
    record.close();
    prefs.setString(RecordingStore::kKey, "[]");
    auto store = makeStore();
    store->load();
    EXPECT_TRUE(QFile::exists(take1));
    EXPECT_TRUE(store->ownTakes().contains("rec_1.wav"));
}

TEST_F(RecordingStoreTest, OwnTakesStillLetRealOrphansGoAndForgetDeletedTakes) {
    QDir().mkpath(folder);
    const QDateTime old = now.addSecs(-7 * 3600);
    // Listed before this device kept its own list: protected from then on.
    const QString earlier = touch(folder + "/rec_10.wav", old);
    prefs.setString(RecordingStore::kKey, Recording::encodeList({take("10", 10, earlier)}));
    auto store = makeStore();
    store->load();
    EXPECT_TRUE(store->ownTakes().contains("rec_10.wav"));

    // Never registered (a crash before saving): still an orphan.
    const QString stray = touch(folder + "/rec_11.wav", old);
    // Deleted by the user: forgotten, so a file of that name is an orphan again.
    const QString deleted = touch(folder + "/rec_12.wav", now);
    store->add(take("12", 12, deleted));
    EXPECT_TRUE(store->ownTakes().contains("rec_12.wav"));
    store->remove("12");
    EXPECT_FALSE(QFile::exists(deleted));
    EXPECT_FALSE(store->ownTakes().contains("rec_12.wav"));
    touch(deleted, old);

    prefs.setString(RecordingStore::kKey, "[]");
    store->reloadFromSync();
    EXPECT_TRUE(QFile::exists(earlier));
    EXPECT_FALSE(QFile::exists(stray));
    EXPECT_FALSE(QFile::exists(deleted));
}
// Each take of this device remembers the account it was made under, in a
// field older builds pass over; a take recorded before any account belongs
// to the first account that signs in here.
TEST_F(RecordingStoreTest, OwnTakesRememberTheirAccount) {
    QDir().mkpath(folder);
    const QString early = touch(folder + "/rec_1.wav", now);
    QFile old(QDir(folder).filePath(RecordingStore::kOwnTakesFile));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QJsonDocument(QJsonArray{take("1", 1, early).toJson()}).toJson()); // as an older build wrote it
    old.close();
    auto ids = [](const QList<Recording> &list) {
        QStringList out;
        for (const Recording &r : list)
            out << r.id;
        return out;
    };
    prefs.setInt(PrefKeys::authUserId, 7);
    auto store = makeStore();
    store->load();
    EXPECT_EQ(ids(store->items()), QStringList{"1"});
    ASSERT_TRUE(store->add(take("2", 2, touch(folder + "/rec_2.wav", now))));
    RecordingStore(&prefs, folder).ownTakes(); // reading it folds the changes logged since into the record
    QFile record(QDir(folder).filePath(RecordingStore::kOwnTakesFile));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QJsonArray elements = QJsonDocument::fromJson(record.readAll()).array();
    ASSERT_EQ(elements.size(), 2);
    for (const QJsonValue &e : elements) {
        EXPECT_TRUE(Recording::fromJson(e.toObject()));
        EXPECT_EQ(e.toObject().value("account").toString(), "7");
    }

    prefs.setInt(PrefKeys::authUserId, 8); // another account signs in
    store->followAccount();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(RecordingStore::storedEntries(prefs).isEmpty());
    prefs.remove(PrefKeys::authUserId); // signed out: the device is still the last account's
    prefs.setString(PrefKeys::syncLastUser, "8");
    EXPECT_TRUE(store->load());
    EXPECT_TRUE(store->items().isEmpty());
    prefs.setInt(PrefKeys::authUserId, 7);
    store->followAccount();
    EXPECT_EQ(ids(store->items()), (QStringList{"2", "1"}));
    EXPECT_TRUE(QFile::exists(early));
}
// Takes and saved recitations that older builds kept in the user's Documents
// move to the application's folder when the list or this device's record
// names them; nothing else there is touched, and a file of the same name the
// user keeps there is never counted or deleted.
TEST_F(RecordingStoreTest, KnownFilesMoveOutOfTheUsersDocuments) {
    const QString documents = dir.filePath("home/Documents");
    const QString oldTakes = documents + "/recordings", oldSaved = documents + "/saved_recitations";
    const QString data = dir.filePath("home/.local/share/Nuravo/Nuravo");
    QDir().mkpath(oldTakes);
    QDir().mkpath(oldSaved);
    const Recording listed = take("1", 1, touch(oldTakes + "/rec_1.wav", now));
    Recording saved = take("saved_2", 2, touch(oldSaved + "/ayah_2_255.mp3", now));
    saved.kind = "saved";
    const Recording elsewhere = take("5", 5, "/home/other/Documents/recordings/rec_5.wav");
    // Kept for another account, listed nowhere.
    touch(oldTakes + "/rec_3.wav", now);
    QJsonObject kept = take("3", 3, oldTakes + "/rec_3.wav").toJson();
    kept.insert("account", "9");
    QFile record(QDir(oldTakes).filePath(RecordingStore::kOwnTakesFile));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QJsonDocument(QJsonArray{listed.toJson(), kept}).toJson());
    record.close();
    // The user's own files.
    const QStringList theirs = {touch(oldTakes + "/rec_4.wav", now.addDays(-3)),
                                touch(oldTakes + "/notes.txt", now), touch(oldSaved + "/mine.mp3", now)};
    prefs.setString(RecordingStore::kKey, Recording::encodeList({saved, listed, elsewhere}));
    prefs.setInt(PrefKeys::authUserId, 7);

    RecordingStore store(&prefs, data + "/recordings", [this] { return now; });
    store.setLegacyFolder(oldTakes);
    ASSERT_TRUE(store.load());
    const QStringList expected = {data + "/saved_recitations/ayah_2_255.mp3", data + "/recordings/rec_1.wav",
                                  elsewhere.filePath};
    QStringList paths;
    for (const Recording &r : store.items())
        paths << r.filePath;
    EXPECT_EQ(paths, (QStringList{expected[2], expected[0], expected[1]})); // newest first
    QStringList stored;
    for (const Recording &r : RecordingStore::storedEntries(prefs))
        stored << r.filePath;
    stored.sort();
    paths.sort();
    EXPECT_EQ(stored, paths);
    for (const QString &moved : {expected[0], expected[1], data + "/recordings/rec_3.wav"})
        EXPECT_TRUE(QFile::exists(moved)) << moved.toStdString();
    for (const QString &gone : {listed.filePath, saved.filePath, oldTakes + "/rec_3.wav",
                                QDir(oldTakes).filePath(RecordingStore::kOwnTakesFile)})
        EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
    for (const QString &file : theirs)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(store.ownTakes().contains("rec_3.wav"));

    // Deleting a take deletes the application's file only.
    touch(oldTakes + "/rec_1.wav", now);
    ASSERT_TRUE(store.remove("1"));
    EXPECT_FALSE(QFile::exists(expected[1]));
    EXPECT_TRUE(QFile::exists(oldTakes + "/rec_1.wav"));
    // The next start finds nothing more to move: the user's file stays theirs.
    RecordingStore next(&prefs, data + "/recordings", [this] { return now; });
    next.setLegacyFolder(oldTakes);
    next.load();
    EXPECT_TRUE(QFile::exists(oldTakes + "/rec_1.wav"));
    EXPECT_FALSE(QFile::exists(expected[1]));
    EXPECT_FALSE(RecordingStore::defaultFolder().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
}
} // namespace

namespace {
QString put(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

QHash<QString, QString> storedPaths(PreferenceStore &prefs) {
    QHash<QString, QString> paths;
    for (const Recording &r : RecordingStore::storedEntries(prefs))
        paths.insert(r.id, r.filePath);
    return paths;
}

// A file of the same name already in the new folder is never replaced: the
// same bytes let the old copy go, other bytes move it to a free name beside
// it, and the record kept there gains the old record's takes.
TEST_F(RecordingStoreTest, MovingOutKeepsBothFilesWhenTheNameIsTaken) {
    const QString oldTakes = dir.filePath("home/Documents/recordings");
    const QString oldSaved = dir.filePath("home/Documents/saved_recitations");
    const QString data = dir.filePath("data");
    const Recording differs = take("1", 1, put(oldTakes + "/rec_1.wav", "old take"));
    put(data + "/recordings/rec_1.wav", "new take");
    Recording same = take("saved_2", 2, put(oldSaved + "/ayah_2_255.mp3", "verse"));
    same.kind = "saved";
    put(data + "/saved_recitations/ayah_2_255.mp3", "verse");
    auto record = [](const QString &path, const QList<std::pair<Recording, QString>> &takes) {
        QJsonArray list;
        for (const auto &[r, account] : takes) {
            QJsonObject o = r.toJson();
            o.insert(RecordingStore::kAccountField, account);
            list.append(o);
        }
        put(path, QJsonDocument(list).toJson());
    };
    const Recording here = take("9", 9, put(data + "/recordings/rec_9.wav", "take nine"));
    record(data + "/recordings/" + RecordingStore::kOwnTakesFile, {{here, "7"}});
    const Recording kept = take("3", 3, put(oldTakes + "/rec_3.wav", "take three"));
    record(oldTakes + "/" + RecordingStore::kOwnTakesFile, {{differs, "7"}, {kept, "9"}});
    prefs.setString(RecordingStore::kKey, Recording::encodeList({here, same, differs}));
    prefs.setInt(PrefKeys::authUserId, 7);

    RecordingStore store(&prefs, data + "/recordings", [this] { return now; });
    store.setLegacyFolder(oldTakes);
    ASSERT_TRUE(store.load());
    const QHash<QString, QString> paths = storedPaths(prefs);
    EXPECT_EQ(paths.value("1"), data + "/recordings/rec_1_2.wav");
    EXPECT_EQ(paths.value("saved_2"), data + "/saved_recitations/ayah_2_255.mp3");
    EXPECT_EQ(paths.value("9"), here.filePath);
    EXPECT_FALSE(paths.contains("3")); // another account's
    const std::pair<QString, QByteArray> files[] = {
        {data + "/recordings/rec_1.wav", "new take"},
        {data + "/recordings/rec_1_2.wav", "old take"},
        {data + "/saved_recitations/ayah_2_255.mp3", "verse"},
        {data + "/recordings/rec_9.wav", "take nine"},
        {data + "/recordings/rec_3.wav", "take three"},
        {differs.filePath, "<absent>"},
        {same.filePath, "<absent>"},
        {kept.filePath, "<absent>"},
        {oldTakes + "/" + RecordingStore::kOwnTakesFile, "<absent>"},
    };
    for (const auto &[path, bytes] : files)
        EXPECT_EQ(contents(path), bytes) << path.toStdString();
    EXPECT_EQ(store.ownTakes(), (QSet<QString>{"rec_1_2.wav", "rec_3.wav", "rec_9.wav"}));

    // The takes kept for account 9 show when it signs in here.
    prefs.setInt(PrefKeys::authUserId, 9);
    RecordingStore next(&prefs, data + "/recordings", [this] { return now; });
    next.setLegacyFolder(oldTakes);
    ASSERT_TRUE(next.load());
    EXPECT_EQ(storedPaths(prefs).value("3"), data + "/recordings/rec_3.wav");
}

bool sameFileSystem(const QString &a, const QString &b) {
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// Across file systems a take is copied whole before the old one goes: a
// disk that fills up during the copy leaves it where it was and still
// listed, and a later start moves it.
TEST_F(RecordingStoreTest, MovingAcrossFileSystemsNeverCutsATakeShort) {
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/nuravo-test-XXXXXX"));
    if (!elsewhere.isValid() || sameFileSystem(elsewhere.path(), dir.path()))
        GTEST_SKIP() << "no second file system to move across";
    QByteArray bytes;
    for (int i = 0; i < 100'000; ++i)
        bytes.append(char(i * 7));
    const Recording listed = take("1", 1, put(elsewhere.filePath("recordings/rec_1.wav"), bytes));
    prefs.setString(RecordingStore::kKey, Recording::encodeList({listed}));
    const QString data = dir.filePath("data/recordings");
    {
        FileSizeLimit full(65536);
        ASSERT_TRUE(full.active());
        RecordingStore store(&prefs, data, [this] { return now; });
        store.setLegacyFolder(elsewhere.filePath("recordings"));
        ASSERT_TRUE(store.load());
    }
    EXPECT_EQ(contents(listed.filePath), bytes);
    EXPECT_FALSE(QFileInfo::exists(data + "/rec_1.wav"));
    EXPECT_EQ(storedPaths(prefs).value("1"), listed.filePath);

    RecordingStore store(&prefs, data, [this] { return now; });
    store.setLegacyFolder(elsewhere.filePath("recordings"));
    ASSERT_TRUE(store.load());
    EXPECT_EQ(contents(data + "/rec_1.wav"), bytes);
    EXPECT_FALSE(QFileInfo::exists(listed.filePath));
    EXPECT_EQ(storedPaths(prefs).value("1"), data + "/rec_1.wav");
}
} // namespace
