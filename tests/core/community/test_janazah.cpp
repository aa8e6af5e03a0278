#include "core/community/janazah_country.h"
#include "core/community/janazah_notifier.h"
#include "core/community/janazah_service.h"
#include "core/location/device_location.h"
#include "core/location/gulf_places.h"
#include "core/location/location_disclosure.h"
#include "core/settings/app_settings.h"
#include "core/settings/preference_keys.h"
#include "tests/core/community/community_fixture.h"

#include <QJsonArray>
#include <QLoggingCategory>

namespace {
const QString kKuwait = QStringLiteral("الكويت");
const QString kQatar = QStringLiteral("قطر");

JanazahPost post(const char *json) {
    return JanazahPost::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(JanazahRecord, FieldsFollowTheirRules) {
    const JanazahPost p = post(R"({"id": 7.9, "area": " A ", "city": "  ", "note": 12, "masjid": null,
                                  "country": " Kuwait ", "created_at": null, "extra": [1]})");
    EXPECT_EQ(p.id, 7);
    EXPECT_EQ(p.deceasedName, ""); // absent
    EXPECT_EQ(p.area, " A ");      // not trimmed
    EXPECT_EQ(p.masjid, "");
    EXPECT_FALSE(p.city); // blank is none
    EXPECT_EQ(p.note, "12");
    EXPECT_EQ(p.country, "Kuwait");
    EXPECT_EQ(post("{}").id, 0);
    for (const char *bad : {R"({"id": "3"})", R"({"id": true})", R"({"created_at": 5})"})
        EXPECT_THROW(post(bad), JanazahFormatError) << bad;
}

TEST(JanazahRecord, ScheduleLabelUsesCalendarDays) {
    const QDate today(2030, 1, 2);
    struct Case {
        const char *json;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {R"({"prayer_slot": "asr", "prayer_date": "2030-01-03"})", QStringLiteral("بعد صلاة العصر — غداً")},
        {R"({"prayer_slot": "asr", "prayer_date": "2030-01-05"})",
         QStringLiteral("بعد صلاة العصر — 2030/01/05")},
        {R"({"prayer_slot": "fajr", "prayer_date": "2030-01-02T23:30:00"})",
         QStringLiteral("بعد صلاة الفجر — اليوم")},
        {R"({"prayer_slot": "isha", "prayer_date": "2030-01-01"})", QStringLiteral("بعد صلاة العشاء — أمس")},
        {R"({"prayer_slot": "asr", "prayer_date": "soon"})", QStringLiteral("بعد صلاة العصر")},
        {R"({"prayer_slot": "asr"})", QStringLiteral("بعد صلاة العصر")},
        {R"({"prayer_slot": "duha", "prayer_time": " 10:00 "})", QStringLiteral("10:00")},
        {R"({"prayer_slot": "duha"})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(post(c.json).scheduleLabel(today), c.label) << c.json;
    // The English interface's label: the same day rule, the slot in English,
    // the backend's free time text as it came.
    const Case english[] = {
        {R"({"prayer_slot": "asr", "prayer_date": "2030-01-03"})",
         QStringLiteral("After Asr prayer — tomorrow")},
        {R"({"prayer_slot": "asr", "prayer_date": "2030-01-05"})",
         QStringLiteral("After Asr prayer — 2030/01/05")},
        {R"({"prayer_slot": "fajr", "prayer_date": "2030-01-02T23:30:00"})",
         QStringLiteral("After Fajr prayer — today")},
        {R"({"prayer_slot": "isha", "prayer_date": "2030-01-01"})",
         QStringLiteral("After Isha prayer — yesterday")},
        {R"({"prayer_slot": "maghrib", "prayer_date": "soon"})", QStringLiteral("After Maghrib prayer")},
        {R"({"prayer_slot": "dhuhr"})", QStringLiteral("After Dhuhr prayer")},
        {R"({"prayer_slot": "duha", "prayer_time": " 10:00 "})", QStringLiteral("10:00")},
        {R"({"prayer_slot": "duha"})", std::nullopt},
    };
    for (const Case &c : english)
        EXPECT_EQ(post(c.json).englishScheduleLabel(today), c.label) << c.json;
    // Cairo moved its clocks on 2024-04-26: still one day ahead.
    EXPECT_EQ(JanazahPost::_relativeDayLabel(QStringLiteral("2024-04-26"), QDate(2024, 4, 25)), "غداً");
    EXPECT_EQ(JanazahPost::_relativeDayLabel(QStringLiteral("2024-10-31"), QDate(2024, 11, 1)), "أمس");
}

TEST(JanazahRecord, ListPathNormalisesAndEncodesTheCountry) {
    const QString kuwait = "/api/janazah?country=%D8%A7%D9%84%D9%83%D9%88%D9%8A%D8%AA";
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, "/api/janazah"},
        {QString("  "), "/api/janazah"},
        {QString("ALL"), "/api/janazah"},
        {QStringLiteral("الكل"), "/api/janazah"},
        {QStringLiteral("الكلّ"), "/api/janazah"},
        {QString("kUwAiT"), kuwait},
        {QString("KW"), kuwait},
        {kKuwait, kuwait},
        {QString(" New Land "), "/api/janazah?country=New+Land"},
        {QString("A+B&c=d"), "/api/janazah?country=A%2BB%26c%3Dd"},
    };
    for (const auto &[country, path] : cases)
        EXPECT_EQ(JanazahService::listPath(country), path) << country.value_or("<none>").toStdString();
}

TEST(JanazahRecord, PostBodyKeepsKeyOrderAndLeavesOutBlanks) {
    JanazahDraft d{" Area ", "  ", " Name ", " ", " Masjid ", "\n", "2030-01-03", "asr", std::nullopt};
    EXPECT_EQ(
        JanazahService::postBody("dev", d),
        R"({"device_id":"dev","deceased_name":"Name","area":"Area","masjid":"Masjid","prayer_slot":"asr","prayer_date":"2030-01-03"})");
    d.city = " Hawalli ";
    d.mapUrl = " https://maps.example/x ";
    d.note = " n ";
    d.familyPhone = "+9651234567";
    EXPECT_EQ(JanazahService::postBody("", d),
              R"({"device_id":"","deceased_name":"Name","area":"Area","masjid":"Masjid","prayer_slot":"asr",)"
              R"("prayer_date":"2030-01-03","city":"Hawalli","map_url":"https://maps.example/x","note":"n",)"
              R"("family_phone":"+9651234567"})");
}

class JanazahTest : public CommunityTest {
  protected:
    int emam = 0, trustedEmam = 0, kuwaitMini = 0, qatarMini = 0;
    void SetUp() override {
        CommunityTest::SetUp();
        backend.installJanazahRoutes();
        backend.installMiniJanazahRoutes();
        backend.installDailyRoutes();
        emam = backend.addUser("Imam Yusuf", "yusuf@example.org", "pw", "emam", "+96550000001");
        trustedEmam = backend.addUser("Imam Trusted", "trusted@example.org", "pw", "emam");
        kuwaitMini = backend.addUser("Mini KW", "minikw@example.org", "pw", "mini_admin");
        qatarMini = backend.addUser("Mini QA", "miniqa@example.org", "pw", "mini_admin");
        backend.user(trustedEmam)->trusted = true;
        for (int id : {emam, trustedEmam, kuwaitMini})
            backend.user(id)->country = kKuwait;
        backend.user(qatarMini)->country = kQatar;
    }
    void add(int id, const QString &country, const QString &status = "approved") {
        TestBackend::JanazahNotice n;
        n.id = id;
        n.deceasedName = QString("N%1").arg(id);
        n.area = "Area";
        n.masjid = "Masjid";
        n.country = country;
        n.status = status;
        n.emamId = emam;
        backend.janazahs.append(n);
    }
    static QList<qint64> ids(const QList<JanazahPost> &posts) {
        QList<qint64> out;
        for (const JanazahPost &p : posts)
            out << p.id;
        return out;
    }
    JanazahDraft draft() const {
        return {"Hawalli", "", "Ahmad", "", "Masjid Al-Noor", "", "2030-01-03", "asr", std::nullopt};
    }
};

TEST_F(JanazahTest, ListFiltersByCountryOnBothSidesAndSkipsOddItems) {
    JanazahService service(&api, &prefs);
    add(1, kKuwait);
    add(2, "");
    add(3, kQatar);
    add(4, kKuwait, "pending");
    add(5, kKuwait, "finished");
    add(6, "Kuwait"); // another spelling: the backend's filter leaves it out
    EXPECT_EQ(ids(wait(service.fetchList(QString("kw")))), (QList<qint64>{2, 1}));
    EXPECT_EQ(ids(wait(service.fetchList(std::nullopt))), (QList<qint64>{6, 3, 2, 1}));
    const auto requests = backend.requestsTo("/api/janazah");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].rawPath.section('?', 1), "country=%D8%A7%D9%84%D9%83%D9%88%D9%8A%D8%AA");

    // The client filters as well: another spelling of the same country stays.
    serve("/api/janazah", R"({"items": [7, "x", {"id": 1, "country": "Kuwait"}, {"id": 2},
                                         {"id": 3, "country": "قطر"}, null]})");
    EXPECT_EQ(ids(wait(service.fetchList(kKuwait))), (QList<qint64>{1, 2}));
    serve("/api/janazah",
          R"({"items": [{"id": 1, "country": "Atlantis"}, {"id": 2, "country": "atlantis"}, {"id": 3}]})");
    EXPECT_EQ(ids(wait(service.fetchList(QString(" Atlantis ")))), (QList<qint64>{1, 3}));
    serve("/api/janazah", R"({"items": null})");
    EXPECT_TRUE(wait(service.fetchList(std::nullopt)).isEmpty());
    serve("/api/janazah", R"({"items": {"id": 1}})");
    EXPECT_EQ(statusOf(service.fetchList(std::nullopt)), -1);
    serve("/api/janazah", R"({"items": [{"id": "1"}]})");
    EXPECT_EQ(statusOf(service.fetchList(std::nullopt)), -1);
}

