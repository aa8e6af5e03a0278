#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/device/device_identity.h"
#include "core/groups/circle_service.h"
#include "core/groups/group_khatma_service.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Two users, each with a client of their own, on the loopback backend.
class GroupServicesTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    DeviceIdentity device{&prefs};
    TestBackend backend;
    ApiClient amina, omar, anonymous;
    int aminaId = 0, omarId = 0;

    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        prefs.setString("api_base_url", backend.baseUrl());
        device.load();
        aminaId = backend.addUser("Amina", "amina@example.org", "pw");
        omarId = backend.addUser("Omar", "omar@example.org", "pw");
        amina.setToken(backend.issueToken(aminaId));
        omar.setToken(backend.issueToken(omarId));
        for (ApiClient *c : {&amina, &omar, &anonymous})
            c->setTimeouts(5000ms, 10ms);
    }
    void installRoutes() {
        backend.installGroupKhatmaRoutes();
        backend.installCircleRoutes();
    }
    QByteArray lastBody(const QString &path) const { return backend.requestsTo(path).last().body; }
    // The status of the failure the request ends with, none when it succeeds.
    template <class T> std::optional<int> statusOf(QCoro::Task<T> task) {
        return QCoro::waitFor([](QCoro::Task<T> t) -> QCoro::Task<std::optional<int>> {
            try {
                co_await std::move(t);
            } catch (const ApiException &e) {
                co_return e.statusCode.value_or(-1);
            }
            co_return std::nullopt;
        }(std::move(task)));
    }
    // True when the request fails on its reply's shape.
    template <class T> bool refused(QCoro::Task<T> task) { return statusOf(std::move(task)) == -1; }
};

TEST_F(GroupServicesTest, CollectiveKhatmaIsSharedOutClaimedAndFinished) {
    installRoutes();
    GroupKhatmaService mine(&amina, &prefs, &device), theirs(&omar, &prefs, &device);
    const int id = QCoro::waitFor(mine.create("  The late Ahmad  "));
    ASSERT_GT(id, 0);
    EXPECT_EQ(lastBody("/api/group-khatma"),
              QStringLiteral(R"({"device_id":"%1","dedicatee":"The late Ahmad"})")
                  .arg(*device.deviceId())
                  .toUtf8());

    QCoro::waitFor(mine.claim(id, 3, true));
    EXPECT_EQ(
        lastBody(QString("/api/group-khatma/%1/claim").arg(id)),
        QStringLiteral(R"({"device_id":"%1","juz":3,"share_name":true})").arg(*device.deviceId()).toUtf8());
    // The same juz a second time, by anyone, is refused.
    EXPECT_EQ(statusOf(theirs.claim(id, 3, false)), 409);
    EXPECT_EQ(statusOf(mine.claim(id, 3, false)), 409);
    // Only the holder finishes a juz.
    EXPECT_EQ(statusOf(theirs.markDone(id, 3)), 403);

    GroupKhatmaDetail d = QCoro::waitFor(mine.detail(id));
    EXPECT_EQ(d.dedicatee, "The late Ahmad");
    ASSERT_EQ(d.parts.size(), 30);
    EXPECT_TRUE(d.parts[2].claimed && d.parts[2].mine && !d.parts[2].done);
    EXPECT_FALSE(QCoro::waitFor(theirs.detail(id)).parts[2].mine);
    EXPECT_TRUE(backend.requestsTo(QString("/api/group-khatma/%1").arg(id))
                    .last()
                    .rawPath.contains("device_id=" + *device.deviceId()));

    EXPECT_FALSE(QCoro::waitFor(mine.markDone(id, 3)));
    // The rest of the juz read by the other user: the last one completes it.
    for (int juz = 1; juz <= 30; ++juz) {
        if (juz == 3)
            continue;
        QCoro::waitFor(theirs.claim(id, juz, false));
        EXPECT_EQ(QCoro::waitFor(theirs.markDone(id, juz)), juz == 30) << juz;
    }
    d = QCoro::waitFor(mine.detail(id));
    EXPECT_TRUE(d.completed);
    const QList<GroupKhatma> list = QCoro::waitFor(GroupKhatmaService(&anonymous, &prefs, &device).list());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].done, 30);
    EXPECT_EQ(list[0].claimed, 30);
    EXPECT_TRUE(list[0].completed);
}

TEST_F(GroupServicesTest, SignedOutUsersReadButCannotChange) {
    installRoutes();
    const int id = backend.addGroupKhatma("The late Maryam");
    GroupKhatmaService khatmas(&anonymous, &prefs, &device);
    CircleService circles(&anonymous, &prefs, &device);
    EXPECT_EQ(QCoro::waitFor(khatmas.list()).size(), 1);
    EXPECT_EQ(QCoro::waitFor(khatmas.detail(id)).parts.size(), 30);
    EXPECT_EQ(statusOf(khatmas.create("x")), 401);
    EXPECT_EQ(statusOf(khatmas.claim(id, 1, false)), 401);
    EXPECT_EQ(statusOf(khatmas.markDone(id, 1)), 401);
    EXPECT_EQ(statusOf(circles.mine()), 401);
    EXPECT_EQ(statusOf(circles.join("NUR1")), 401);
}

