#include "core/community/contact_notifier.h"
#include "core/community/contact_service.h"
#include "tests/core/community/community_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
ContactThreadSummary summary(const char *json) {
    return ContactThreadSummary::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(ContactRecords, SummaryFieldsFollowTheirRules) {
    auto s = summary(R"({"id": 12.9, "name": "Amina", "message": "from message", "last_sender": "Admin",
                         "last_admin_id": 40, "phone": 501, "is_read": 1, "created_at": "2025-01-05"})");
    EXPECT_EQ(s.id, 12);
    EXPECT_EQ(s.lastBody, "from message");
    EXPECT_FALSE(s.lastFromAdmin); // only the exact "admin"
    EXPECT_EQ(s.lastAdminId, 40);
    EXPECT_EQ(s.phone, QString("501"));
    EXPECT_FALSE(s.isRead); // only the JSON true
    ASSERT_TRUE(s.updatedAt);
    EXPECT_EQ(s.updatedAt->date(), QDate(2025, 1, 5));

    s = summary(R"({"last_body": "", "message": "ignored", "last_sender": "admin", "is_read": true})");
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(s.lastBody, ""); // present wins, even empty
    EXPECT_TRUE(s.lastFromAdmin);
    EXPECT_TRUE(s.isRead);
    EXPECT_FALSE(s.phone);
    EXPECT_FALSE(s.updatedAt);

    for (const char *bad : {R"({"id": "12"})", R"({"last_admin_id": true})"})
        EXPECT_THROW(summary(bad), ContactFormatError) << bad;
}

TEST(ContactRecords, DatesAreLocalWithoutZoneAndUtcWithIt) {
    const auto local = _parseDate(QJsonValue("2025-01-05 14:03:00"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local->time(), QTime(14, 3));
    const auto utc = _parseDate(QJsonValue("2025-01-05T14:03:00Z"));
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->timeSpec(), Qt::UTC);
    EXPECT_EQ(utc->time(), QTime(14, 3));
    EXPECT_TRUE(_parseDate(QJsonValue("2025-01-05 14:03:00.250")));
    for (const QJsonValue &v : {QJsonValue("yesterday"), QJsonValue(), QJsonValue(QJsonValue::Undefined),
                                QJsonValue("2025-13-40")})
        EXPECT_FALSE(_parseDate(v)) << v.toString().toStdString();
}

TEST_F(CommunityTest, ThreadListsKeepObjectsAndFailOnWrongShapes) {
    ContactService service(&api, &prefs);
    signIn(user);
    serve("/api/contact/threads", R"({"items": [1, "x", {"id": 3, "last_body": "hi"}, null]})");
    const auto list = wait(service.fetchThreads());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, 3);

    serve("/api/contact/threads", R"({})");
    EXPECT_TRUE(wait(service.fetchThreads()).isEmpty());
    for (const char *bad : {R"({"items": {"id": 1}})", R"({"items": [{"id": 1}, {"id": "12"}]})"}) {
        serve("/api/contact/threads", bad);
        EXPECT_EQ(statusOf(service.fetchThreads()), -1) << bad;
    }
}

TEST_F(CommunityTest, ThreadReadingDefaultsAndFailures) {
    ContactService service(&api, &prefs);
    signIn(user);
    serve("/api/contact/5/thread", R"({})");
    const ContactThread empty = wait(service.fetchThread(5));
    EXPECT_EQ(empty.id, 0);
    EXPECT_TRUE(empty.messages.isEmpty());

    serve("/api/contact/5/thread",
          R"({"thread": {"id": 5, "locale": "en", "messages": [{"id": 1, "sender": "admin", "body": "a"}, 7,
              {"id": 2, "body": "b", "created_at": "bad"}]}})");
    const ContactThread t = wait(service.fetchThread(5));
    ASSERT_EQ(t.messages.size(), 2);
    EXPECT_TRUE(t.messages[0].fromAdmin);
    EXPECT_FALSE(t.messages[1].fromAdmin);
    EXPECT_FALSE(t.messages[1].createdAt);
    EXPECT_EQ(t.locale, QString("en"));

    for (const char *bad : {R"({"thread": [1]})", R"({"thread": {"messages": {}}})"}) {
        serve("/api/contact/5/thread", bad);
        EXPECT_EQ(statusOf(service.fetchThread(5)), -1) << bad;
    }
}

