#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

#include "core/api/tls_trust.h"
#include "core/crash/crash_reporter.h"
#include "core/crash/stack_trace.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

using namespace std::chrono_literals;

namespace {
class CrashReporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        prefs.setString("api_base_url", backend.baseUrl());
        reporter.setClock([this] { return now; });
        reporter.setSendTimeout(5000ms);
    }
    QList<QJsonObject> sent() const {
        QList<QJsonObject> out;
        for (const auto &r : backend.requestsTo("/api/crash"))
            out << QJsonDocument::fromJson(r.body).object();
        return out;
    }
    void useUnreachableBase() {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        const quint16 port = probe.serverPort();
        probe.close();
        prefs.setString("api_base_url", QString("https://127.0.0.1:%1/backend/public").arg(port));
    }
    void reportNow(const QString &error, const QString &stack = {}, const QString &context = {}) {
        QCoro::waitFor(reporter.report(error, stack, "manual", context));
    }

    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    TestBackend backend;
    CrashReporter reporter{&prefs};
    qint64 now = 1'000'000;
};
} // namespace

TEST(CrashScrub, PersonalDataIsRedacted) {
    const QList<std::pair<QString, QString>> cases{
        {"mail sara.k+x@example.co.uk failed", "mail [redacted] failed"},
        {"Authorization: Bearer abc.def.ghi", "[redacted]"},
        {"header bearer abc123 sent", "header [redacted] sent"},
        {"api_key=XYZ done", "[redacted] done"},
        {"GET https://h.example/api/me?token=abc&x=1 failed",
         "GET https://h.example/api/me?[redacted] failed"},
        {"call +966 55 123 4567 now", "call [redacted] now"},
        {"id 12345678901234567890 kept", "id 12345678901234567890 kept"},
        {R"({"token":"t0k\"en","password":"p@ss word","n":1})",
         R"({"token":"[redacted]","password":"[redacted]","n":1})"},
        // Every key naming a secret, in JSON of either quote, forms, encoded queries and headers.
        {R"({"auth_token":"abc","refreshToken":"r","n":1})",
         R"({"auth_token":"[redacted]","refreshToken":"[redacted]","n":1})"},
        {R"({'token': 'abc', 'client_secret': 42})",
         R"({'token':'[redacted]', 'client_secret':'[redacted]'})"},
        {"login failed password=hunter2 user=x", "login failed [redacted] user=x"},
        {"POST body access_token%3Dabc%26x%3D1", "POST body [redacted]&x=1"},
        {"POST body access_token%253Dabc", "POST body [redacted]"},
        {"X-Api-Key: k123 sent", "[redacted] sent"},
        {"Cookie: session=abc123", "[redacted]"},
        {R"(x "token":"abc {"auth_token":"s3cr3t"})", R"(x "token":"[redacted]"[redacted]"})"},
        // Bare tokens: a JWT, a long letter-digit run.
        {"got eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl back", "got [redacted] back"},
        {"retry with 9f8e7d6c5b4a39281706f5e4d3c2b1a0ffeeddcc", "retry with [redacted]"},
        // Home folders name their user; positions place them.
        {"open /home/sara/.local/share/Nuravo/prefs.sqlite failed",
         "open /home/[redacted]/.local/share/Nuravo/prefs.sqlite failed"},
        {"file:///var/home/sara/Music/a.mp3 and /Users/sara.k/Library/x",
         "file:///var/home/[redacted]/Music/a.mp3 and /Users/[redacted]/Library/x"},
        {R"(C:\Users\Sara Ahmed\AppData\Roaming\x.json)", R"(C:\Users\[redacted]\AppData\Roaming\x.json)"},
        {"c:/users/sara/Documents", "c:/users/[redacted]/Documents"},
        {"open /home/Sara Ahmed/.config/Nuravo/x failed", "open /home/[redacted]/.config/Nuravo/x failed"},
        {"/home/sara failed to open /etc/x", "/home/[redacted] failed to open /etc/x"},
        {R"({"path":"\/home\/sara\/.local\/share\/Nuravo\/prefs.sqlite"})",
         R"({"path":"\/home\/[redacted]\/.local\/share\/Nuravo\/prefs.sqlite"})"},
        {R"({"path":"\/home\/Sara Ahmed\/Music"})", R"({"path":"\/home\/[redacted]\/Music"})"},
        {"read /media/sara/USB/a.mp3 and /run/media/sara/Disk/b.wav",
         "read /media/[redacted]/USB/a.mp3 and /run/media/[redacted]/Disk/b.wav"},
        {"socket /tmp/runtime-sara/nuravo busy", "socket /tmp/runtime-[redacted]/nuravo busy"},
        // Homes written other ways: under WSL, by the user's name, doubled slashes, numbered
        // home folders, a network share; "~/" (one's own) and a destructor stay.
        {"open /mnt/c/Users/Sara Ahmed/AppData/x and /mnt/d/users/sara/y",
         "open /mnt/c/Users/[redacted]/AppData/x and /mnt/d/users/[redacted]/y"},
        {"read ~sara/.config/x, ~/.config/y at Store::~Store()",
         "read ~[redacted]/.config/x, ~/.config/y at Store::~Store()"},
        {"open /home//sara/x and /home2/sara/y and /export/home3/sara",
         "open /home//[redacted]/x and /home2/[redacted]/y and /export/home3/[redacted]"},
        {R"(copy \\files\home$\Sara Ahmed\Music\a.mp3 and \\nas\Users\sara\b)",
         R"(copy \\files\home$\[redacted]\Music\a.mp3 and \\nas\Users\[redacted]\b)"},
        {"place lat=24.7136 lng=46.6753 saved", "place lat=[redacted] lng=[redacted] saved"},
        {R"({"name":"Riyadh","latitude":24.7136,"longitude":46.6753})",
         R"({"name":"Riyadh","latitude":[redacted],"longitude":[redacted]})"},
        {"fix at 24.7136, 46.6753 taken, or (-33.87,151.21)", "fix at [redacted] taken, or ([redacted])"},
        {"Qt 6.4.2 took 1.25 s on page 12", "Qt 6.4.2 took 1.25 s on page 12"},
        // Positions in degrees, or with their hemisphere; a bearing alone stays.
        {"fix 24.7136° N, 46.6753° E taken", "fix [redacted], [redacted] taken"},
        {"at 24°42'49\"N 46°40'31\"E", "at [redacted] [redacted]"},
        {"at N24.7136 E46.6753 now", "at [redacted] [redacted] now"},
        {"at 24.7136N,46.6753E", "at [redacted],[redacted]"},
        {"fix 24.7136°, 46.6753° taken", "fix [redacted] taken"},
        {"qibla 136.52° from north", "qibla 136.52° from north"},
        // Decimal commas, as many locales write them, and the interface's own Arabic form.
        {"fix at 24,7136 46,6753, or 24,7136; 46,6753 taken", "fix at [redacted], or [redacted] taken"},
        {"place lat=24,7136 lng=-46,6753 saved", "place lat=[redacted] lng=[redacted] saved"},
        {"fix 24,7136° N, 46,6753° E or N24,7136 E46,6753",
         "fix [redacted], [redacted] or [redacted] [redacted]"},
        {"موقعك (٢٤٫٧١٣٦٥, ٤٦٫٦٧٥٣٠)", "موقعك ([redacted])"},
        {"took 1,25 s for 12,000 rows; 3,5 MB", "took 1,25 s for 12,000 rows; 3,5 MB"},
        // Code locations stay readable.
        {"AuthService::login failed at KeyStore::read", "AuthService::login failed at KeyStore::read"},
        {"#2 _ZN11AuthService5loginERK7QStringS2_", "#2 _ZN11AuthService5loginERK7QStringS2_"},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(CrashReporter::scrub(in), out);
    }
}