TEST_F(JanazahTest, DailyNameAndAmeenReplies) {
    JanazahService service(&api, &prefs);
    serve("/api/janazah/daily-name", R"({"id": " 12 ", "name": "  Fatima  ", "ameen_count": 3.0})");
    const auto daily = wait(service.fetchDaily());
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->id, 12);
    EXPECT_EQ(daily->name, "Fatima");
    EXPECT_EQ(daily->ameenCount, 3);
    for (const char *reply :
         {R"({"id": 1, "name": 5})", R"({"id": 1, "name": "  "})", R"({"id": "x", "name": "A"})"}) {
        serve("/api/janazah/daily-name", reply);
        EXPECT_FALSE(wait(service.fetchDaily())) << reply;
    }
    backend.addFault("POST", "/api/janazah/9/ameen", Fault{Fault::Body, 200, 0, {}, 1, 0, R"({"ok": true})"});
    EXPECT_EQ(statusOf(service.ameen(9)), -2);
    backend.addFault(
        "POST", "/api/janazah/9/ameen",
        Fault{Fault::Body, 200, 0, {}, 1, 0, R"({"item": {"name": " Umar ", "ameen_count": "4"}})"});
    const JanazahDaily d = wait(service.ameen(9));
    EXPECT_EQ(d.id, 9);
    EXPECT_EQ(d.name, "Umar");
    EXPECT_EQ(d.ameenCount, 4);
}

