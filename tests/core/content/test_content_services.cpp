#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/content/content_service.h"
#include "core/content/device_profile.h"
#include "core/content/report_service.h"
#include "core/device/device_identity.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
// The failure a task ends with (waiting on a failing task directly never returns).
struct Failure {
    std::exception_ptr error;
};
template <class T> std::exception_ptr failureOf(QCoro::Task<T> task) {
    return QCoro::waitFor([](QCoro::Task<T> t) -> QCoro::Task<Failure> {
        Failure f;
        try {
            co_await std::move(t);
        } catch (...) {
            f.error = std::current_exception();
        }
        co_return f;
    }(std::move(task))).error;
}

template <class E, class T> std::optional<E> failsWith(QCoro::Task<T> task) {
    const std::exception_ptr error = failureOf(std::move(task));
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

class ContentServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.installContentRoutes();
        prefs.setString("device_id", "dev 1&x=2");
        prefs.setString("api_base_url", backend.baseUrl());
        device.load();
        api.setTimeouts(10000ms, 10ms);
    }
    QList<RecordedRequest> to(const QString &path) const { return backend.requestsTo(path); }
    static QJsonObject json(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
    DeviceIdentity device{&prefs};
    TestBackend backend;
    ApiClient api;
};
} // namespace

TEST(DeviceProfileJson, BlankTextsAndUnreadableNumbersAreAbsent) {
    const DeviceProfile p = DeviceProfile::fromJson(QJsonObject{{"full_name", "  Yusuf  "},
                                                                {"country", "   "},
                                                                {"city", QJsonValue()},
                                                                {"phone", 96550001234.0},
                                                                {"map_url", "https://maps.example/x"},
                                                                {"lat", "29.5"},
                                                                {"lng", "east"}});
    EXPECT_EQ(p.fullName, "Yusuf");
    EXPECT_FALSE(p.country);
    EXPECT_FALSE(p.city);
    EXPECT_EQ(p.phone, "96550001234");
    EXPECT_FALSE(p.area);
    EXPECT_EQ(p.lat, 29.5);
    EXPECT_FALSE(p.lng);
    EXPECT_FALSE(DeviceProfile::fromJson(QJsonObject{{"lat", true}}).lat);
}

TEST_F(ContentServicesTest, ProfileFetchSendsTheEncodedDeviceIdAndReadsTheProfile) {
    ProfileService service(&api, &prefs, &device);
    EXPECT_FALSE(QCoro::waitFor(service.fetch()).has_value()); // nothing stored yet
    ASSERT_EQ(to("/api/profile").size(), 1);
    EXPECT_EQ(backend.requests().last().rawPath, backend.basePath() + "/api/profile?device_id=dev%201%26x%3D2");

    backend.profiles.insert("dev 1&x=2", QJsonObject{{"full_name", "Yusuf"}, {"lat", 29.25}});
    const auto p = QCoro::waitFor(service.fetch());
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->fullName, "Yusuf");
    EXPECT_EQ(p->lat, 29.25);
}

TEST_F(ContentServicesTest, ProfileSaveBodyKeepsItsOrderAndSendsCoordinatesOnlyWhenKnown) {
    ProfileService service(&api, &prefs, &device);
    ProfileService::Fields f;
    f.fullName = " Yusuf ";
    f.country = QStringLiteral("الكويت");
    f.area = "Qasr ";
    f.mapUrl = std::nullopt;
    EXPECT_EQ(service.saveBody(f),
              R"({"device_id":"dev 1&x=2","full_name":"Yusuf","country":"الكويت","city":"","phone":"","area":"Qasr","masjid":"","map_url":""})");
    f.lat = 29.5;
    f.lng = 47.75;
    const DeviceProfile saved = QCoro::waitFor(service.save(f));
    EXPECT_EQ(saved.area, "Qasr");
    const QJsonObject sent = json(to("/api/profile").last().body);
    EXPECT_EQ(sent.value("lat").toDouble(), 29.5);
    EXPECT_EQ(sent.value("lng").toDouble(), 47.75);
    EXPECT_EQ(backend.profiles.value("dev 1&x=2").value("full_name"), "Yusuf");
}

TEST_F(ContentServicesTest, ServicesTakeTheStoredBackendAddressOnce) {
    api.setBaseUrl("https://127.0.0.1:1/unused");
    ReportService report(&api, &prefs, &device);
    QCoro::waitFor(report.report(3, ReportContentType::dua));
    EXPECT_EQ(api.baseUrl(), backend.baseUrl());
    // An address that does not normalise leaves the client where it was.
    prefs.setString("api_base_url", "not a url");
    ProfileService profile(&api, &prefs, &device);
    QCoro::waitFor(profile.fetch());
    EXPECT_EQ(api.baseUrl(), backend.baseUrl());
}