TEST(CrashScrub, AHomeOutsideTheUsualFoldersIsCut) {
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/srv/people/sara");
    const QString out =
        CrashReporter::scrub("read /srv/people/sara/.config/Nuravo/x failed; /srv/people/sarah kept");
    qputenv("HOME", saved);
    EXPECT_EQ(out, "read ~/.config/Nuravo/x failed; /srv/people/sarah kept");
}

TEST_F(CrashReporterTest, ReportShapeHeadersAndScrubBeforeCut) {
    QCoro::waitFor(reporter.init());
    const QString secretAtEnd = QString(490, 'x') + " me@example.org";
    reporter.setOwnFramePrefix("nuravo(");
    reportNow(secretAtEnd, "#0 libc.so(x+0x1)\n#1 SyncService::run (nuravo(+0x2a))\n", "ctx");
    const auto reqs = backend.requestsTo("/api/crash");
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_FALSE(reqs[0].headers.contains("authorization"));
    EXPECT_EQ(reqs[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(reqs[0].headers.value("accept"), "application/json");
    EXPECT_TRUE(reqs[0].body.startsWith(R"({"message":")"));
    const QJsonObject o = QJsonDocument::fromJson(reqs[0].body).object();
    EXPECT_EQ(o.keys().size(), 7);
    EXPECT_FALSE(o.value("message").toString().contains("@"));
    EXPECT_EQ(o.value("message").toString().size(), 500);
    EXPECT_EQ(o.value("location").toString(), "#1 SyncService::run (nuravo(+0x2a))");
    EXPECT_EQ(o.value("kind").toString(), "manual");
    EXPECT_FALSE(o.value("platform").toString().isEmpty());
    EXPECT_TRUE(reporter.queue().isEmpty());
}

TEST_F(CrashReporterTest, DedupeWindowAndRateLimit) {
    reportNow("same", {}, "here");
    now += 900;
    reportNow("same", {}, "here");
    EXPECT_EQ(sent().size(), 1);
    now += 60'000;
    reportNow("same", {}, "here");
    EXPECT_EQ(sent().size(), 2);

    backend.clearRequests();
    now += 120'000;
    for (int i = 0; i < 11; ++i) {
        now += 1000;
        reportNow(QString("error %1").arg(i));
    }
    ASSERT_EQ(sent().size(), 10);
    EXPECT_EQ(sent().last().value("message").toString(), "error 9");
    EXPECT_TRUE(reporter.queue().isEmpty()); // the dropped eleventh is not queued
    now += 60'000;
    reportNow("later");
    EXPECT_EQ(sent().size(), 11);
}

TEST_F(CrashReporterTest, ReportFromAWorkerThreadIsSent) {
    std::thread worker([this] { reporter.reportError("from a worker", {}, "async"); });
    worker.join();
    for (int i = 0; i < 2000 && sent().isEmpty(); ++i)
        QCoro::waitFor(QCoro::sleepFor(10ms));
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent()[0].value("kind").toString(), "async");
}

TEST_F(CrashReporterTest, ServerErrorCountsAsSent) {
    backend.addFault("POST", "/api/crash", {Fault::Status, 500});
    reportNow("boom");
    EXPECT_EQ(sent().size(), 1);
    EXPECT_TRUE(reporter.queue().isEmpty());
}

// An answer is all it takes: a reply announced far larger than a crash
// endpoint's is neither read nor waited for.
TEST_F(CrashReporterTest, AnAnswerCountsAsSentWithoutItsBody) {
    reporter.setSendTimeout(60000ms);
    backend.route("POST", "/api/crash", Access::Public, [](const BackendRequest &) {
        BackendReply r = BackendReply::json({{"ok", true}});
        r.announcedLength = 300LL * 1024 * 1024;
        return r;
    });
    QElapsedTimer took;
    took.start();
    reportNow("boom");
    EXPECT_LT(took.elapsed(), 60000);
    EXPECT_EQ(sent().size(), 1);
    EXPECT_TRUE(reporter.queue().isEmpty());
}

TEST_F(CrashReporterTest, PlainHttpBaseSendsNothing) {
    prefs.setString("api_base_url", QString("http://127.0.0.1:%1/backend/public").arg(backend.port()));
    reportNow("boom");
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(reporter.queue().size(), 1);
}

TEST_F(CrashReporterTest, QueueKeepsNewestAndFlushesOldestFirstUntilAFailure) {
    useUnreachableBase();
    for (int i = 0; i < 25; ++i) {
        now += 61'000;
        reportNow(QString("queued %1").arg(i));
    }
    const QStringList q = reporter.queue();
    ASSERT_EQ(q.size(), CrashReporter::kQueueCap);
    EXPECT_TRUE(q.first().contains("queued 5"));
    EXPECT_TRUE(q.last().contains("queued 24"));

    prefs.setString("api_base_url", backend.baseUrl());
    backend.addFault("POST", "/api/crash", {Fault::Drop, 0, 0, {}, 1, 3});
    QCoro::waitFor(reporter.flushQueue());
    ASSERT_EQ(sent().size(), 4); // three sent, the fourth failed and stopped the flush
    EXPECT_EQ(sent()[0].value("message").toString(), "queued 5");
    EXPECT_EQ(sent()[2].value("message").toString(), "queued 7");
    ASSERT_EQ(reporter.queue().size(), 17);
    EXPECT_TRUE(reporter.queue().first().contains("queued 8"));

    backend.clearRequests();
    QCoro::waitFor(reporter.flushQueue());
    EXPECT_EQ(sent().size(), 17);
    EXPECT_FALSE(prefs.contains("crash_report_queue"));
}

TEST_F(CrashReporterTest, ReportQueuedDuringFlushIsKept) {
    reporter.enqueueNow("first", {}, "manual");
    reporter.enqueueNow("second", {}, "manual");
    backend.addFault("POST", "/api/crash", {Fault::None, 0, 150, {}, 2});
    auto flush = reporter.flushQueue();
    QCoro::waitFor(QCoro::sleepFor(50ms));
    reporter.enqueueNow("late", {}, "manual");
    QCoro::waitFor(std::move(flush));
    const QStringList q = reporter.queue();
    ASSERT_EQ(q.size(), 1);
    EXPECT_TRUE(q.first().contains("\"late\""));
}

TEST(CrashStack, CaptureNamesFunctions) {
    const QString stack = StackTrace::capture();
    EXPECT_FALSE(stack.isEmpty());
    EXPECT_TRUE(stack.startsWith("#0 "));
    EXPECT_TRUE(stack.contains("testing::")) << stack.toStdString();
}

TEST(CrashTerminateDeathTest, TerminateQueuesTheReportSynchronously) {
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.sqlite");
    EXPECT_DEATH(
        {
            PreferenceStore store(path);
            CrashReporter reporter(&store);
            reporter.installTerminateHandler();
            try {
                throw std::runtime_error("fatal for user a@b.org");
            } catch (...) {
                std::terminate();
            }
        },
        "");
    PreferenceStore reopened(path);
    const QStringList q = reopened.getStringList("crash_report_queue").value_or(QStringList{});
    ASSERT_EQ(q.size(), 1);
    const QJsonObject o = QJsonDocument::fromJson(q.first().toUtf8()).object();
    EXPECT_EQ(o.value("message").toString(), "fatal for user [redacted]");
    EXPECT_EQ(o.value("kind").toString(), "async");
    EXPECT_FALSE(o.value("stack").toString().isEmpty());
}