TEST_F(JanazahTest, PostReplyShapes) {
    JanazahService service(&api, &prefs);
    signIn(trustedEmam);
    struct Case {
        const char *reply;
        int failure; // as statusOf: 0 none, -1 a format error, -2 an ApiException
        const char *status;
    };
    const Case cases[] = {
        {R"({"item": {"id": 4}})", 0, "approved"},
        {R"({"item": {"id": 4}, "status": " "})", 0, "approved"},
        {R"({"item": {"id": 4}, "status": "pending"})", 0, "pending"},
        {R"({"status": "approved"})", -2, ""},
        {R"({"item": null})", -2, ""},
        {R"({"item": [1]})", -1, ""},
        {R"({"item": {"id": 4}, "status": 1})", -1, ""},
    };
    for (const Case &c : cases) {
        backend.addFault("POST", "/api/emam/janazah", Fault{Fault::Body, 201, 0, {}, 1, 0, c.reply});
        if (c.failure) {
            EXPECT_EQ(statusOf(service.postJanazah(draft())), c.failure) << c.reply;
            continue;
        }
        const JanazahPublished r = wait(service.postJanazah(draft()));
        EXPECT_EQ(r.post.id, 4) << c.reply;
        EXPECT_EQ(r.status, c.status) << c.reply;
    }
}

