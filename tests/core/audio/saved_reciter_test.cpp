#include "core/api/tls_trust.h"
#include "core/audio/saved_reciter_service.h"
#include "core/recording/recording_store.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/file_size_limit.h"

#include <QCoroTask>
#include <QDir>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const QByteArray kId3 = QByteArray("ID3\x04\x00\x00", 6) + QByteArray(200, '\x01');
const QByteArray kFrameSync = QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(200, '\x02');

// Sends the headers and the first bytes of a body, then nothing more.
class StallingServer : public QObject {
  public:
    QSslServer server;
    StallingServer() {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(TestCertificate::trusted().certificate);
        conf.setPrivateKey(TestCertificate::trusted().key);
        server.setSslConfiguration(conf);
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (auto *socket = qobject_cast<QSslSocket *>(server.nextPendingConnection())) {
                connect(socket, &QSslSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 100000\r\n\r\n");
                    socket->write(kId3);
                });
            }
        });
        server.listen(QHostAddress::LocalHost);
    }
};

class SavedReciterTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    RecordingStore store{&prefs, dir.filePath("docs/recordings")};
    SavedReciterService service{&store, &prefs, dir.filePath("docs/saved_recitations")};
    TestBackend backend;
    QByteArray body = kId3;
    QByteArray contentType = "audio/mpeg";
    int status = 200;
    std::optional<qint64> announced; // a length header that differs from the body
    SavedReciter reciter{"القارئ", "Reciter_64kbps", {}, "reciter/murattal/"};

    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        backend.route("GET", "/data/:folder/:file", Access::Public, [this](const BackendRequest &) {
            BackendReply r;
            r.status = status;
            r.body = body;
            r.contentType = contentType;
            r.announcedLength = announced;
            return r;
        });
        backend.route("GET", "/surahs/:a/:b/:file", Access::Public, [this](const BackendRequest &) {
            BackendReply r;
            r.body = body;
            r.contentType = contentType;
            return r;
        });
        ASSERT_TRUE(backend.start());
        prefs.setString(SavedReciterService::kAyahHostKey, backend.origin() + TestBackend::basePath() + "/");
        reciter.surahBaseUrl = backend.baseUrl() + "/surahs/";
        service.setTimeouts(5s, 500ms);
    }
    QStringList savedFiles() const { return QDir(service.folder()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(SavedReciterTest, SavesAnAyahAndRegistersIt) {
    const auto r = QCoro::waitFor(service.saveAyah(reciter, 2, 255, "البقرة"));
    ASSERT_TRUE(r);
    const QString file = QDir(service.folder()).filePath("saved_Reciter_64kbps_002255.mp3");
    EXPECT_EQ(r->filePath, file);
    EXPECT_TRUE(r->id.startsWith("saved_"));
    EXPECT_EQ(r->kind, "saved");
    EXPECT_EQ(r->reciter, "القارئ");
    EXPECT_EQ(r->title, "البقرة • آية 255 — القارئ");
    EXPECT_EQ(r->surahNumber, 2);
    EXPECT_EQ(r->ayahNumber, 255);
    EXPECT_EQ(store.items().size(), 1);
    EXPECT_EQ(backend.requests().last().path, "/data/Reciter_64kbps/002255.mp3");
    EXPECT_EQ(savedFiles(), QStringList{"saved_Reciter_64kbps_002255.mp3"});

    // Saved again: the file and its entry are reused, nothing is fetched.
    backend.clearRequests();
    const auto again = QCoro::waitFor(service.saveAyah(reciter, 2, 255, "البقرة"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, r->id);
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(store.items().size(), 1);
}

TEST_F(SavedReciterTest, SavesASurahUnderItsSlug) {
    body = kFrameSync;
    const auto r = QCoro::waitFor(service.saveSurah(reciter, 18, "الكهف"));
    ASSERT_TRUE(r);
    EXPECT_EQ(QFileInfo(r->filePath).fileName(), "saved_surah_reciter_murattal_018.mp3");
    EXPECT_EQ(r->title, "سورة الكهف — القارئ");
    EXPECT_EQ(r->ayahNumber, 1);
    EXPECT_EQ(backend.requests().last().path, "/surahs/reciter/murattal/018.mp3");

    reciter.surahBaseUrl.clear();
    backend.clearRequests();
    EXPECT_FALSE(QCoro::waitFor(service.saveSurah(reciter, 19, "مريم")));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(SavedReciterTest, RefusedBodiesLeaveNothingBehind) {
    struct Case {
        const char *what;
        int status;
        QByteArray type, body;
    };
    const Case cases[] = {
        {"404", 404, "audio/mpeg", kId3},
        {"HTML with a character set", 200, "Text/HTML; charset=UTF-8", kId3},
        {"HTML document as audio", 200, "audio/mpeg", "<!DOCTYPE html><html></html>"},
        {"two bytes", 200, "audio/mpeg", "\xFF\xFB"},
        {"empty", 200, "audio/mpeg", ""},
        {"sync bits missing", 200, "audio/mpeg", QByteArray("\xFF\x1B\x90", 3) + QByteArray(100, 'x')},
    };
    for (const Case &c : cases) {
        status = c.status;
        contentType = c.type;
        body = c.body;
        EXPECT_FALSE(QCoro::waitFor(service.saveAyah(reciter, 1, 1, "الفاتحة"))) << c.what;
        EXPECT_TRUE(savedFiles().isEmpty()) << c.what;
        EXPECT_TRUE(store.items().isEmpty()) << c.what;
    }
}

// A file that did not get every byte of the body is never listed: the disk
// filled during its last piece, or the body ended before its announced length.
TEST_F(SavedReciterTest, CutShortFilesAreNotListed) {
    body = kId3 + QByteArray(400000, '\x01');
    for (const bool diskFull : {true, false}) {
        SCOPED_TRACE(diskFull ? "disk full" : "body shorter than announced");
        announced = diskFull ? std::nullopt : std::optional<qint64>(body.size() + 5000);
        std::optional<Recording> saved;
        {
            std::optional<FileSizeLimit> full;
            if (diskFull)
                full.emplace(395000);
            saved = QCoro::waitFor(service.saveAyah(reciter, 2, 255, "البقرة"));
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(savedFiles().isEmpty());
        store.reloadFromSync();
        EXPECT_TRUE(store.items().isEmpty());
    }
    // With room and the whole body the same save succeeds.
    announced.reset();
    ASSERT_TRUE(QCoro::waitFor(service.saveAyah(reciter, 2, 255, "البقرة")));
    EXPECT_EQ(QFileInfo(store.items().value(0).filePath).size(), body.size());
}

// A reciter on a host of its own that names ayahs by their running number.
TEST_F(SavedReciterTest, AyahFromItsOwnHostByRunningNumber) {
    backend.route("GET", "/numbered/:a/:b/:file", Access::Public, [this](const BackendRequest &) {
        BackendReply r;
        r.body = body;
        r.contentType = contentType;
        return r;
    });
    SavedReciter numbered{"قارئ", "128/ar.reciter", {}, {}, backend.baseUrl() + "/numbered/", true};
    const auto r = QCoro::waitFor(service.saveAyah(numbered, 2, 255, "البقرة"));
    ASSERT_TRUE(r);
    EXPECT_EQ(backend.requests().last().path, "/numbered/128/ar.reciter/262.mp3");
    EXPECT_EQ(r->filePath, QDir(service.folder()).filePath("saved_128_ar.reciter_262.mp3"));
    EXPECT_EQ(SavedReciterService::runningNumber(1, 1), 1);
    EXPECT_EQ(SavedReciterService::runningNumber(114, 6), 6236);
    EXPECT_EQ(SavedReciterService::runningNumber(1, 8), 0);
    EXPECT_FALSE(QCoro::waitFor(service.saveAyah(numbered, 115, 1, "")));
}

TEST_F(SavedReciterTest, StalledOrSilentHostsFail) {
    StallingServer stalling;
    prefs.setString(SavedReciterService::kAyahHostKey,
                    QString("https://127.0.0.1:%1").arg(stalling.server.serverPort()));
    EXPECT_FALSE(QCoro::waitFor(service.saveAyah(reciter, 1, 2, "الفاتحة")));
    EXPECT_TRUE(savedFiles().isEmpty());

    // No answer at all within the header time-out.
    service.setTimeouts(500ms, 500ms);
    prefs.setString(SavedReciterService::kAyahHostKey, backend.origin() + TestBackend::basePath());
    backend.addFault("GET", "/data/Reciter_64kbps/001003.mp3", Fault{Fault::Stall});
    EXPECT_FALSE(QCoro::waitFor(service.saveAyah(reciter, 1, 3, "الفاتحة")));
    EXPECT_TRUE(savedFiles().isEmpty());

    // Plain http is never fetched.
    prefs.setString(SavedReciterService::kAyahHostKey, "http://127.0.0.1:9");
    EXPECT_FALSE(QCoro::waitFor(service.saveAyah(reciter, 1, 4, "الفاتحة")));
    EXPECT_TRUE(store.items().isEmpty());
}

TEST_F(SavedReciterTest, Helpers) {
    EXPECT_EQ(SavedReciterService::_pad3(7), "007");
    EXPECT_EQ(SavedReciterService::_pad3(114), "114");
    EXPECT_EQ(SavedReciterService::_pad3(1234), "1234");
    EXPECT_EQ(SavedReciterService::_slug("abc/def-1/"), "abc_def_1");
    EXPECT_EQ(SavedReciterService::_slug("//a  b//"), "a_b");
}
} // namespace
