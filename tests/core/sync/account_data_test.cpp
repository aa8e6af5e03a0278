#include <QCoroTask>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <gtest/gtest.h>

#include "core/api/tls_trust.h"
#include "core/community/dua_journal.h"
#include "core/sync/account_data.h"
#include "core/sync/sync_buckets.h"
#include "tests/core/sync/sync_device.h"
#include "tests/support/file_size_limit.h"

// One device that Alice and then Bob use: what each keeps here follows their
// account, never reaching the other's account or screen.
namespace {
using Device = SyncDevice;

// Whether Bob's first sync after signing in went through or failed.
enum class FirstSync { Succeeds, Fails };

class AccountDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        SyncService::reloadHooks() = {[this]() -> QCoro::Task<> {
            ++reloads;
            co_return;
        }};
    }
    void TearDown() override { SyncService::reloadHooks().clear(); }
    // A fresh server with the two accounts.
    void startBackend() {
        backend = std::make_unique<TestBackend>();
        ASSERT_TRUE(backend->start());
        alice = backend->addUser("Alice", "alice@example.org", "password-1");
        bob = backend->addUser("Bob", "bob@example.org", "password-1");
    }
    static void run(Device &d, bool pushFirst = true) {
        QCoro::waitFor(d.sync->syncNow(pushFirst));
        ASSERT_FALSE(d.sync->lastError().has_value()) << d.sync->lastError()->toStdString();
    }
    // Bob's first sync as the sign-in screen starts it, failing at the pull
    // (a server error) or not.
    void firstSync(Device &d, FirstSync how) {
        if (how == FirstSync::Succeeds)
            return run(d, false);
        backend->addFault("GET", "/api/sync", {Fault::Status, 500});
        QCoro::waitFor(d.sync->syncNow(false));
        EXPECT_TRUE(d.sync->lastError().has_value());
        backend->clearFaults();
    }
    static void switchTo(Device &d, const QString &email) {
        QCoro::waitFor(d.auth->signOut());
        d.signIn(email);
    }
    QList<RecordedRequest> posts() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : backend->requestsTo("/api/sync"))
            if (r.method == "POST")
                out << r;
        return out;
    }

    std::unique_ptr<TestBackend> backend;
    int alice = 0, bob = 0;
    int reloads = 0;
};

// The journal as its screen shows it, its entries joined by "|".
std::string shownJournal(Device &d) {
    DuaJournal journal(d.prefs.get());
    journal.load();
    QStringList out;
    for (int i = 0; i < journal.size(); ++i)
        out << journal.text(i);
    return out.join('|').toStdString();
}

void addToJournal(Device &d, const QString &text) {
    DuaJournal journal(d.prefs.get());
    journal.load();
    ASSERT_TRUE(journal.add(text));
}

// The journal as the server holds it for the user, the same way.
std::string serverJournal(TestBackend &backend, int user) {
    const QString list =
        backend.syncData[user]["dua_journal"].payload.value("dua_journal").toObject().value("v").toString();
    QStringList out;
    for (const QJsonValue &e : QJsonDocument::fromJson(list.toUtf8()).array())
        out << e.toObject().value("text").toString();
    return out.join('|').toStdString();
}

QString canonical(const QJsonObject &payload) {
    return QString::fromUtf8(SyncBuckets::canonicalJson(payload));
}
} // namespace

TEST_F(AccountDataTest, DuaJournalEntriesStayWithTheirAccount) {
    for (const FirstSync how : {FirstSync::Succeeds, FirstSync::Fails}) {
        SCOPED_TRACE(how == FirstSync::Succeeds ? "Bob's first sync went through"
                                                : "Bob's first sync failed");
        startBackend();
        Device d(*backend, "dev-1");
        d.signIn("alice@example.org");
        addToJournal(d, "ALICE PRIVATE DUA");
        run(d);
        ASSERT_EQ(serverJournal(*backend, alice), "ALICE PRIVATE DUA");

        switchTo(d, "bob@example.org");
        EXPECT_EQ(shownJournal(d), "");
        firstSync(d, how);
        addToJournal(d, "BOB DUA");
        run(d);
        EXPECT_EQ(shownJournal(d), "BOB DUA");
        EXPECT_EQ(serverJournal(*backend, bob), "BOB DUA");
        EXPECT_EQ(serverJournal(*backend, alice), "ALICE PRIVATE DUA");

        // Alice finds hers at once, before any sync, and Bob's stays his.
        switchTo(d, "alice@example.org");
        EXPECT_EQ(shownJournal(d), "ALICE PRIVATE DUA");
        run(d, false);
        EXPECT_EQ(shownJournal(d), "ALICE PRIVATE DUA");
        EXPECT_EQ(serverJournal(*backend, alice), "ALICE PRIVATE DUA");
        EXPECT_EQ(serverJournal(*backend, bob), "BOB DUA");
    }
}