TEST_F(JanazahTest, LifecycleAndRoles) {
    JanazahService service(&api, &prefs);
    signIn(0);
    EXPECT_EQ(statusOf(service.postJanazah(draft())), 401);
    signIn(user);
    EXPECT_EQ(statusOf(service.postJanazah(draft())), 403);

    // An imam who is not trusted waits for a mini-admin of the country.
    signIn(emam);
    const JanazahPublished pending = wait(service.postJanazah(draft()));
    EXPECT_EQ(pending.status, "pending");
    EXPECT_EQ(pending.post.country, kKuwait);
    EXPECT_EQ(pending.post.emamName, "Imam Yusuf");
    EXPECT_TRUE(wait(service.fetchList(kKuwait)).isEmpty());
    const QString approve = QString("/api/mini/janazah/%1/approve").arg(pending.post.id);
    for (const auto &[who, status] : {std::pair{user, 403}, {emam, 403}, {qatarMini, 403}, {0, 401}}) {
        signIn(who);
        EXPECT_EQ(statusOf(api.post(approve, QJsonObject{})), status) << who;
    }
    signIn(qatarMini);
    EXPECT_TRUE(wait(api.get("/api/mini/janazah?status=pending")).value("items").toArray().isEmpty());
    signIn(kuwaitMini);
    const QJsonArray waiting = wait(api.get("/api/mini/janazah?status=pending")).value("items").toArray();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].toObject().value("deceased_name"), "Ahmad");
    EXPECT_EQ(statusOf(api.post(approve, QJsonObject{})), 0);
    EXPECT_EQ(ids(wait(service.fetchList(QString("Kuwait")))), QList<qint64>{pending.post.id});

    // A trusted imam is published at once; only the poster or an
    // administrator ends a notice, which then leaves the list.
    signIn(trustedEmam);
    const JanazahPublished direct = wait(service.postJanazah(draft()));
    EXPECT_EQ(direct.status, "approved");
    EXPECT_EQ(statusOf(service.finish(pending.post.id)), 403);
    signIn(user);
    EXPECT_EQ(statusOf(service.finish(direct.post.id)), 403);
    signIn(emam);
    wait(service.finish(pending.post.id));
    EXPECT_EQ(backend.requestsTo(QString("/api/emam/janazah/%1/finish").arg(pending.post.id)).last().body,
              R"({"device_id":""})");
    signIn(admin);
    wait(service.finish(direct.post.id));
    EXPECT_TRUE(wait(service.fetchList(std::nullopt)).isEmpty());
    EXPECT_EQ(statusOf(service.finish(direct.post.id)), 404);
    signIn(kuwaitMini);
    EXPECT_EQ(statusOf(api.post(QString("/api/mini/janazah/%1/reject").arg(direct.post.id), QJsonObject{})),
              404);
}

// ---------------------------------------------------------------------------

class JanazahNotifierTest : public JanazahTest {
  protected:
    struct Shown {
        int id;
        QString title, body;
    };
    QList<Shown> shown;
    QString showError;
    std::unique_ptr<JanazahNotifier> notifier;

