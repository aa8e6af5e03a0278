#include "core/api/tls_trust.h"
#include "core/clock/app_clock.h"
#include "core/devotions/knowledge_online.h"
#include "network_access.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/failing_network.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using WikiExtract::Failure;

namespace {
std::optional<Failure> failureOf(const std::variant<WikiExtract::Article, Failure> &v) {
    if (const auto *f = std::get_if<Failure>(&v))
        return *f;
    return std::nullopt;
}
} // namespace

// Both output formats of the query module, and every way a reply can fail to
// be one article.
TEST(WikiExtract, ParsesOnePageOrSaysWhyNot) {
    struct Case {
        const char *what;
        QByteArray body;
        std::optional<Failure> failure;
        qint64 revision = 0;
    };
    const Case cases[] = {
        {"newer format",
         R"({"batchcomplete":true,"query":{"pages":[{"pageid":7,"ns":0,"title":"Abu Bakr","lastrevid":42,"extract":"Line one.\nLine two."}]}})",
         std::nullopt, 42},
        {"older format, by page id",
         R"({"query":{"pages":{"7":{"pageid":7,"ns":0,"title":"Abu Bakr","extract":"Line one.\nLine two."}}}})",
         std::nullopt, 0},
        {"revision out of range",
         R"({"query":{"pages":[{"title":"Abu Bakr","lastrevid":-3,"extract":"Line one.\nLine two."}]}})",
         std::nullopt, 0},
        {"missing, newer", R"({"query":{"pages":[{"ns":0,"title":"Nobody","missing":true}]}})",
         Failure::notFound},
        {"missing, older", R"({"query":{"pages":{"-1":{"ns":0,"title":"Nobody","missing":""}}}})",
         Failure::notFound},
        {"invalid title", R"({"query":{"pages":[{"title":"[[","invalid":true,"invalidreason":"x"}]}})",
         Failure::notFound},
        {"an API error", R"({"error":{"code":"badvalue","info":"x"}})", Failure::badReply},
        {"no pages", R"({"batchcomplete":true,"query":{}})", Failure::badReply},
        {"two pages", R"({"query":{"pages":[{"title":"A","extract":"a"},{"title":"B","extract":"b"}]}})",
         Failure::badReply},
        {"extract not text", R"({"query":{"pages":[{"title":"A","extract":{"x":1}}]}})", Failure::badReply},
        {"no extract", R"({"query":{"pages":[{"title":"A"}]}})", Failure::badReply},
        {"page not an object", R"({"query":{"pages":["A"]}})", Failure::badReply},
        {"empty text", R"({"query":{"pages":[{"title":"A","extract":" \n\t "}]}})", Failure::empty},
        {"an HTML page", "<!DOCTYPE html><html><body>Error</body></html>", Failure::badReply},
        {"a list", "[1,2]", Failure::badReply},
        {"cut short", R"({"query":{"pages":[{"title":"A","extract":"Line)", Failure::badReply},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = WikiExtract::parse(c.body);
        EXPECT_EQ(failureOf(result), c.failure);
        if (const auto *a = std::get_if<WikiExtract::Article>(&result)) {
            EXPECT_EQ(a->title, QStringLiteral("Abu Bakr"));
            EXPECT_EQ(a->text, QStringLiteral("Line one.\nLine two."));
            EXPECT_EQ(a->revision, c.revision);
        }
    }
}

// The address follows the edition and carries the title whole, whatever
// characters it holds, as a server that reads "+" as a space decodes it.
TEST(KnowledgeOnline, RequestAddressPerEdition) {
    KnowledgeOnline &online = KnowledgeOnline::instance();
    online.reset();
    EXPECT_FALSE(online.requestUrl(QStringLiteral("fr"), QStringLiteral("Abu Bakr")));
    EXPECT_FALSE(online.requestUrl(QStringLiteral("en"), QStringLiteral("  ")));
    EXPECT_FALSE(online.setApiTemplate(QStringLiteral("http://{edition}.example.org/w/api.php")));
    EXPECT_FALSE(online.setApiTemplate(QStringLiteral("https://example.org/w/api.php")));
    for (const QString title : {QStringLiteral("أبو بكر الصديق"), QStringLiteral("Salman the Persian"),
                                QStringLiteral("A&B=C+D %20/é")}) {
        const auto url = online.requestUrl(QStringLiteral("ar"), title);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->host(), QStringLiteral("ar.wikipedia.org"));
        EXPECT_EQ(url->path(), QStringLiteral("/w/api.php"));
        QString titles;
        for (const QByteArray &pair : url->query(QUrl::FullyEncoded).toLatin1().split('&')) {
            const QList<QByteArray> kv = pair.split('=');
            ASSERT_EQ(kv.size(), 2) << pair.constData();
            if (kv[0] == "titles")
                titles = QUrl::fromPercentEncoding(QByteArray(kv[1]).replace('+', ' '));
        }
        EXPECT_EQ(titles, title);
        const QUrlQuery q(*url);
        EXPECT_EQ(q.queryItemValue(QStringLiteral("explaintext")), QStringLiteral("1"));
        EXPECT_EQ(q.queryItemValue(QStringLiteral("formatversion")), QStringLiteral("2"));
    }
}

namespace {
class KnowledgeOnlineTest : public ::testing::Test {
  protected:
    TestBackend backend;
    QTemporaryDir cache;
    KnowledgeOnline &online = KnowledgeOnline::instance();
    QDate today{2026, 12, 18};
    const QString en = QStringLiteral("en");
    const QString title = QStringLiteral("Abu Bakr");

    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.installWikiRoutes();
        backend.wikiArticles[en][title] = QStringLiteral("First text.");
        online.reset();
        ASSERT_TRUE(online.setApiTemplate(backend.wikiApiTemplate()));
        online.setCacheDir(cache.path());
        Clock::setApp(Clock{[this] { return QDateTime(today, QTime(12, 0), Qt::UTC); }, QTimeZone::utc()});
    }
    void TearDown() override {
        online.reset();
        Clock::resetApp();
    }
    KnowledgeOnline::Result fetch(const QString &t) { return QCoro::waitFor(online.fetch(en, t)); }
    int requests() const { return backend.requestsTo(backend.wikiApiPath(en)).size(); }
    QStringList cachedFiles() const { return QDir(cache.path()).entryList(QDir::Files); }
};
} // namespace