TEST_F(CommunityTest, SubmitBodyKeepsItsKeyOrderAndLeavesOutEmptyParts) {
    struct Case {
        std::optional<QString> device;
        QString locale;
        QByteArray body;
    };
    const Case cases[] = {
        {std::nullopt, "", R"({"message":"Salam"})"},
        {QString(), "ar", R"({"message":"Salam","locale":"ar"})"},
        {QString("dev-1"), "en", R"({"message":"Salam","locale":"en","device_id":"dev-1"})"},
    };
    ContactService service(&api, &prefs);
    signIn(user);
    for (const Case &c : cases) {
        EXPECT_GT(wait(service.submit(c.device, c.locale, "Salam")), 0);
        EXPECT_EQ(lastBody("/api/contact"), c.body);
    }
    backend.addFault("POST", "/api/contact", Fault{Fault::Body, 200, 0, {}, 1, 0, "{}"});
    EXPECT_EQ(wait(service.submit(std::nullopt, "", "x")), 0);
}

TEST_F(CommunityTest, BackendEnforcesRolesAndOwnership) {
    ContactService service(&api, &prefs);
    const int thread = backend.addSupportMessage(user, 0, "user", "first", "2025-01-05 10:00:00");

    signIn(0);
    EXPECT_EQ(statusOf(service.fetchThreads()), 401);
    EXPECT_EQ(statusOf(service.submit(std::nullopt, "", "x")), 401);
    signIn(user);
    EXPECT_EQ(statusOf(service.adminThreads()), 403);
    EXPECT_EQ(statusOf(service.adminThread(thread)), 403);
    EXPECT_EQ(statusOf(service.adminReply(thread, "x")), 403);
    signIn(other);
    EXPECT_TRUE(wait(service.fetchThreads()).isEmpty());
    EXPECT_EQ(statusOf(service.fetchThread(thread)), 404);
    EXPECT_EQ(statusOf(service.userReply(thread, "x")), 404);

    // An administrator reading and answering marks the thread read; the
    // user then sees the reply as the newest message.
    signIn(admin);
    EXPECT_FALSE(wait(service.adminThreads()).first().isRead);
    EXPECT_EQ(wait(service.adminThread(thread)).messages.size(), 1);
    EXPECT_TRUE(wait(service.adminThreads()).first().isRead);
    wait(service.adminReply(thread, "answer"));
    signIn(user);
    const auto mine = wait(service.fetchThreads());
    ASSERT_EQ(mine.size(), 1);
    EXPECT_TRUE(mine[0].lastFromAdmin);
    EXPECT_EQ(mine[0].lastBody, "answer");
    wait(service.userReply(thread, "thanks"));
    signIn(admin);
    EXPECT_FALSE(wait(service.adminThreads()).first().isRead);
}

TEST_F(CommunityTest, SeenMarksNeverGoDown) {
    struct Case {
        qint64 stored, mark, after;
    };
    for (const Case &c : {Case{0, 0, 0}, Case{0, -3, 0}, Case{9, 5, 9}, Case{9, 12, 12}, Case{0, 4, 4}}) {
        prefs.remove(ContactSeen::threadKey(7));
        if (c.stored)
            prefs.setInt(ContactSeen::threadKey(7), c.stored);
        ContactSeen::markThreadSeen(7, c.mark, &prefs);
        EXPECT_EQ(ContactSeen::threadSeen(7, &prefs), c.after) << c.stored << " " << c.mark;
    }
    EXPECT_EQ(prefs.getInt("contact_seen_admin_7"), 4);
    EXPECT_EQ(ContactSeen::threadSeen(8, &prefs), 0);
}

// The notifier against threads the backend serves.
class ContactNotifierTest : public CommunityTest {
  protected:
    struct Shown {
        int id;
        QString title, body;
    };
    QList<Shown> shown;
    std::unique_ptr<ContactNotifier> notifier;

