#include "audio/mpv_player.h"
#include "network_access.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {
// A plain HTTP server on the loopback that keeps the head of every request
// and answers each with `answer`.
class HeadRecorder : public QObject {
  public:
    QByteArray answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    QList<QByteArray> heads;
    int connections = 0;

    HeadRecorder() {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray &buffer = pending[socket];
                    buffer += socket->readAll();
                    const qsizetype end = buffer.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    heads << buffer.left(end);
                    socket->write(answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url(const QString &path = QStringLiteral("/file.mp3")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }
    int port() const { return server.serverPort(); }
    std::string userAgentOf(qsizetype i) const {
        for (const QByteArray &line : heads.value(i).split('\n'))
            if (line.toLower().startsWith("user-agent:"))
                return line.mid(11).trimmed().toStdString();
        return "<none>";
    }

  private:
    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};

// Refuses one server's port on top of the tests' own gate, for one test.
class RefusingPort {
  public:
    explicit RefusingPort(int port) {
        previous = NetworkAccess::setGate([this, port](const QUrl &url) {
            ++asked;
            return url.port() != port && (!previous || previous(url));
        });
    }
    ~RefusingPort() { NetworkAccess::setGate(previous); }
    int asked = 0;

  private:
    NetworkAccess::Gate previous;
};

bool finished(QNetworkReply *reply) {
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000);
}
} // namespace

// The agent names the application, its version, a contact and Qt, and
// replaces whatever the caller set, on every kind of request.
TEST(NetworkAccess, EveryRequestNamesTheApplication) {
    const QByteArray agent = NetworkAccess::userAgent();
    const QRegularExpression shape(
        QStringLiteral("^Nuravo/%1 \\([ -'*-~]+\\) Qt/%2$")
            .arg(QRegularExpression::escape(QStringLiteral(NURAVO_PROJECT_VERSION)),
                 QRegularExpression::escape(QString::fromLatin1(qVersion()))));
    EXPECT_TRUE(shape.match(QString::fromLatin1(agent)).hasMatch()) << agent.constData();

    HeadRecorder server;
    const std::unique_ptr<QNetworkAccessManager> network(NetworkAccess::create());
    struct Case {
        const char *what;
        QByteArray callersAgent;
        bool post;
    };
    const Case cases[] = {
        {"a request that sets none", {}, false},
        {"a request that names another client", "Qt/Sura-Folio", false},
        {"a post that sets the browser's", "Mozilla/5.0", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QNetworkRequest request(server.url());
        if (!c.callersAgent.isEmpty())
            request.setHeader(QNetworkRequest::UserAgentHeader, c.callersAgent);
        std::unique_ptr<QNetworkReply> reply(c.post ? network->post(request, QByteArray("x=1"))
                                                    : network->get(request));
        ASSERT_TRUE(finished(reply.get()));
        ASSERT_EQ(server.heads.size(), &c - cases + 1);
        EXPECT_EQ(server.userAgentOf(server.heads.size() - 1), agent.toStdString());
    }
}

// An address the gate refuses is never connected to, asked directly or
// reached by a redirect from one it lets through; the request fails.
TEST(NetworkAccess, RefusedAddressesNeverGoOut) {
    HeadRecorder allowed, refused;
    allowed.answer = "HTTP/1.1 302 Found\r\nLocation: " + refused.url().toEncoded() +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const RefusingPort gate(refused.port());
    const std::unique_ptr<QNetworkAccessManager> network(NetworkAccess::create());
    struct Case {
        const char *what;
        QUrl url;
        int allowedHeads;
    };
    const Case cases[] = {{"asked directly", refused.url(), 0}, {"through a redirect", allowed.url(), 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QNetworkReply> reply(network->get(QNetworkRequest(c.url)));
        ASSERT_TRUE(finished(reply.get()));
        EXPECT_NE(reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(allowed.heads.size(), c.allowedHeads);
        EXPECT_EQ(refused.connections, 0);
    }
    EXPECT_GE(gate.asked, 3); // the direct address, the allowed one and its redirect
}

// The media player's streams carry the same agent, and a refused stream is
// reported as failed without being opened.
TEST(NetworkAccess, PlayerStreamsNameTheApplicationAndPassTheGate) {
    HeadRecorder allowed, refused;
    const RefusingPort gate(refused.port());
    MpvPlayer player(MpvPlayer::Options{{{QStringLiteral("ao"), QStringLiteral("null")}}, false});
    if (!player.ensureStarted())
        GTEST_SKIP() << "libmpv is not installed";
    QSignalSpy failures(&player, &MpvPlayer::errorOccurred);
    player.setPlaylist({allowed.url().toString()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !allowed.heads.isEmpty(); }, 20000));
    EXPECT_EQ(allowed.userAgentOf(0), NetworkAccess::userAgent().toStdString());

    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() > 0; }, 20000)); // the 404
    failures.clear();
    player.setPlaylist({refused.url().toString()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() > 0; }, 20000));
    player.append(refused.url().toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() > 1; }, 20000));
    EXPECT_EQ(refused.connections, 0);
}

// Run on its own by test_guard_names_the_test: the tests' gate fails the
// test that asks a host outside this machine, naming it and the host, and
// the request never goes out.
TEST(LoopbackGuard, DISABLED_AsksAHostOutside) {
    const std::unique_ptr<QNetworkAccessManager> network(NetworkAccess::create());
    std::unique_ptr<QNetworkReply> reply(network->get(QNetworkRequest(QUrl("https://nuravo.invalid/x"))));
    ASSERT_TRUE(finished(reply.get()));
    EXPECT_EQ(reply->error(), QNetworkReply::ConnectionRefusedError);
}