TEST_F(ContentServicesTest, ReportsCarryTheDeviceAndRefuseNonPositiveIdsBeforeAnyRequest) {
    ReportService service(&api, &prefs, &device);
    for (qint64 bad : {0, -4})
        EXPECT_THROW(service.report(bad, ReportContentType::dua), std::invalid_argument);
    EXPECT_TRUE(to("/api/report").isEmpty());
    QCoro::waitFor(service.report(12, ReportContentType::janazah));
    ASSERT_EQ(backend.reports.size(), 1);
    EXPECT_EQ(backend.reports[0],
              (QJsonObject{{"device_id", "dev 1&x=2"}, {"content_type", "janazah"}, {"content_id", 12}}));
}

TEST(ContentItemJson, ReadingRules) {
    struct Case {
        QJsonObject row;
        qint64 id;
        ContentType type;
    } cases[] = {
        {{{"id", "42"}, {"type", "quran_audio"}}, 42, ContentType::quranAudio},
        {{{"id", "abc"}, {"type", "QURAN_AUDIO"}}, 0, ContentType::other},
        {{{"id", 7.9}, {"type", "video"}}, 7, ContentType::video},
        {{{"type", "quran_video"}}, 0, ContentType::quranVideo},
        {{{"id", 1e30}}, 0, ContentType::other},
    };
    for (const Case &c : cases) {
        const ContentItem item = ContentItem::fromJson(c.row);
        EXPECT_EQ(item.id, c.id) << QJsonDocument(c.row).toJson().toStdString();
        EXPECT_EQ(item.type, c.type) << QJsonDocument(c.row).toJson().toStdString();
    }
    const ContentItem spaces = ContentItem::fromJson({{"title", "  "}, {"description", "   "}, {"reciter", " Ali "}});
    EXPECT_EQ(spaces.title, "  ");
    EXPECT_FALSE(spaces.description);
    EXPECT_EQ(spaces.reciter, "Ali");
}

TEST_F(ContentServicesTest, ContentListShapes) {
    ContentService service(api);
    api.setBaseUrl(backend.baseUrl());
    struct Case {
        QByteArray reply;
        int items; // -1: a format error
    } cases[] = {{"{}", 0}, {R"({"items":null})", 0}, {R"({"items":{"id":1}})", -1}, {R"({"items":[3,{"id":1}]})", 1}};
    for (const Case &c : cases) {
        backend.addFault("GET", "/api/content", Fault{Fault::Body, 200, 0, {}, 1, 0, c.reply});
        if (c.items < 0)
            EXPECT_TRUE(failsWith<ContentFormatError>(service.fetch())) << c.reply.toStdString();
        else
            EXPECT_EQ(QCoro::waitFor(service.fetch()).size(), c.items) << c.reply.toStdString();
    }
}

TEST_F(ContentServicesTest, AdministratorsCreateAndDeleteRows) {
    const int admin = backend.addUser("Admin", "admin@example.org", "password-1", "admin");
    const int user = backend.addUser("User", "user@example.org", "password-1");
    ContentService service(api);
    api.setBaseUrl(backend.baseUrl());
    ContentService::NewItem item;
    item.type = ContentType::quranAudio;
    item.title = "Al-Mulk";
    item.url = "https://media.example/67.mp3";
    EXPECT_EQ(ContentService::createBody(item), R"({"type":"quran_audio","title":"Al-Mulk","url":"https://media.example/67.mp3"})");

    api.setToken(backend.issueToken(user));
    EXPECT_EQ(failsWith<ApiException>(service.create(item)).value_or(ApiException("", ApiErrorKind::network)).statusCode, 403);
    api.setToken(backend.issueToken(admin));
    item.reciter = "Reader";
    const ContentItem created = QCoro::waitFor(service.create(item));
    EXPECT_EQ(created.reciter, "Reader");
    EXPECT_EQ(json(to("/api/admin/content").last().body).keys(), (QStringList{"reciter", "title", "type", "url"}));
    QCoro::waitFor(service.remove(created.id));
    EXPECT_TRUE(backend.contentItems.isEmpty());

    backend.addFault("POST", "/api/admin/content", Fault{Fault::Body, 200, 0, {}, 1, 0, "{}"});
    const auto e = failsWith<ApiException>(service.create(item));
    ASSERT_TRUE(e) << "a reply without an item was accepted";
    EXPECT_EQ(e->kind, ApiErrorKind::badResponse);
    EXPECT_FALSE(e->statusCode);
    EXPECT_EQ(e->message, QStringLiteral("استجابة غير صالحة من الخادم."));
}