    void SetUp() override {
        JanazahTest::SetUp();
        notifier = std::make_unique<JanazahNotifier>(
            [this](int id, const QString &title, const QString &body) -> QCoro::Task<QString> {
                shown.append({id, title, body});
                co_return showError;
            },
            &api, &prefs);
    }
    std::optional<qint64> mark() const { return prefs.getInt(JanazahNotifier::kLastSeenKey); }
    void serveIds(const QList<int> &list) {
        QJsonArray items;
        for (int id : list)
            items.append(QJsonObject{
                {"id", id}, {"deceased_name", QString("N%1").arg(id)}, {"masjid", "M"}, {"area", "A"}});
        serve("/api/janazah", QJsonDocument(QJsonObject{{"items", items}}).toJson());
    }
};

TEST_F(JanazahNotifierTest, MarkMovesOnlyUpAndTheFirstRunIsSilent) {
    struct Case {
        std::optional<qint64> stored;
        QList<int> ids;
        std::optional<qint64> after;
        const char *title; // nullptr: nothing shown
        const char *body;
    };
    const Case cases[] = {
        {std::nullopt, {}, std::nullopt, nullptr, nullptr},
        {std::nullopt, {5, 9, 7}, 9, nullptr, nullptr},
        {9, {9, 7}, 9, nullptr, nullptr},
        {9, {6}, 9, nullptr, nullptr},
        {10, {9, 11, 12}, 12, "إعلانات جنازة جديدة (2)", "منها: N12 — M، A"},
        {10, {11, 3}, 11, "إعلان جنازة", "صلاة الجنازة على N11 — M، A"},
    };
    for (const Case &c : cases) {
        shown.clear();
        prefs.remove(JanazahNotifier::kLastSeenKey);
        if (c.stored)
            prefs.setInt(JanazahNotifier::kLastSeenKey, *c.stored);
        serveIds(c.ids);
        wait(notifier->checkOnOpen());
        EXPECT_EQ(mark(), c.after) << c.ids.size();
        ASSERT_EQ(shown.size(), c.title ? 1 : 0) << c.ids.size();
        if (c.title) {
            EXPECT_EQ(shown[0].id, 3300);
            EXPECT_EQ(shown[0].title, QString::fromUtf8(c.title));
            EXPECT_EQ(shown[0].body, QString::fromUtf8(c.body));
        }
    }
}

TEST_F(JanazahNotifierTest, FailuresKeepOrAdvanceTheMarkAsTheyShould) {
    // The stored country (any spelling) goes to the list request.
    prefs.setString(PrefKeys::janazahCountry, "KW");
    prefs.setInt(JanazahNotifier::kLastSeenKey, 10);
    add(11, "");
    showError = "no notification service";
    wait(notifier->checkOnOpen());
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(mark(), 11); // announced once, even though the desktop refused it
    EXPECT_TRUE(backend.requestsTo("/api/janazah").last().rawPath.contains("country=%D8%A7"));

    add(12, "");
    backend.addFault("GET", "/api/janazah", Fault{Fault::Status, 500});
    wait(notifier->checkOnOpen());
    EXPECT_EQ(mark(), 11);
    EXPECT_EQ(shown.size(), 1);
    // Empty mosque and area still keep the separators.
    EXPECT_EQ(JanazahNotifier::body(1, post(R"({"deceased_name": "X"})")), "صلاة الجنازة على X — ، ");
}

} // namespace

// ---------------------------------------------------------------------------

namespace {
class ScriptedPrompt : public ConsentPrompt {
  public:
    std::optional<bool> answer;
    int asked = 0;
    bool isShown() const override { return true; }
    QCoro::Task<std::optional<bool>> ask(const QString &, const QString &, const QString &,
                                         const QString &) override {
        ++asked;
        co_return answer;
    }
};

class CountingSource : public PositionSource {
  public:
    Permission permission = Permission::Undetermined;
    int checks = 0;
    QCoro::Task<Permission> checkPermission() override {
        ++checks;
        co_return permission;
    }
    QCoro::Task<Permission> requestPermission() override { co_return permission; }
    QCoro::Task<std::optional<GeoPoint>> currentPosition(std::chrono::milliseconds) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<GeoPoint>> lastKnownPosition() override { co_return std::nullopt; }
};

class JanazahCountryTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
    AppSettings settings{&prefs};
    QDateTime now = QDateTime(QDate(2030, 1, 2), QTime(10, 0), Qt::UTC);
    Clock clock{[this] { return now; }};
    std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
    std::optional<QString> code;
    int lookups = 0;
    ScriptedPrompt prompt;
    std::unique_ptr<JanazahCountryResolver> resolver;