    void SetUp() override {
        CommunityTest::SetUp();
        signIn(user);
        notifier = std::make_unique<ContactNotifier>(
            [this](int id, const QString &title, const QString &body) -> QCoro::Task<QString> {
                shown.append({id, title, body});
                co_return QString();
            },
            &api, &prefs);
    }
    void check() { QCoro::waitFor(notifier->checkOnOpen()); }
    qint64 lastAdminOf(int threadId) const {
        qint64 top = 0;
        for (const auto &t : backend.supportThreads)
            if (t.id == threadId)
                for (const auto &m : t.messages)
                    if (m.sender == "admin")
                        top = std::max<qint64>(top, m.id);
        return top;
    }
};

TEST_F(ContactNotifierTest, FirstRunIsSilentAndStoresTheMarks) {
    const int a = backend.addSupportMessage(user, 0, "user", "q1");
    const int b = backend.addSupportMessage(user, 0, "user", "q2");
    check(); // no reply from support yet: nothing stored, still a first run
    EXPECT_EQ(ContactSeen::globalSeen(&prefs), 0);
    backend.addSupportMessage(user, a, "admin", "a1");
    backend.addSupportMessage(user, b, "admin", "a2");

    check();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(ContactSeen::threadSeen(a, &prefs), lastAdminOf(a));
    EXPECT_EQ(ContactSeen::threadSeen(b, &prefs), lastAdminOf(b));
    EXPECT_EQ(ContactSeen::globalSeen(&prefs), lastAdminOf(b));
}

TEST_F(ContactNotifierTest, NoAdministratorReplyStoresNothing) {
    backend.addSupportMessage(user, 0, "user", "q1");
    check();
    check();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(prefs.contains(ContactSeen::kGlobalKey));
}

TEST_F(ContactNotifierTest, AnnouncesNewRepliesOnceWithSingleAndPluralTitles) {
    QList<int> threads;
    for (int i = 0; i < 4; ++i) {
        threads << backend.addSupportMessage(user, 0, "user", "q");
        backend.addSupportMessage(user, threads[i], "admin", "old");
    }
    check(); // first run
    backend.addSupportMessage(user, threads[1], "admin", "  Wa alaykum <b>&</b>  ");
    check();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id, 3100);
    EXPECT_EQ(shown[0].title, "ردّ جديد من الدعم");
    EXPECT_EQ(shown[0].body, "Wa alaykum <b>&</b>"); // the presenter escapes it for the server
    check();
    EXPECT_EQ(shown.size(), 1) << "announced twice";

    backend.addSupportMessage(user, threads[3], "admin", "   ");
    backend.addSupportMessage(user, threads[0], "admin", "third");
    backend.addSupportMessage(user, threads[2], "admin", "second");
    // A reply the user has answered since is not new.
    const int answered = backend.addSupportMessage(user, 0, "user", "q");
    backend.addSupportMessage(user, answered, "admin", "r");
    backend.addSupportMessage(user, answered, "user", "thanks");
    check();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, "ردود جديدة من الدعم (3)");
    EXPECT_EQ(shown[1].body, "third"); // the first in the backend's order
    EXPECT_EQ(ContactSeen::threadSeen(threads[0], &prefs), lastAdminOf(threads[0]));
    EXPECT_EQ(ContactSeen::globalSeen(&prefs), lastAdminOf(threads[2]));
    EXPECT_EQ(ContactSeen::threadSeen(answered, &prefs), 0);
    EXPECT_EQ(ContactNotifier::body(ContactThreadSummary{}), "اضغط لعرض الرد");
}

TEST_F(ContactNotifierTest, MarksFromAnotherDeviceCountEveryAdminLastThreadAsNew) {
    const int a = backend.addSupportMessage(user, 0, "user", "q");
    backend.addSupportMessage(user, a, "admin", "r");
    backend.addSupportMessage(user, 0, "user", "q2");
    prefs.setInt(ContactSeen::kGlobalKey, 99); // synced in, no per-thread marks here
    check();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(ContactSeen::globalSeen(&prefs), 99);

    // A failed fetch is caught and stores nothing.
    backend.addFault("GET", "/api/contact/threads", Fault{Fault::Status, 500});
    check();
    EXPECT_EQ(shown.size(), 1);
}
} // namespace