TEST_F(KnowledgeOnlineTest, FetchCachesTheTextWholeAndNamesTheClient) {
    const auto result = fetch(title);
    ASSERT_TRUE(result.article);
    EXPECT_EQ(result.article->text, QStringLiteral("First text."));
    ASSERT_EQ(requests(), 1);
    const RecordedRequest r = backend.requestsTo(backend.wikiApiPath(en)).first();
    // The encyclopedia's policy: the client's name, version and a contact.
    const QString agent = QString::fromLatin1(r.headers.value("user-agent"));
    EXPECT_EQ(agent, QString::fromLatin1(NetworkAccess::userAgent()));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Nuravo/\\S+ \\([^()]+\\) Qt/\\S+$")).match(agent).hasMatch())
        << agent.toStdString();
    const auto copy = online.cached(en, title);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text, QStringLiteral("First text."));
    EXPECT_EQ(copy->revision, 123456789);
    EXPECT_EQ(copy->fetched, today);
    // Another edition or title has no copy of its own.
    EXPECT_FALSE(online.cached(QStringLiteral("ar"), title));
    EXPECT_FALSE(online.cached(en, QStringLiteral("Umar")));
}

// Nothing is kept from a reply that is not an article.
TEST_F(KnowledgeOnlineTest, FailuresKeepNothing) {
    const QByteArray big(WikiExtract::kMaxReplyBytes + 1024, 'x');
    struct Case {
        const char *what;
        std::function<void()> arrange;
        Failure failure;
    };
    const Case cases[] = {
        {"missing article", [] {}, Failure::notFound},
        {"wrong shape",
         [&] {
             backend.addFault("GET", backend.wikiApiPath(en),
                              Fault{Fault::Body, 200, 0, {}, 1, 0, R"({"query":{}})"});
         },
         Failure::badReply},
        {"an HTML page",
         [&] {
             backend.addFault("GET", backend.wikiApiPath(en), Fault{Fault::HtmlPage, 200});
         },
         Failure::badReply},
        {"oversized",
         [&] {
             backend.addFault("GET", backend.wikiApiPath(en), Fault{Fault::Body, 200, 0, {}, 1, 0, big});
         },
         Failure::tooLarge},
        {"server error",
         [&] {
             backend.addFault("GET", backend.wikiApiPath(en), Fault{Fault::Status, 503});
         },
         Failure::serverError},
        {"empty text", [&] { backend.wikiArticles[en][QStringLiteral("Umar")] = QStringLiteral("  "); },
         Failure::empty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.clearFaults();
        c.arrange();
        const auto result = fetch(QStringLiteral("Umar"));
        EXPECT_FALSE(result.article);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_TRUE(cachedFiles().isEmpty()) << cachedFiles().join(' ').toStdString();
    }
}

// The cache is kept within its cap: an article as large as a reply may be
// is cached and read back, though the copy adds the edition and dates. A
// copy is written as a new file in its place: a link put there is neither
// read nor written through.
TEST_F(KnowledgeOnlineTest, AnArticleAtItsCapIsCachedAndALinkIsNeverWrittenThrough) {
    ASSERT_TRUE(fetch(title).article);
    ASSERT_EQ(cachedFiles().size(), 1);
    const QString path = QDir(cache.path()).filePath(cachedFiles().first());
    // Someone else's file, holding a copy of the same article, linked in its place.
    QTemporaryDir elsewhere;
    const QString theirs = elsewhere.filePath(QStringLiteral("theirs.json"));
    ASSERT_TRUE(QFile::copy(path, theirs));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(theirs, path));
    const auto readWhole = [](const QString &p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = readWhole(theirs);
    EXPECT_FALSE(online.cached(en, title)) << "a link is not read";
    backend.wikiArticles[en][title] = QStringLiteral("Second text.");
    ASSERT_TRUE(fetch(title).article);
    EXPECT_EQ(readWhole(theirs), before) << "written through the link";
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    const auto second = online.cached(en, title);
    EXPECT_TRUE(second && second->text == QStringLiteral("Second text."));

    // An answer as large as one may be, in as short a wrapper as the API writes.
    const QByteArray head = R"({"query":{"pages":[{"title":"Abu Bakr","extract":")";
    const QByteArray tail = R"("}]}})";
    const QByteArray atCap =
        head + QByteArray(WikiExtract::kMaxReplyBytes - head.size() - tail.size(), 'x') + tail;
    backend.addFault("GET", backend.wikiApiPath(en), Fault{Fault::Body, 200, 0, {}, 1, 0, atCap});
    const auto result = fetch(title);
    ASSERT_TRUE(result.article);
    const auto copy = online.cached(en, title);
    ASSERT_TRUE(copy) << "an article at its cap is cached";
    EXPECT_EQ(copy->text, result.article->text);
    EXPECT_LE(QFileInfo(path).size(), WikiExtract::kMaxCachedBytes);
}

