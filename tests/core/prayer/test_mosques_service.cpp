#include "core/api/tls_trust.h"
#include "core/prayer/mosques_service.h"
#include "tests/support/backend/test_backend.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
const char kQuery[] =
    "[out:json][timeout:25];\n"
    "(\n"
    "  node[\"amenity\"=\"place_of_worship\"][\"religion\"=\"muslim\"](around:5000,21.4,39.0);\n"
    "  way[\"amenity\"=\"place_of_worship\"][\"religion\"=\"muslim\"](around:5000,21.4,39.0);\n"
    ");\n"
    "out center 40;\n";

QJsonObject element(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

class MosquesTest : public ::testing::Test {
  protected:
    TestBackend backend;
    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.installPrayerRoutes();
    }
    QUrl endpoint(const QString &name) const {
        return QUrl(backend.origin() + "/overpass/" + name + "/api/interpreter");
    }
    QList<Mosque> run(const QList<QUrl> &urls, MosquesService::Options o = {}) {
        o.endpoints = urls;
        return QCoro::waitFor(MosquesService::nearby(21.4, 39.0, o));
    }
    // The failure's message, caught inside the coroutine.
    QString failure(const QList<QUrl> &urls, MosquesService::Options o = {}) {
        o.endpoints = urls;
        const auto attempt = [](MosquesService::Options opts) -> QCoro::Task<QString> {
            try {
                co_await MosquesService::nearby(21.4, 39.0, opts);
            } catch (const OverpassUnavailable &e) {
                co_return e.message();
            }
            co_return QString();
        };
        return QCoro::waitFor(attempt(o));
    }
};
} // namespace

TEST(MosquesQuery, TextAndFormEncoding) {
    EXPECT_EQ(MosquesService::query(21.4, 39), QString::fromUtf8(kQuery));
    EXPECT_TRUE(MosquesService::query(25, 55.25).contains("(around:5000,25.0,55.25);"));
    EXPECT_EQ(MosquesService::formBody("a b=\"c\"\n*~"), QByteArray("data=a+b%3D%22c%22%0A*%7E"));
    EXPECT_EQ(MosquesService::tryLimitMs(14000), 8000);
    EXPECT_EQ(MosquesService::tryLimitMs(1000), 1000);
    EXPECT_EQ(MosquesService::builtInEndpoints().size(), 4);
    EXPECT_TRUE(
        MosquesService::builtInEndpoints().at(2).path().endsWith("/osm/tools/overpass/api/interpreter"));
}

TEST(MosquesQuery, ElementsAndDistances) {
    const QJsonObject reply = element(R"({"elements":[
        {"type":"node","lat":21.41,"lon":39.0,"tags":{"name":"  Masjid A "}},
        {"type":"way","center":{"lat":21.4,"lon":39.001},"tags":{"name":"   "}},
        {"type":"node","lat":"21.4","lon":39.0},
        {"type":"way","tags":{"name":"no centre"}},
        7]})");
    const QList<Mosque> list = MosquesService::parseElements(reply, 21.4, 39.0);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, "Masjid A");
    EXPECT_EQ(list[1].name, QStringLiteral("مسجد"));
    EXPECT_DOUBLE_EQ(list[1].lat, 21.4);
    EXPECT_NEAR(list[0].distanceMeters, 1112, 2);
    EXPECT_TRUE(MosquesService::parseElements(QJsonObject{}, 0, 0).isEmpty());
    EXPECT_THROW(MosquesService::parseElements(element(R"({"elements":{}})"), 0, 0), std::runtime_error);

    struct Case {
        double m;
        const char *en, *ar;
    } labels[] = {{999.6, "1000 m", "1000 م"},
                  {350.2, "350 m", "350 م"},
                  {1000, "1.0 km", "1.0 كم"},
                  {1234, "1.2 km", "1.2 كم"}};
    for (const Case &c : labels) {
        Mosque m{"x", 0, 0, c.m};
        EXPECT_EQ(m.distanceLabel("en"), c.en);
        EXPECT_EQ(m.distanceLabel("ar"), QString::fromUtf8(c.ar));
    }
}

TEST_F(MosquesTest, PostsTheFormAndSortsByDistance) {
    backend.overpassDefault = element(R"({"elements":[
        {"type":"node","lat":21.41,"lon":39.0,"tags":{"name":"Far"}},
        {"type":"node","lat":21.4,"lon":39.005,"tags":{"name":"Near"}}]})");
    const QList<Mosque> list = run({endpoint("a")});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, "Near");
    const auto reqs = backend.requestsTo("/overpass/a/api/interpreter");
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, MosquesService::formBody(QString::fromUtf8(kQuery)));
    EXPECT_TRUE(reqs[0].headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
}

TEST_F(MosquesTest, FailuresMoveToTheNextEndpoint) {
    backend.overpassReplies.insert("bad", BackendReply::error(429, "busy"));
    BackendReply list;
    list.body = "[1,2]";
    backend.overpassReplies.insert("list", list);
    BackendReply html;
    html.body = "<html>";
    html.contentType = "text/html";
    backend.overpassReplies.insert("html", html);
    // Latin-1 without a charset for a type other than JSON.
    BackendReply latin;
    latin.body = QByteArray("{\"elements\":[{\"lat\":21.4,\"lon\":39.0,\"tags\":{\"name\":\"Caf\xe9\"}}]}");
    latin.contentType = "text/plain";
    backend.overpassReplies.insert("latin", latin);

    EXPECT_EQ(failure({endpoint("bad")}), "Overpass unavailable: Overpass error 429");
    EXPECT_EQ(failure({endpoint("bad"), endpoint("list")}),
              "Overpass unavailable: Overpass returned unexpected body");
    EXPECT_TRUE(failure({endpoint("html")}).startsWith("Overpass unavailable: "));
    const QList<Mosque> got = run({endpoint("bad"), endpoint("html"), endpoint("latin")});
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].name, QStringLiteral("Café"));
    EXPECT_EQ(backend.requestsTo("/overpass/bad/api/interpreter").size(), 3);
}

TEST_F(MosquesTest, EachTryAndTheWholeSearchHaveATimeBudget) {
    // Scaled budgets (the real ones are 8 s a try and 14 s in all), still
    // long beside a loopback request: the first interpreter is cut at one
    // try's limit whether it is silent or keeps a reply trickling in, the
    // second gets what is left of the budget, and the third is never asked.
    // A loaded machine only makes the tries longer, so the search is checked
    // by what it asked and how it ended, with no ceiling on the time it took.
    MosquesService::Options o;
    o.tryMs = 1000;
    o.budgetMs = 1800;
    for (const Fault::Kind first : {Fault::Stall, Fault::Trickle}) {
        SCOPED_TRACE(int(first));
        const QString tag = QString::number(int(first));
        backend.addFault("POST", endpoint("first" + tag).path(), Fault{first});
        backend.addFault("POST", endpoint("second" + tag).path(), Fault{Fault::Stall});
        QElapsedTimer t;
        t.start();
        const QString message =
            failure({endpoint("first" + tag), endpoint("second" + tag), endpoint("third" + tag)}, o);
        EXPECT_GE(t.elapsed(), o.budgetMs);
        EXPECT_EQ(message.toStdString(), "Overpass unavailable: timed out");
        EXPECT_EQ(backend.requestsTo(endpoint("first" + tag).path()).size(), 1);
        EXPECT_EQ(backend.requestsTo(endpoint("second" + tag).path()).size(), 1);
        EXPECT_EQ(backend.requestsTo(endpoint("third" + tag).path()).size(), 0);
    }
}
