#include "core/community/dua_service.h"
#include "tests/core/community/community_fixture.h"

#include <QJsonObject>
#include <stdexcept>

namespace {
Dua dua(const char *json) {
    return Dua::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(DuaRecord, FieldsFollowTheirRules) {
    struct Case {
        const char *json;
        qint64 id, ameen;
        bool featured;
    };
    const Case cases[] = {
        {R"({"id": 7.9, "ameen_count": 3.2, "is_featured": 1})", 7, 3, true},
        {R"({"is_featured": true})", 0, 0, true},
        {R"({"id": 2, "is_featured": "1"})", 2, 0, false},
        {R"({"id": 2, "is_featured": 0, "ameen_count": null})", 2, 0, false},
    };
    for (const Case &c : cases) {
        const Dua d = dua(c.json);
        EXPECT_EQ(d.id, c.id) << c.json;
        EXPECT_EQ(d.ameenCount, c.ameen) << c.json;
        EXPECT_EQ(d.isFeatured, c.featured) << c.json;
        EXPECT_FALSE(d.status) << c.json; // a missing status is none
    }
    EXPECT_EQ(dua(R"({"body": 12})").body, "12");
    for (const char *bad : {R"({"author_name": 5})", R"({"id": "3"})", R"({"status": true})",
                            R"({"created_at": 1})"})
        EXPECT_THROW(dua(bad), ApiException) << bad;
}

TEST(DuaRecord, SubmitTrimsAndCutsWithoutSplittingACharacter) {
    EXPECT_THROW(DuaService::submitBody("   ", std::nullopt), std::invalid_argument);
    const QString exact(1000, QChar('a'));
    EXPECT_EQ(DuaService::submitBody("  " + exact + "  ", std::nullopt).value("body").toString(), exact);
    EXPECT_EQ(DuaService::submitBody(exact + "b", std::nullopt).value("body").toString(), exact);
    // A surrogate pair across the limit is dropped whole.
    const QString pair = QString::fromUtf8("\xF0\x9F\xA4\xB2"); // two UTF-16 units
    const QString text = QString(999, QChar('a')) + pair;
    EXPECT_EQ(DuaService::submitBody(text, std::nullopt).value("body").toString(), QString(999, QChar('a')));

    EXPECT_EQ(DuaService::submitBody("x", QString("  Reader  ")).value("author_name"), "Reader");
    EXPECT_FALSE(DuaService::submitBody("x", QString("   ")).contains("author_name"));
    EXPECT_FALSE(DuaService::submitBody("x", std::nullopt).contains("author_name"));
}

TEST_F(CommunityTest, WallListsAndSingleItems) {
    DuaService service(&api);
    serve("/api/duas", R"({"items": [{"id": 1}, "x", null, {"id": 2}]})");
    const auto list = wait(service.fetchApproved());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[1].id, 2);
    serve("/api/duas", R"({"items": null})");
    EXPECT_TRUE(wait(service.fetchApproved()).isEmpty());
    serve("/api/duas", R"({"items": [{"id": 1}, {"author_name": 3}]})");
    EXPECT_EQ(statusOf(service.fetchApproved()), -2); // bad response, whole list

    for (const char *reply : {R"({})", R"({"item": null})", R"({"item": [1]})"}) {
        serve("/api/duas/featured", reply);
        EXPECT_FALSE(wait(service.fetchFeatured())) << reply;
    }
    // A change answered with the bare record or with "item".
    backend.addFault("POST", "/api/duas/5/ameen", Fault{Fault::Body, 200, 0, {}, 1, 0, R"({"id": 5, "ameen_count": 3})"});
    EXPECT_EQ(wait(service.ameen(5)).ameenCount, 3);
    backend.addFault("POST", "/api/duas/5/ameen",
                     Fault{Fault::Body, 200, 0, {}, 1, 0, R"({"id": 1, "item": {"id": 5, "ameen_count": 4}})"});
    EXPECT_EQ(wait(service.ameen(5)).ameenCount, 4);
}

TEST_F(CommunityTest, ModerationRequestsAndLifecycle) {
    DuaService service(&api);
    signIn(user);
    wait(service.submit("  Ya Rabb  ", QString(" Amina ")));
    EXPECT_EQ(lastBody("/api/duas"), R"({"body":"Ya Rabb","author_name":"Amina"})");
    EXPECT_TRUE(wait(service.fetchApproved()).isEmpty()); // waits for review
    const qint64 id = backend.duas.last().id;

    signIn(admin);
    const auto pending = wait(service.fetchForModeration("pending"));
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(backend.requests().last().rawPath.section('?', 1), "status=pending");

    const Dua featured = wait(service.moderate(id, "approved", true));
    EXPECT_EQ(lastBody(QString("/api/admin/duas/%1").arg(id)), R"({"status":"approved","is_featured":true})");
    EXPECT_TRUE(featured.isFeatured);
    EXPECT_EQ(wait(service.fetchFeatured())->id, id);
    EXPECT_EQ(wait(service.fetchApproved()).size(), 1);
    EXPECT_EQ(wait(service.ameen(id)).ameenCount, 1);

    wait(service.moderate(id, "rejected"));
    EXPECT_EQ(lastBody(QString("/api/admin/duas/%1").arg(id)), R"({"status":"rejected"})");
    EXPECT_FALSE(wait(service.fetchFeatured()));
    EXPECT_EQ(wait(service.fetchForModeration("rejected")).size(), 1);
    EXPECT_EQ(statusOf(service.ameen(id)), 404);

    wait(service.deleteDua(id));
    EXPECT_TRUE(wait(service.fetchForModeration("rejected")).isEmpty());
    EXPECT_EQ(statusOf(service.deleteDua(id)), 404);
}

TEST_F(CommunityTest, WallRolesAreCheckedByTheBackend) {
    DuaService service(&api);
    backend.duas.append({1, "approved one", "", 0, "approved"});
    signIn(0);
    EXPECT_EQ(wait(service.fetchApproved()).size(), 1);
    EXPECT_EQ(wait(service.ameen(1)).ameenCount, 1); // no sign-in needed
    EXPECT_EQ(statusOf(service.submit("x")), 401);
    EXPECT_EQ(statusOf(service.fetchForModeration("pending")), 401);
    for (int who : {user, backend.addUser("Imam", "imam@example.org", "pw", "emam"),
                    backend.addUser("Mini", "mini@example.org", "pw", "mini_admin")}) {
        signIn(who);
        EXPECT_EQ(statusOf(service.fetchForModeration("pending")), 403);
        EXPECT_EQ(statusOf(service.moderate(1, "rejected")), 403);
        EXPECT_EQ(statusOf(service.deleteDua(1)), 403);
    }
    EXPECT_EQ(backend.duas.first().status, "approved");
}
} // namespace
