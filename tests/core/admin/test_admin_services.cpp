#include "core/admin/admin_service.h"
#include "core/admin/mini_admin_service.h"
#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "tests/support/backend/test_backend.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
QJsonObject obj(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// A task's result dropped. Built outside the calling coroutines: temporaries
// inside a co_await expression are not safe with this compiler.
template <class T> QCoro::Task<> drop(QCoro::Task<T> task) {
    co_await std::move(task);
}

template <class F> bool throwsApi(F f) {
    try {
        f();
    } catch (const ApiException &e) {
        return e.kind == ApiErrorKind::badResponse;
    }
    return false;
}

TEST(AdminRecords, NumberFlagsAndTextsFollowTheirRules) {
    struct Case {
        const char *json;
        qint64 id, occurrences;
        bool resolved;
    };
    const Case crashes[] = {
        {R"({})", 0, 1, false},
        {R"({"id": 4.8, "occurrences": 3.9, "is_resolved": 1})", 4, 3, true},
        {R"({"id": null, "occurrences": null, "is_resolved": null})", 0, 1, false},
        {R"({"is_resolved": 0})", 0, 1, false},
        {R"({"is_resolved": 2})", 0, 1, false},
        {R"({"is_resolved": 1.0, "created_at": [1]})", 0, 1, true},
    };
    for (const Case &c : crashes) {
        const AdminCrash crash = AdminCrash::fromJson(obj(c.json));
        EXPECT_EQ(crash.id, c.id) << c.json;
        EXPECT_EQ(crash.occurrences, c.occurrences) << c.json;
        EXPECT_EQ(crash.resolved, c.resolved) << c.json;
    }
    // A number field holding anything but a number fails, even JSON true.
    for (const char *bad : {R"({"is_resolved": true})", R"({"id": "3"})", R"({"occurrences": [1]})"})
        EXPECT_TRUE(throwsApi([&] { AdminCrash::fromJson(obj(bad)); })) << bad;

    const AdminCrash texts =
        AdminCrash::fromJson(obj(R"({"message": " x ", "location": "", "platform": 5, "stack": "s"})"));
    EXPECT_EQ(texts.message, " x "); // not trimmed
    EXPECT_EQ(texts.location, "");   // empty stays empty
    EXPECT_EQ(texts.platform, "5");  // the text form of another type
    EXPECT_FALSE(texts.sampleStack); // only "sample_stack" counts
    EXPECT_FALSE(texts.errorKind);

    // Flags read only JSON true.
    struct Flag {
        const char *json;
        bool handled;
    };
    for (const Flag &f : {Flag{R"({"is_handled": true})", true}, Flag{R"({"is_handled": 1})", false},
                          Flag{R"({"is_handled": "true"})", false}, Flag{R"({})", false}}) {
        EXPECT_EQ(AdminReport::fromJson(obj(f.json)).handled, f.handled) << f.json;
        const QByteArray mini = QByteArray(f.json).replace("is_handled", "trusted");
        EXPECT_EQ(AdminMini::fromJson(obj(mini)).trusted, f.handled) << mini.constData();
        EXPECT_EQ(MiniEmam::fromJson(obj(mini)).trusted, f.handled) << mini.constData();
    }
    const AdminReport report = AdminReport::fromJson(obj(R"({"content_id": 42, "reason": null})"));
    EXPECT_EQ(report.contentType, "");
    EXPECT_EQ(report.contentId, 42);
    EXPECT_FALSE(report.reason);

    // Status defaults and the blocked rule.
    EXPECT_EQ(AdminMini::fromJson(obj("{}")).status, "active");
    EXPECT_FALSE(AdminMini::fromJson(obj(R"({"status": null})")).blocked());
    EXPECT_TRUE(AdminMini::fromJson(obj(R"({"status": "blocked"})")).blocked());
    EXPECT_FALSE(MiniEmam::fromJson(obj("{}")).blocked());
    EXPECT_TRUE(MiniEmam::fromJson(obj(R"({"status": "blocked"})")).blocked());
    EXPECT_EQ(MiniJanazah::fromJson(obj("{}")).status, "pending");
    EXPECT_EQ(MiniJanazah::fromJson(obj(R"({"deceased_name": null})")).deceasedName, "");
    EXPECT_TRUE(throwsApi([] { MiniJanazah::fromJson(obj(R"({"id": false})")); }));
    EXPECT_TRUE(throwsApi([] { AdminMini::fromJson(obj(R"({"pending_janazahs": "2"})")); }));
}

TEST(AdminRecords, StatsMapsReadMissingKeysAsZero) {
    const AdminStats s =
        AdminStats::fromJson(obj(R"({"users": {"total": 12.9, "blocked": null}, "totals": [3]})"));
    EXPECT_EQ(AdminStats::count(s.users, "total"), 12);
    EXPECT_EQ(AdminStats::count(s.users, "blocked"), 0);
    EXPECT_TRUE(s.users.contains("blocked"));
    EXPECT_TRUE(s.pending.isEmpty());
    EXPECT_EQ(AdminStats::count(s.pending, "duas"), 0);
    EXPECT_TRUE(s.totals.isEmpty()); // not an object: empty
    EXPECT_TRUE(throwsApi([] { AdminStats::fromJson(obj(R"({"pending": {"duas": "3"}})")); }));
    EXPECT_TRUE(throwsApi([] { AdminStats::fromJson(obj(R"({"pending": {"duas": true}})")); }));
}

TEST(AdminBodies, KeysInOrderAndOnlyWhatWasGiven) {
    AdminService::NewMini mini{"Salim", "0501", " pw ", "Egypt", "", false};
    EXPECT_EQ(AdminService::createMiniAdminBody(mini),
              R"({"name":"Salim","phone":"0501","password":" pw ","country":"Egypt","trusted":false})");
    mini.city = "Cairo";
    mini.trusted = true;
    EXPECT_EQ(
        AdminService::createMiniAdminBody(mini),
        R"({"name":"Salim","phone":"0501","password":" pw ","country":"Egypt","city":"Cairo","trusted":true})");
    EXPECT_EQ(AdminService::userFlagsBody(true, std::nullopt), R"({"trusted":true})");
    EXPECT_EQ(AdminService::userFlagsBody(std::nullopt, QString("blocked")), R"({"status":"blocked"})");
    EXPECT_EQ(AdminService::userFlagsBody(std::nullopt, std::nullopt), "{}");

    MiniAdminService::EmamInput emam{"Yusuf", "0502", "secret", "", "", "", "", false};
    EXPECT_EQ(MiniAdminService::createEmamBody(emam),
              R"({"name":"Yusuf","phone":"0502","password":"secret","trusted":false})");
    emam.masjid = "Al-Noor";
    emam.address = "https://maps.example/1";
    EXPECT_EQ(
        MiniAdminService::createEmamBody(emam),
        R"({"name":"Yusuf","phone":"0502","password":"secret","masjid":"Al-Noor","address":"https://maps.example/1","trusted":false})");
    // An edit without a typed password sends none; emptied place fields are sent empty.
    emam.password.clear();
    emam.masjid.clear();
    emam.trusted = true;
    EXPECT_EQ(
        QString::fromStdString(MiniAdminService::editFields(emam).dump()),
        R"({"name":"Yusuf","phone":"0502","city":"","area":"","masjid":"","address":"https://maps.example/1","trusted":true})");
    emam.password = " new ";
    EXPECT_EQ(MiniAdminService::editFields(emam).at("password"), " new ");
}

// The loopback backend with the administration routes: an administrator,
// two mini-administrators in different countries, a user and an imam.
class AdminBackendTest : public ::testing::Test {
  protected:
    TestBackend backend;
    ApiClient api;
    AdminService admin{api};
    MiniAdminService mini{api};
    int adminId = 0, userId = 0, emamId = 0, miniEg = 0, miniSa = 0;

    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.installAdminRoutes();
        backend.installMiniRoutes();
        backend.installContentRoutes();
        adminId = backend.addUser("Admin", "admin@example.org", "pw", "admin");
        userId = backend.addUser("Amina", "amina@example.org", "pw", "user");
        emamId = backend.addUser("Imam", "imam@example.org", "pw", "emam");
        miniEg = backend.addUser("Hany", "hany@example.org", "pw", "mini_admin", "0100");
        miniSa = backend.addUser("Fahd", "fahd@example.org", "pw", "mini_admin", "0555");
        backend.user(miniEg)->country = "مصر";
        backend.user(miniSa)->country = "السعودية";
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(10000ms, 10ms);
    }
    void as(int id) { api.setToken(id ? backend.issueToken(id) : QString()); }
    template <class T> static T wait(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
    static void wait(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
    // The status of the ApiException a task ends with (0: none, -1: another
    // error, -2: without status). waitFor does not return a thrown task.
    template <class T> static QCoro::Task<int> capture(QCoro::Task<T> task) {
        try {
            co_await std::move(task);
            co_return 0;
        } catch (const ApiException &e) {
            co_return e.statusCode.value_or(-2);
        } catch (...) {
            co_return -1;
        }
    }
    template <class T> static int statusOf(QCoro::Task<T> task) {
        return QCoro::waitFor(capture(std::move(task)));
    }
    void serve(const QString &path, const QByteArray &body) {
        backend.addFault("GET", path, Fault{Fault::Body, 200, 0, {}, 1, 0, body});
    }
    static TestBackend::JanazahNotice notice(int id, const char *status, const char *country) {
        TestBackend::JanazahNotice n;
        n.id = id;
        n.deceasedName = QString("Name %1").arg(id);
        n.status = status;
        n.country = QString::fromUtf8(country);
        return n;
    }
    QString lastRawPath() const {
        return backend.requests().last().rawPath.mid(TestBackend::basePath().size());
    }
    QByteArray lastBody() const { return backend.requests().last().body; }
};

TEST_F(AdminBackendTest, ListsDecodeWholeOrFail) {
    as(adminId);
    serve("/api/admin/crashes", R"({"crashes": [{"id": 1}, 7, null, {"id": 2, "occurrences": 5}]})");
    const auto list = wait(admin.crashes());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].occurrences, 5);
    serve("/api/admin/crashes", R"({})");
    EXPECT_TRUE(wait(admin.crashes()).isEmpty());
    struct Bad {
        const char *path, *reply;
    };
    for (const Bad &b : {Bad{"/api/admin/crashes", R"({"crashes": {"id": 1}})"},
                         Bad{"/api/admin/crashes", R"({"crashes": [{"id": 1}, {"is_resolved": true}]})"},
                         Bad{"/api/admin/reports", R"({"items": [{"content_id": "4"}]})"},
                         Bad{"/api/admin/mini-admins", R"({"items": "none"})"}}) {
        serve(b.path, b.reply);
        const int status = QString(b.path).endsWith("crashes")   ? statusOf(admin.crashes())
                           : QString(b.path).endsWith("reports") ? statusOf(admin.reports())
                                                                 : statusOf(admin.miniAdmins());
        EXPECT_EQ(status, -2) << b.reply; // bad response, nothing half-read
    }
    // A created or edited imam answered without "item" is the empty record;
    // an "item" that is not an object fails.
    as(miniEg);
    backend.addFault("POST", "/api/mini/emams", Fault{Fault::Body, 200, 0, {}, 1, 0, "{}"});
    const MiniEmam empty = wait(mini.createEmam({"A", "1", "p", "", "", "", "", false}));
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.status, "active");
    backend.addFault("PUT", "/api/mini/emams/9", Fault{Fault::Body, 200, 0, {}, 1, 0, R"({"item": [1]})"});
    EXPECT_EQ(statusOf(mini.updateEmam(9, JsonText::Ordered::object())), -2);
}

TEST_F(AdminBackendTest, RequestsUseTheirPathsAndBodies) {
    as(adminId);
    struct Case {
        std::function<QCoro::Task<>(AdminService &, MiniAdminService &)> call;
        const char *path, *body;
    };
    const Case cases[] = {
        {[&](AdminService &a, MiniAdminService &) { return drop(a.crashes()); }, "/api/admin/crashes", ""},
        {[&](AdminService &a, MiniAdminService &) { return drop(a.crashes(false)); },
         "/api/admin/crashes?resolved=0", ""},
        {[&](AdminService &a, MiniAdminService &) { return drop(a.reports(true)); },
         "/api/admin/reports?handled=1", ""},
        {[](AdminService &a, MiniAdminService &) { return a.setCrashResolved(7, true); },
         "/api/admin/crashes/7", R"({"resolved":true})"},
        {[](AdminService &a, MiniAdminService &) { return a.setReportHandled(3, false); },
         "/api/admin/reports/3", R"({"is_handled":false})"},
        {[](AdminService &a, MiniAdminService &) { return a.setUserFlags(5, true, std::nullopt); },
         "/api/admin/users/5", R"({"trusted":true})"},
        {[&](AdminService &, MiniAdminService &m) { return drop(m.janazahs("all")); },
         "/api/mini/janazah?status=all", ""},
        {[](AdminService &, MiniAdminService &m) { return m.approveJanazah(11); },
         "/api/mini/janazah/11/approve", "{}"},
        {[](AdminService &, MiniAdminService &m) { return m.rejectJanazah(12); },
         "/api/mini/janazah/12/reject", "{}"},
        {[](AdminService &, MiniAdminService &m) { return m.blockEmam(13); }, "/api/mini/emams/13", ""},
    };
    for (const Case &c : cases) {
        statusOf(c.call(admin, mini)); // the answer does not matter here
        EXPECT_EQ(lastRawPath(), c.path);
        EXPECT_EQ(lastBody(), c.body) << c.path;
    }
}

TEST_F(AdminBackendTest, EveryAdminPathRefusesEveryoneButAdministrators) {
    const std::function<QCoro::Task<>()> calls[] = {
        [this] { return drop(admin.stats()); },
        [this] { return drop(admin.crashes()); },
        [this] { return admin.setCrashResolved(1, true); },
        [this] { return drop(admin.reports(false)); },
        [this] { return admin.setReportHandled(1, true); },
        [this] { return drop(admin.miniAdmins()); },
        [this] {
            return admin.createMiniAdmin({"N", "0999", "pw", "EG", "", false});
        },
        [this] { return admin.setUserFlags(userId, std::nullopt, QString("blocked")); },
    };
    const std::pair<int, int> refused[] = {{0, 401}, {userId, 403}, {emamId, 403}, {miniEg, 403}};
    for (const auto &[who, status] : refused) {
        as(who);
        for (const auto &call : calls)
            EXPECT_EQ(statusOf(call()), status)
                << "caller " << who << " " << backend.requests().last().rawPath.toStdString();
    }
    EXPECT_EQ(backend.user(userId)->status, "active");
    as(adminId);
    for (const auto &call : calls)
        EXPECT_NE(statusOf(call()), 403) << backend.requests().last().rawPath.toStdString();
}

TEST_F(AdminBackendTest, EveryMiniPathRefusesOthersAndForeignRecords) {
    backend.janazahs = {notice(1, "pending", "مصر"), notice(2, "pending", "السعودية")};
    as(miniEg);
    const int own = wait(mini.createEmam({"Own", "0700", "pw", "Giza", "", "", "", false})).id;
    ASSERT_GT(own, 0);
    EXPECT_EQ(backend.user(own)->managerId, miniEg);
    const std::function<QCoro::Task<>()> calls[] = {
        [this] { return drop(mini.emams()); },
        [this] {
            return drop(mini.createEmam({"X", "0701", "pw", "", "", "", "", false}));
        },
        [this, own] {
            return drop(mini.updateEmam(own, MiniAdminService::editFields({"X", "0700"})));
        },
        [this, own] { return mini.blockEmam(own); },
        [this] { return drop(mini.janazahs("pending")); },
        [this] { return mini.approveJanazah(1); },
        [this] { return mini.rejectJanazah(1); },
    };
    // An administrator is not a mini-administrator: no imams, no country.
    const std::pair<int, int> refused[] = {{0, 401}, {userId, 403}, {emamId, 403}, {adminId, 403}};
    for (const auto &[who, status] : refused) {
        as(who);
        for (const auto &call : calls)
            EXPECT_EQ(statusOf(call()), status)
                << "caller " << who << " " << backend.requests().last().rawPath.toStdString();
    }
    EXPECT_EQ(backend.user(own)->status, "active");
    EXPECT_EQ(backend.janazahs[0].status, "pending");

    // Another mini-administrator sees neither the imam nor the notice.
    as(miniSa);
    EXPECT_TRUE(wait(mini.emams()).isEmpty());
    EXPECT_EQ(statusOf(mini.updateEmam(own, MiniAdminService::editFields({"X", "0700", "pw"}))), 404);
    EXPECT_EQ(statusOf(mini.blockEmam(own)), 404);
    EXPECT_EQ(statusOf(mini.blockEmam(emamId)), 404); // an imam of nobody's
    EXPECT_EQ(statusOf(mini.approveJanazah(1)), 403);
    const auto visible = wait(mini.janazahs("all"));
    ASSERT_EQ(visible.size(), 1);
    EXPECT_EQ(visible[0].id, 2);
    EXPECT_EQ(backend.user(own)->status, "active");
    EXPECT_EQ(backend.janazahs[0].status, "pending");
}

TEST_F(AdminBackendTest, ApprovalsMoveNoticesBetweenStates) {
    backend.janazahs = {notice(1, "pending", "مصر"), notice(2, "pending", "مصر"),
                        notice(3, "approved", "مصر"), notice(4, "finished", "مصر")};
    as(miniEg);
    auto ids = [this](const char *status) {
        QList<qint64> out;
        for (const MiniJanazah &n : wait(mini.janazahs(status)))
            out << n.id;
        return out;
    };
    EXPECT_EQ(ids("pending"), (QList<qint64>{2, 1})); // newest first
    wait(mini.approveJanazah(1));
    wait(mini.rejectJanazah(2));
    EXPECT_TRUE(ids("pending").isEmpty());
    EXPECT_EQ(ids("approved"), (QList<qint64>{3, 1}));
    const auto all = wait(mini.janazahs("all"));
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1].status, "rejected");
    EXPECT_EQ(statusOf(mini.janazahs("rejected")), 422);
}