    void SetUp() override {
        PreferenceStore::setInstance(&prefs);
        settings.load();
        JanazahCountryResolver::resetCache();
        DeviceLocation::setSource(source);
        resolver = std::make_unique<JanazahCountryResolver>(
            settings,
            [this]() -> QCoro::Task<std::optional<QString>> {
                ++lookups;
                co_return code;
            },
            &prefs, &clock);
    }
    void TearDown() override {
        DeviceLocation::setSource(nullptr);
        JanazahCountryResolver::resetCache();
        PreferenceStore::setInstance(nullptr);
    }
    void consent() { prefs.setBool(LocationDisclosure::kAcceptedKey, true); }
    std::optional<JanazahLocation> resolve(bool force = false) {
        return QCoro::waitFor(resolver->_resolveCountry(force, &prompt));
    }
};

TEST_F(JanazahCountryTest, WithoutConsentNothingOfThePositionIsUsed) {
    settings.setJanazahCountry(QString("Qatar"));
    EXPECT_FALSE(resolve());
    prompt.answer = false;
    EXPECT_FALSE(resolve(true)); // the locate button asks, "No thanks" changes nothing
    EXPECT_EQ(prompt.asked, 1);
    EXPECT_EQ(lookups + source->checks, 0);

    // Consent without any way to tell the country: the saved one.
    consent();
    const auto r = resolve();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, JanazahLocStatus::unavailable);
    EXPECT_EQ(r->country, kQatar);
    // This platform's default: no lookup, so no position request either.
    JanazahCountryResolver plain(settings, {}, &prefs, &clock);
    EXPECT_EQ(QCoro::waitFor(plain._resolveCountry(false, &prompt))->status, JanazahLocStatus::unavailable);
}

TEST_F(JanazahCountryTest, DetectionIsRememberedForSixHours) {
    consent();
    code = "kw";
    auto r = resolve();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, JanazahLocStatus::detected);
    EXPECT_EQ(r->country, kKuwait);
    EXPECT_EQ(settings.janazahCountry(), kKuwait);
    EXPECT_EQ(prefs.getInt(JanazahCountryResolver::kResolvedAtKey), now.toMSecsSinceEpoch());
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(source->checks, 1);

    // Memory cache, then (in a new process) the stored mark; both skip the
    // permission check and the lookup.
    now = now.addSecs(5 * 3600);
    EXPECT_EQ(resolve()->status, JanazahLocStatus::detected);
    JanazahCountryResolver::resetCache();
    EXPECT_EQ(resolve()->country, kKuwait);
    EXPECT_EQ(lookups + source->checks, 2);
    // The stored mark is now 6 hours old (the memory cache only 1 hour).
    JanazahCountryResolver::resetCache();
    now = now.addSecs(3600);
    source->permission = PositionSource::Permission::Denied;
    r = resolve();
    EXPECT_EQ(r->status, JanazahLocStatus::unavailable);
    EXPECT_EQ(r->country, kKuwait);
    EXPECT_EQ(source->checks, 2);

    // The locate button skips both caches and the permission check.
    code = "FR";
    r = resolve(true);
    EXPECT_EQ(r->status, JanazahLocStatus::outside);
    EXPECT_FALSE(r->country);
    EXPECT_EQ(settings.janazahCountry(), kKuwait); // kept
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(source->checks, 2);
    EXPECT_EQ(resolve()->status, JanazahLocStatus::outside); // cached as well
    EXPECT_EQ(lookups, 2);
}
} // namespace