namespace {
// What Bob does with a bucket after signing in on Alice's device.
enum class Bob { Writes, LeavesAlone, Empties };

struct Sample {
    const char *bucket;
    const char *key;
    QVariant alice, bob;
    Bob does;
};

// A value of each bucket of the table, marked with its owner where the
// value is text.
const QList<Sample> &samples() {
    static const QList<Sample> s{
        {"settings", "janazah_country", "ALICE COUNTRY", {}, Bob::LeavesAlone},
        {"reading_progress", "reading_last_day", "ALICE 2026-03-01", "BOB 2026-03-02", Bob::Writes},
        {"memorization", "memo_status_json", R"({"1":"ALICE"})", R"({"2":"BOB"})", Bob::Empties},
        {"difficult_ayahs", "difficult_ayahs_v1", R"([{"key":"ALICE"}])", R"([{"key":"BOB"}])", Bob::Writes},
        {"bookmarks", "remote_bookmarks_json", R"([{"name":"ALICE"}])", R"([{"name":"BOB"}])", Bob::Writes},
        {"khatma", "khatma_name", "ALICE KHATMA", "BOB KHATMA", Bob::Writes},
        {"hadith_favorites", "hadith_favorites_json", R"(["ALICE:1"])", R"(["BOB:2"])", Bob::Writes},
        {"prayer_prefs", "prayer_method", "ALICE METHOD", {}, Bob::LeavesAlone},
        {"echo_settings", "echo_studio_settings_v2", "ALICE ECHO", {}, Bob::LeavesAlone},
        {"reminders", "reading_reminder_daily_hour", 5, {}, Bob::LeavesAlone},
        {"tasbeeh", "tasbeeh_dhikr", "ALICE DHIKR", {}, Bob::LeavesAlone},
        {"dua_journal", "dua_journal", R"([{"text":"ALICE"}])", R"([{"text":"BOB"}])", Bob::Writes},
        {"fasting", "fasting_days", QStringList{"ALICE-DAY"}, QStringList{"BOB-DAY"}, Bob::Writes},
        {"ibadah", "ibadah_2026_03_01", QStringList{"ALICE"}, QStringList{"BOB"}, Bob::Writes},
        {"contact_seen", "contact_last_seen_admin_id", 7, {}, Bob::LeavesAlone},
        {"recordings_meta", "saved_recordings_json", R"([{"id":"1","title":"ALICE","createdAt":1}])",
         R"([{"id":"2","title":"BOB","createdAt":2}])", Bob::Writes},
    };
    return s;
}
} // namespace

// Every bucket of the table through a change of user: an account's own
// buckets go aside for Alice and come back to her, and Bob's server gets
// only what Bob made (nothing of a bucket he leaves alone; what he empties
// stays empty here and takes nothing of Alice's along); the device's
// buckets stay as they are.
TEST_F(AccountDataTest, EveryBucketFollowsItsAccount) {
    for (const SyncBucket &b : SyncBuckets::table())
        ASSERT_TRUE(std::any_of(samples().cbegin(), samples().cend(),
                                [&](const Sample &s) { return b.name == QLatin1String(s.bucket); }))
            << "no sample of " << b.name.toStdString();
    for (const FirstSync how : {FirstSync::Succeeds, FirstSync::Fails}) {
        SCOPED_TRACE(how == FirstSync::Succeeds ? "Bob's first sync went through"
                                                : "Bob's first sync failed");
        startBackend();
        // What Bob emptied here he had on his phone.
        backend->syncData[bob]["memorization"] = {
            QJsonObject{{"memo_status_json", QJsonObject{{"_t", "string"}, {"v", R"({"3":"BOB PHONE"})"}}}},
            1, ++backend->clock};
        const QJsonObject bobsPhone = backend->syncData[bob]["memorization"].payload;
        Device d(*backend, "dev-1");
        d.signIn("alice@example.org");
        for (const Sample &s : samples())
            ASSERT_TRUE(d.prefs->setValue(s.key, s.alice)) << s.key;
        run(d);
        QHash<QString, QJsonObject> alices;
        for (const SyncBucket &b : SyncBuckets::table()) {
            alices.insert(b.name, SyncBuckets::collect(*d.prefs, b));
            ASSERT_EQ(backend->syncData[alice][b.name].payload, alices[b.name]) << b.name.toStdString();
        }
        const auto alicesServer = backend->syncData[alice];

        switchTo(d, "bob@example.org");
        for (const SyncBucket &b : SyncBuckets::table())
            EXPECT_EQ(SyncBuckets::collect(*d.prefs, b), b.followsAccount() ? QJsonObject() : alices[b.name])
                << b.name.toStdString();
        firstSync(d, how);
        for (const Sample &s : samples())
            if (s.does == Bob::Writes)
                ASSERT_TRUE(d.prefs->setValue(s.key, s.bob)) << s.key;
        run(d);
        EXPECT_EQ(d.prefs->getString("memo_status_json"), R"({"3":"BOB PHONE"})");
        d.prefs->remove("memo_status_json");
        run(d);

        for (const Sample &s : samples()) {
            SCOPED_TRACE(s.bucket);
            const SyncBucket &b = *SyncBuckets::find(s.bucket);
            const bool held = backend->syncData[bob].contains(s.bucket);
            const QJsonObject server = backend->syncData[bob][s.bucket].payload;
            switch (s.does) {
            case Bob::Writes:
                EXPECT_EQ(server, SyncBuckets::collect(*d.prefs, b));
                EXPECT_TRUE(canonical(server).contains("BOB"));
                break;
            case Bob::LeavesAlone:
                EXPECT_FALSE(held);
                break;
            case Bob::Empties:
                EXPECT_TRUE(SyncBuckets::collect(*d.prefs, b).isEmpty());
                EXPECT_EQ(server, bobsPhone);
                break;
            }
            EXPECT_FALSE(canonical(server).contains("ALICE"));
        }

        // Alice's come back as she left them, before her sync and after it;
        // nothing of Bob's stays in sight, and her server is as she left it.
        switchTo(d, "alice@example.org");
        for (const SyncBucket &b : SyncBuckets::table())
            EXPECT_EQ(SyncBuckets::collect(*d.prefs, b), alices[b.name]) << b.name.toStdString();
        const qsizetype sent = posts().size();
        run(d, false);
        for (const SyncBucket &b : SyncBuckets::table())
            EXPECT_EQ(SyncBuckets::collect(*d.prefs, b), alices[b.name]) << b.name.toStdString();
        EXPECT_EQ(posts().size(), sent);
        for (auto it = alicesServer.cbegin(); it != alicesServer.cend(); ++it) {
            EXPECT_EQ(backend->syncData[alice][it.key()].payload, it->payload) << it.key().toStdString();
            EXPECT_EQ(backend->syncData[alice][it.key()].version, it->version) << it.key().toStdString();
        }
    }
}