TEST_F(AdminBackendTest, ImamsAreCreatedEditedAndBlocked) {
    as(miniEg);
    const qint64 id = wait(mini.createEmam({"Yusuf", "0702", "pw", "Giza", "", "Al-Noor", "", true})).id;
    MiniAdminService::EmamInput edit{"Yusuf A.", "0702", "", "Giza", "", "", "https://maps.example/x", false};
    const MiniEmam changed = wait(mini.updateEmam(id, MiniAdminService::editFields(edit)));
    EXPECT_EQ(changed.name, "Yusuf A.");
    EXPECT_EQ(changed.masjid, std::nullopt); // cleared
    EXPECT_FALSE(changed.trusted);
    EXPECT_EQ(backend.user(id)->password, "pw"); // not typed, not changed
    const QString token = backend.issueToken(id);
    wait(mini.blockEmam(id));
    const auto list = wait(mini.emams());
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].blocked());
    EXPECT_FALSE(backend.tokens.contains(token)); // signed out everywhere
}

TEST_F(AdminBackendTest, CrashesReportsAndAccountsChangeThroughTheirSwitches) {
    // Crash groups come from what the crash reporter sends.
    for (int i = 0; i < 3; ++i)
        QCoro::waitFor(api.post(
            "/api/crash",
            QJsonObject{{"message", "boom"}, {"kind", "async"}, {"platform", "windows"}, {"stack", "a\nb"}}));
    QCoro::waitFor(api.post("/api/crash", QJsonObject{{"message", "other"}, {"kind", "manual"}}));
    as(adminId);
    auto crashes = wait(admin.crashes(false));
    ASSERT_EQ(crashes.size(), 2);
    EXPECT_EQ(crashes[0].occurrences, 3);
    EXPECT_EQ(crashes[0].sampleStack, "a\nb");
    wait(admin.setCrashResolved(crashes[0].id, true));
    EXPECT_EQ(wait(admin.crashes(false)).size(), 1);
    crashes = wait(admin.crashes());
    ASSERT_EQ(crashes.size(), 2);
    EXPECT_TRUE(crashes[0].resolved);

    backend.reports = {QJsonObject{{"content_type", "dua"}, {"content_id", 42}, {"reason", "spam"}},
                       QJsonObject{{"content_type", "janazah"}, {"content_id", 7}}};
    wait(admin.setReportHandled(1, true));
    const auto open = wait(admin.reports(false));
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].contentId, 7);
    EXPECT_EQ(wait(admin.reports(true))[0].reason, "spam");
    EXPECT_EQ(wait(admin.stats()).pending.value("reports"), 1);

    // Mini-administrator accounts: create, trust, block (locked out), unblock.
    wait(admin.createMiniAdmin({"Salim", "0800", " p w ", "مصر", "", false}));
    auto minis = wait(admin.miniAdmins());
    ASSERT_EQ(minis.size(), 3);
    const AdminMini salim = minis.last();
    EXPECT_EQ(salim.country, "مصر");
    EXPECT_FALSE(salim.city);
    wait(admin.setUserFlags(salim.id, true, std::nullopt));
    EXPECT_TRUE(wait(admin.miniAdmins()).last().trusted);
    wait(admin.setUserFlags(salim.id, std::nullopt, QString("blocked")));
    EXPECT_TRUE(wait(admin.miniAdmins()).last().blocked());
    ApiClient other;
    other.setBaseUrl(backend.baseUrl());
    EXPECT_EQ(statusOf(other.post("/api/login", QJsonObject{{"login", "0800"}, {"password", " p w "}})), 401);
    wait(admin.setUserFlags(salim.id, std::nullopt, QString("active")));
    EXPECT_FALSE(wait(admin.miniAdmins()).last().blocked());
    EXPECT_EQ(statusOf(other.post("/api/login", QJsonObject{{"login", "0800"}, {"password", " p w "}})), 0);
    EXPECT_EQ(statusOf(admin.setUserFlags(salim.id, std::nullopt, QString("gone"))), 422);
}
} // namespace