// No name looked up is no connection; a refused or dropped connection is a
// server that did not answer.
TEST_F(KnowledgeOnlineTest, TransportFailuresSayTheirCause) {
    FailingNetwork network;
    online.setNetworkAccess(&network);
    const std::pair<QNetworkReply::NetworkError, Failure> cases[] = {
        {QNetworkReply::HostNotFoundError, Failure::offline},
        {QNetworkReply::TemporaryNetworkFailureError, Failure::offline},
        {QNetworkReply::ConnectionRefusedError, Failure::unreachable},
        {QNetworkReply::TimeoutError, Failure::unreachable},
        {QNetworkReply::SslHandshakeFailedError, Failure::unreachable},
    };
    for (const auto &[error, failure] : cases) {
        network.error = error;
        EXPECT_EQ(fetch(title).failure, failure) << int(error);
    }
    network.error = QNetworkReply::NoError;
    backend.addFault("GET", backend.wikiApiPath(en), Fault{Fault::Drop});
    EXPECT_EQ(fetch(title).failure, Failure::unreachable);
    EXPECT_TRUE(cachedFiles().isEmpty());
}

// A cached copy is asked for again once a week at most: a new text replaces
// it; a failure keeps it and waits another week.
TEST_F(KnowledgeOnlineTest, RefreshesOnceAWeek) {
    ASSERT_TRUE(fetch(title).article);
    backend.wikiArticles[en][title] = QStringLiteral("Second text.");
    QSignalSpy refreshed(&online, &KnowledgeOnline::refreshed);
    const QDate first = today;
    today = first.addDays(6);
    online.refreshIfDue(*online.cached(en, title));
    EXPECT_EQ(requests(), 1);

    today = first.addDays(7);
    online.refreshIfDue(*online.cached(en, title));
    ASSERT_TRUE(refreshed.wait(10000));
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(online.cached(en, title)->text, QStringLiteral("Second text."));
    EXPECT_EQ(online.cached(en, title)->fetched, today);

    today = first.addDays(14);
    backend.addFault("GET", backend.wikiApiPath(en), Fault{Fault::Status, 500});
    online.refreshIfDue(*online.cached(en, title));
    ASSERT_TRUE(refreshed.wait(10000));
    EXPECT_EQ(requests(), 3);
    const auto kept = online.cached(en, title);
    EXPECT_EQ(kept->text, QStringLiteral("Second text."));
    EXPECT_EQ(kept->fetched, first.addDays(7));
    EXPECT_EQ(kept->checked, today);

    today = first.addDays(15);
    online.refreshIfDue(*online.cached(en, title));
    EXPECT_EQ(requests(), 3);
}
