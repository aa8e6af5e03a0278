#include "network_access.h"

#include "agent_identity.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtGlobal>
#include <utility>

namespace {
NetworkAccess::Gate &gate() {
    static NetworkAccess::Gate g;
    return g;
}

// A request the gate refused: it ends on the next turn of the event loop as
// a refused connection would, and never touches the network.
class RefusedReply final : public QNetworkReply {
  public:
    RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
        setError(ConnectionRefusedError,
                 QStringLiteral("Not an address this program may ask: %1").arg(request.url().host()));
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit errorOccurred(ConnectionRefusedError);
                setFinished(true);
                emit finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

  protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class AgentNetworkAccess final : public QNetworkAccessManager {
  public:
    using QNetworkAccessManager::QNetworkAccessManager;

  protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override {
        if (!NetworkAccess::allows(original.url()))
            return new RefusedReply(op, original, this);
        QNetworkRequest request(original);
        request.setHeader(QNetworkRequest::UserAgentHeader, NetworkAccess::userAgent());
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, data);
        // A redirect is followed on a later turn of the loop: refused here, it never goes out.
        connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &to) {
            if (!NetworkAccess::allows(to))
                reply->abort();
        });
        return reply;
    }
};
} // namespace

namespace NetworkAccess {
QByteArray userAgent() {
    static const QByteArray agent =
        QByteArrayLiteral("Nuravo/" NURAVO_AGENT_VERSION " (" NURAVO_AGENT_CONTACT ") Qt/") +
        QByteArray(qVersion());
    return agent;
}

QNetworkAccessManager *create(QObject *parent) {
    return new AgentNetworkAccess(parent);
}

bool allows(const QUrl &url) {
    return !gate() || gate()(url);
}

Gate setGate(Gate g) {
    return std::exchange(gate(), std::move(g));
}
} // namespace NetworkAccess