TEST_F(GroupServicesTest, RecordsReadTheirDefaultsAndRefuseWrongTypes) {
    // Replies written by hand.
    QJsonObject listReply, detailReply;
    backend.route("GET", "/api/group-khatma", Access::Public,
                  [&](const BackendRequest &) { return BackendReply::json(listReply); });
    backend.route("GET", "/api/group-khatma/:id", Access::Public,
                  [&](const BackendRequest &) { return BackendReply::json(detailReply); });
    GroupKhatmaService service(&anonymous, &prefs, &device);

    listReply = {
        {"items", QJsonArray{QJsonObject{{"id", 4}, {"dedicatee", " A "}, {"done", 2}, {"completed", "yes"}},
                             7, QJsonObject{{"total", 0}}}}};
    const QList<GroupKhatma> list = QCoro::waitFor(service.list());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].dedicatee, " A "); // not trimmed
    EXPECT_EQ(list[0].total, 30);
    EXPECT_FALSE(list[0].completed); // a flag is only the boolean true
    EXPECT_EQ(list[1].total, 0);
    EXPECT_EQ(list[1].id, 0);

    detailReply = {{"id", 1},
                   {"parts", QJsonArray{QJsonObject{{"juz", 1}, {"claimed", true}, {"name", "Omar"}}, "x"}}};
    EXPECT_EQ(QCoro::waitFor(service.detail(1)).parts.size(), 1);
    const QJsonObject wrong[] = {
        {{"id", "1"}},
        {{"parts", "none"}},
        {{"parts", QJsonArray{QJsonObject{{"juz", "2"}}}}},
        {{"parts", QJsonArray{QJsonObject{{"juz", 2}, {"name", 5}}}}},
    };
    for (const QJsonObject &reply : wrong) {
        detailReply = reply;
        EXPECT_TRUE(refused(service.detail(1))) << QJsonDocument(reply).toJson().constData();
    }
    listReply = {{"items", QJsonArray{QJsonObject{{"done", "2"}}}}};
    EXPECT_TRUE(refused(service.list()));
}

TEST_F(GroupServicesTest, CirclesAreCreatedJoinedAndRankedForMembersOnly) {
    installRoutes();
    CircleService mine(&amina, &prefs, &device), theirs(&omar, &prefs, &device);
    const CreatedCircle created = QCoro::waitFor(mine.create("  Fajr friends "));
    EXPECT_GT(created.id, 0);
    EXPECT_FALSE(created.code.isEmpty());
    EXPECT_EQ(lastBody("/api/circles"),
              QStringLiteral(R"({"device_id":"%1","name":"Fajr friends","member_name":""})")
                  .arg(*device.deviceId())
                  .toUtf8());

    // Not yet a member: no board, no progress.
    EXPECT_EQ(statusOf(theirs.leaderboard(created.id)), 403);
    EXPECT_EQ(statusOf(theirs.updateProgress(created.id, 5)), 403);
    EXPECT_EQ(statusOf(theirs.join("WRONG")), 404);
    EXPECT_EQ(QCoro::waitFor(theirs.join("  " + created.code + " ")), created.id);
    EXPECT_EQ(lastBody("/api/circles/join"),
              QStringLiteral(R"({"device_id":"%1","code":"%2","member_name":""})")
                  .arg(*device.deviceId(), created.code)
                  .toUtf8());
    QCoro::waitFor(theirs.updateProgress(created.id, 40));
    EXPECT_EQ(lastBody(QString("/api/circles/%1/progress").arg(created.id)),
              QStringLiteral(R"({"device_id":"%1","pages":40})").arg(*device.deviceId()).toUtf8());
    QCoro::waitFor(mine.updateProgress(created.id, 12));

    const QList<Circle> list = QCoro::waitFor(mine.mine());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, "Fajr friends");
    EXPECT_EQ(list[0].code, created.code);
    EXPECT_EQ(list[0].members, 2);
    EXPECT_TRUE(
        backend.requestsTo("/api/circles").last().rawPath.contains("device_id=" + *device.deviceId()));

    const CircleBoard board = QCoro::waitFor(mine.leaderboard(created.id));
    ASSERT_EQ(board.members.size(), 2);
    EXPECT_EQ(board.members[0].name, QString("Omar"));
    EXPECT_EQ(board.members[0].pages, 40);
    EXPECT_FALSE(board.members[0].mine);
    EXPECT_TRUE(board.members[1].mine);
    EXPECT_EQ(statusOf(mine.updateProgress(created.id, 605)), 422);
}

TEST_F(GroupServicesTest, CircleRecordsReadBlankNamesAsNone) {
    QJsonObject board{
        {"id", 1},
        {"members", QJsonArray{QJsonObject{{"name", "  "}, {"pages", 3}}, QJsonObject{{"mine", true}}, 4}}};
    backend.route("GET", "/api/circles/:id", Access::Public,
                  [&](const BackendRequest &) { return BackendReply::json(board); });
    CircleService service(&anonymous, &prefs, &device);
    const CircleBoard read = QCoro::waitFor(service.leaderboard(1));
    ASSERT_EQ(read.members.size(), 2);
    EXPECT_EQ(read.members[0].name, std::nullopt);
    EXPECT_EQ(read.members[1].name, std::nullopt);
    EXPECT_EQ(read.members[1].pages, 0);
    EXPECT_TRUE(read.members[1].mine);
    board = {{"id", "1"}, {"members", QJsonArray{}}};
    EXPECT_TRUE(refused(service.leaderboard(1)));
}
} // namespace