// A device only one account uses: what was made before signing in goes to
// that account; signing out and in again moves nothing and sends nothing
// again, and the stores are not asked to reload for it.
TEST_F(AccountDataTest, ADeviceOfOneAccountMovesAndResendsNothing) {
    startBackend();
    Device d(*backend, "dev-1");
    for (const Sample &s : samples())
        ASSERT_TRUE(d.prefs->setValue(s.key, s.alice)) << s.key;
    const auto values = [&] {
        QVariantMap out;
        for (const Sample &s : samples())
            out.insert(s.key, d.prefs->value(s.key));
        return out;
    };
    const QVariantMap before = values();
    d.signIn("alice@example.org");
    EXPECT_EQ(values(), before);
    EXPECT_EQ(reloads, 0);
    run(d, false);
    for (const SyncBucket &b : SyncBuckets::table())
        EXPECT_EQ(backend->syncData[alice][b.name].payload, SyncBuckets::collect(*d.prefs, b))
            << b.name.toStdString();

    switchTo(d, "alice@example.org");
    EXPECT_EQ(values(), before);
    const qsizetype sent = posts().size();
    reloads = 0;
    run(d, false);
    EXPECT_EQ(posts().size(), sent);
    EXPECT_EQ(reloads, 1); // after the pull, as always
    EXPECT_EQ(values(), before);
    for (const QString &key : d.prefs->keys())
        EXPECT_FALSE(key.startsWith(AccountData::kKeptPrefix)) << key.toStdString();
}

// When the data here cannot be set aside (a full disk), the keys still
// hold Alice's: a sync for Bob sends and pulls nothing until they can.
TEST_F(AccountDataTest, DataThatCannotBeSetAsideIsNotSynced) {
    startBackend();
    Device d(*backend, "dev-1");
    d.signIn("alice@example.org");
    addToJournal(d, "ALICE PRIVATE DUA");
    run(d);
    QCoro::waitFor(d.auth->signOut());
    {
        const FileSizeLimit full(QFileInfo(d.prefs->filePath() + "-wal").size());
        ASSERT_TRUE(full.active());
        d.signIn("bob@example.org");
        const qsizetype requests = backend->requestsTo("/api/sync").size();
        QCoro::waitFor(d.sync->syncNow(false));
        QCoro::waitFor(d.sync->pushNow());
        EXPECT_TRUE(d.sync->lastError().has_value());
        EXPECT_EQ(backend->requestsTo("/api/sync").size(), requests);
    }
    run(d, false);
    EXPECT_EQ(shownJournal(d), "");
    addToJournal(d, "BOB DUA");
    run(d);
    EXPECT_EQ(serverJournal(*backend, bob), "BOB DUA");
    switchTo(d, "alice@example.org");
    EXPECT_EQ(shownJournal(d), "ALICE PRIVATE DUA");
}
