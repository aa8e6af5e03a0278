#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/device/device_identity.h"
#include "core/khatma/khatma_service.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
class KhatmaServiceTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    DeviceIdentity device{&prefs};
    TestBackend backend;
    ApiClient client;
    QJsonObject daily{{"id", 7}, {"name", " Amina "}, {"ameen_count", 3}};
    QJsonObject wall;

    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        prefs.setString("api_base_url", backend.baseUrl());
        client.setTimeouts(2000ms, 10ms);
        device.load();
        backend.route("POST", "/api/khatma", Access::Public, [](const BackendRequest &) {
            return BackendReply::json({{"id", 1}});
        });
        backend.route("GET", "/api/khatma", Access::Public,
                      [this](const BackendRequest &) { return BackendReply::json(wall); });
        backend.route("GET", "/api/khatma/daily", Access::Public,
                      [this](const BackendRequest &) { return BackendReply::json(daily); });
        backend.route("POST", "/api/khatma/:id/ameen", Access::Public, [](const BackendRequest &r) {
            return BackendReply::json(
                {{"id", r.params.value("id").toInt()}, {"name", 5}, {"ameen_count", 4}});
        });
    }
    QJsonObject lastBody(const QString &path) {
        return QJsonDocument::fromJson(backend.requestsTo(path).last().body).object();
    }
};

TEST_F(KhatmaServiceTest, CompletionSendsOnlyNonBlankNameAndCountry) {
    KhatmaService service(&client, &prefs, &device);
    struct Case {
        std::optional<QString> name, country;
        QStringList keys;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {"device_id", "khatma_no"}},
        {QString("   "), QString(""), {"device_id", "khatma_no"}},
        {QString(" Amina "), QString(" SA "), {"country", "device_id", "khatma_no", "name"}},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(QCoro::waitFor(service.recordCompletion(4, c.name, c.country)));
        const QJsonObject body = lastBody("/api/khatma");
        EXPECT_EQ(body.keys(), c.keys);
        EXPECT_EQ(body.value("khatma_no").toInt(), 4);
        EXPECT_EQ(body.value("device_id").toString(), *device.deviceId());
        if (c.keys.contains("name")) {
            // the members in their documented order, as sent
            EXPECT_EQ(backend.requestsTo("/api/khatma").last().body,
                      QStringLiteral(R"({"device_id":"%1","name":"Amina","country":"SA","khatma_no":4})")
                          .arg(*device.deviceId())
                          .toUtf8());
        }
    }
}

TEST_F(KhatmaServiceTest, WallDailyAndAmeenReadTheirRecords) {
    KhatmaService service(&client, &prefs, &device);
    wall = {{"items",
             QJsonArray{QJsonObject{{"name", " A "}, {"country", ""}, {"khatma_no", 2}}, 5, QJsonObject{}}}};
    const KhatmaWall w = QCoro::waitFor(service.fetchWall());
    EXPECT_EQ(w.total, 0);
    ASSERT_EQ(w.entries.size(), 2);
    EXPECT_EQ(w.entries[0].name, QString("A"));
    EXPECT_EQ(w.entries[0].country, std::nullopt);
    EXPECT_EQ(w.entries[1].khatmaNo, 1);

    const auto d = QCoro::waitFor(service.fetchDaily());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "Amina");
    EXPECT_EQ(d->ameenCount, 3);
    daily["name"] = "   ";
    EXPECT_EQ(QCoro::waitFor(service.fetchDaily()), std::nullopt);

    const KhatmaDaily a = QCoro::waitFor(service.ameen(9));
    EXPECT_EQ(a.id, 9);
    EXPECT_EQ(a.name, "5");
    EXPECT_EQ(lastBody("/api/khatma/9/ameen").keys(), QStringList{"device_id"});

    // A number field of the wrong type fails the request.
    wall = {{"total", "many"}};
    const bool failed = QCoro::waitFor([](KhatmaService &s) -> QCoro::Task<bool> {
        try {
            auto request = s.fetchWall();
            co_await std::move(request);
        } catch (const ApiException &) {
            co_return true;
        }
        co_return false;
    }(service));
    EXPECT_TRUE(failed);
}

TEST_F(KhatmaServiceTest, NotifierIsSilentFirstThenShowsOnAnyOtherId) {
    QStringList shown;
    QString refusal;
    KhatmaNotifier notifier(
        [&](int id, const QString &, const QString &body) -> QCoro::Task<QString> {
            shown << QString::number(id) + body;
            co_return refusal;
        },
        &client, &prefs, &device);
    struct Step {
        int dailyId;
        int shownAfter;
    };
    for (const Step &s : {Step{7, 0}, Step{7, 0}, Step{5, 1}, Step{5, 1}, Step{8, 2}}) {
        daily["id"] = s.dailyId;
        QCoro::waitFor(notifier.checkOnOpen());
        EXPECT_EQ(shown.size(), s.shownAfter) << s.dailyId;
        EXPECT_EQ(prefs.getInt("khatma_notif_seen_id"), s.dailyId);
    }
    EXPECT_EQ(shown.last(), "3200Amina أتمّ ختمة القرآن — يا ربّ وفِّقه وارزقه.");

    // A notification the desktop refused still marks the id seen.
    refusal = "no notification service";
    daily["id"] = 9;
    QCoro::waitFor(notifier.checkOnOpen());
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(prefs.getInt("khatma_notif_seen_id"), 9);
    daily["id"] = 9;
    QCoro::waitFor(notifier.checkOnOpen());
    EXPECT_EQ(shown.size(), 3) << "not shown again";

    // A failed check keeps the seen id.
    backend.addFault("GET", "/api/khatma/daily", Fault{Fault::Status, 500, 0, {}, 5});
    daily["id"] = 99;
    QCoro::waitFor(notifier.checkOnOpen());
    EXPECT_EQ(prefs.getInt("khatma_notif_seen_id"), 9);
}
} // namespace
