#include "tests/support/backend/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

BackendReply BackendReply::json(const QJsonObject &o, int status) {
    BackendReply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

BackendReply BackendReply::escapedJson(const QJsonObject &o, int status) {
    BackendReply r;
    r.status = status;
    // Outside strings compact JSON has neither, so every one is in a string.
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    r.body.reserve(text.size() * 2);
    static const char hex[] = "0123456789abcdef";
    for (const QChar c : text) {
        if (const char16_t u = c.unicode(); u >= 0x80) {
            const char escape[6] = {'\\',       'u', hex[u >> 12], hex[(u >> 8) & 15], hex[(u >> 4) & 15],
                                    hex[u & 15]};
            r.body.append(escape, 6);
        } else if (c == QLatin1Char('/'))
            r.body += "\\/";
        else
            r.body += char(c.unicode());
    }
    return r;
}

BackendReply BackendReply::error(int status, const QString &message) {
    return json(QJsonObject{{"message", message}}, status);
}

TestBackend::TestBackend(const TestCertificate &cert, QObject *parent)
    : QObject(parent), m_cert(cert) {
    installAccountRoutes();
    installPasswordRoutes();
    installSyncRoutes();
    installVoiceRoutes();
}

TestBackend::~TestBackend() { stop(); }

bool TestBackend::start() {
    stop();
    m_server = new QSslServer(this);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(m_cert.certificate);
    conf.setPrivateKey(m_cert.key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(conf);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestBackend::onNewConnection);
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

void TestBackend::stop() {
    if (!m_server)
        return;
    m_server->close();
    // abort() emits disconnected, which edits m_buffers: work on a copy.
    const auto sockets = m_buffers.keys();
    m_buffers.clear();
    for (QSslSocket *s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    delete m_server;
    m_server = nullptr;
}

quint16 TestBackend::port() const { return m_server ? m_server->serverPort() : 0; }

QString TestBackend::origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(port()); }

QString TestBackend::baseUrl() const { return origin() + basePath(); }

void TestBackend::route(const QString &method, const QString &pattern, Access access,
                        Handler handler) {
    Route r{method, pattern.split('/', Qt::SkipEmptyParts), access, std::move(handler)};
    // The same route again replaces it: a test can answer a path its own way.
    for (Route &existing : m_routes)
        if (existing.method == r.method && existing.segments == r.segments) {
            existing = std::move(r);
            return;
        }
    m_routes.append(std::move(r));
}

void TestBackend::addFault(const QString &method, const QString &path, const Fault &fault) {
    m_faults.append({{method, path}, fault});
}

QList<RecordedRequest> TestBackend::requestsTo(const QString &path) const {
    QList<RecordedRequest> out;
    for (const auto &r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

void TestBackend::onNewConnection() {
    while (m_server && m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        m_buffers.insert(socket, {});
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable())
            onReadyRead(socket);
    }
}

void TestBackend::onReadyRead(QSslSocket *socket) {
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buf = m_buffers[socket];
    buf += socket->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray head = buf.left(end);
    qsizetype length = 0;
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    if (buf.size() < end + 4 + length)
        return;
    const QByteArray body = buf.mid(end + 4, length);
    buf.clear();
    handle(socket, head, body);
}

namespace {
bool roleAllows(Access access, const BackendUser &user) {
    switch (access) {
    case Access::Public:
    case Access::User: return true;
    case Access::Emam:
        return user.isEmam() || user.isAdmin();
    case Access::MiniAdmin:
        return user.isMiniAdmin();
    case Access::Admin:
        return user.isAdmin();
    }
    return false;
}
} // namespace

void TestBackend::handle(QSslSocket *socket, const QByteArray &head, const QByteArray &body) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    RecordedRequest rec;
    rec.method = QString::fromLatin1(requestLine.value(0));
    rec.rawPath = QString::fromUtf8(requestLine.value(1));
    for (int i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            rec.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    rec.body = body;
    const QUrl url(rec.rawPath);
    QString path = url.path();
    if (path.startsWith(basePath()))
        path = path.mid(basePath().size());
    rec.path = path;
    m_requests.append(rec);

    Fault fault;
    for (int i = 0; i < m_faults.size(); ++i) {
        const auto &[key, f] = m_faults[i];
        if ((key.first.isEmpty() || key.first == rec.method) && key.second == path) {
            if (m_faults[i].second.after > 0) {
                --m_faults[i].second.after;
                break;
            }
            fault = f;
            if (--m_faults[i].second.times <= 0)
                m_faults.removeAt(i);
            break;
        }
    }

    BackendRequest req;
    req.method = rec.method;
    req.path = path;
    req.query = QUrlQuery(url.query());
    req.headers = rec.headers;
    req.body = body;
    if (!body.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        req.json = doc.isObject() ? QJsonValue(doc.object()) : doc.isArray() ? QJsonValue(doc.array()) : QJsonValue();
    }

    BackendReply reply;
    switch (fault.kind) {
    case Fault::None:
    case Fault::StallBody:
        reply = dispatch(req);
        if (replyFilter && !path.startsWith(QLatin1String("/files/")))
            replyFilter(reply);
        break;
    case Fault::Status: reply = BackendReply::error(fault.status ? fault.status : 500, "injected failure"); break;
    case Fault::EmptyBody: reply.status = fault.status ? fault.status : 200; break;
    case Fault::NonJson:
        reply.status = fault.status ? fault.status : 200;
        reply.body = "this is not json";
        reply.contentType = "text/plain";
        break;
    case Fault::HtmlPage:
        reply.status = fault.status ? fault.status : 404;
        reply.body = "<html><head><title>Not Found</title></head><body><h1>Not Found</h1></body></html>";
        reply.contentType = "text/html; charset=utf-8";
        break;
    case Fault::JsonList:
        reply.status = fault.status ? fault.status : 200;
        reply.body = "[1,2,3]";
        break;
    case Fault::Redirect:
        reply.status = fault.status ? fault.status : 307;
        reply.headers.append({"Location", fault.location.toUtf8()});
        reply.body.clear();
        break;
    case Fault::Body:
        reply.status = fault.status ? fault.status : 200;
        reply.body = fault.body;
        reply.headers = fault.headers;
        reply.announcedLength = fault.announcedLength;
        break;
    case Fault::Drop:
    case Fault::Stall:
    case Fault::Trickle:
        break;
    }

    QPointer<QSslSocket> guard(socket);
    auto finish = [this, guard, fault, reply] {
        if (!guard)
            return;
        if (fault.kind == Fault::Drop) {
            // A reply cut short: the client cannot mistake it for a stale
            // keep-alive connection and resend on its own.
            guard->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"a\":");
            guard->flush();
            guard->abort();
            return;
        }
        if (fault.kind == Fault::Stall)
            return; // keep the connection open and never answer
        if (fault.kind == Fault::Trickle) {
            // Never finishes, but is never idle either.
            guard->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n");
            auto *drip = new QTimer(guard);
            QObject::connect(drip, &QTimer::timeout, guard, [guard] { guard->write(" "); });
            drip->start(50);
            return;
        }
        if (fault.kind == Fault::StallBody) {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: " +
                              QByteArray::number(reply.body.size()) + "\r\n";
            for (const auto &[k, v] : reply.headers)
                head += k + ": " + v + "\r\n";
            guard->write(head + "\r\n" + reply.body.left(reply.body.size() / 2));
            return;
        }
        send(guard, reply);
    };
    if (fault.delayMs > 0)
        QTimer::singleShot(fault.delayMs, this, finish);
    else
        finish();
}

BackendReply TestBackend::dispatch(BackendRequest &req) {
    if (req.path.startsWith(QLatin1String("/files/")))
        return serveFile(req);
    const QStringList segs = req.path.split('/', Qt::SkipEmptyParts);
    bool pathKnown = false;
    for (const Route &r : m_routes) {
        if (r.segments.size() != segs.size())
            continue;
        QHash<QString, QString> params;
        bool match = true;
        for (int i = 0; i < segs.size() && match; ++i) {
            if (r.segments[i].startsWith(':'))
                params.insert(r.segments[i].mid(1), QUrl::fromPercentEncoding(segs[i].toUtf8()));
            else
                match = r.segments[i] == segs[i];
        }
        if (!match)
            continue;
        pathKnown = true;
        if (r.method != req.method)
            continue;
        req.params = params;
        const QByteArray auth = req.headers.value("authorization");
        if (auth.startsWith("Bearer ")) {
            req.token = QString::fromUtf8(auth.mid(7));
            if (tokens.contains(req.token))
                req.user = user(tokens.value(req.token));
        }
        if (r.access != Access::Public) {
            if (!req.user)
                return BackendReply::error(401, "Unauthenticated.");
            if (!roleAllows(r.access, *req.user))
                return BackendReply::forbidden();
        }
        return r.handler(req);
    }
    return pathKnown ? BackendReply::error(405, "Method not allowed.") : BackendReply::error(404, "Not found.");
}

void TestBackend::send(QSslSocket *socket, const BackendReply &reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    const qint64 length = reply.announcedLength.value_or(reply.body.size());
    if (length >= 0 && !reply.withoutLength)
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto &[k, v] : reply.headers)
        out += k + ": " + v + "\r\n";
    out += "Connection: close\r\n\r\n";
    const QByteArray body = reply.omitBody ? QByteArray() : reply.body;
    if (reply.chunkBytes <= 0) {
        socket->write(out + body);
        socket->disconnectFromHost();
        return;
    }
    // Slow delivery: one piece per pause until the body is out.
    socket->write(out);
    auto step = std::make_shared<std::function<void(qsizetype)>>();
    QPointer<QSslSocket> guard(socket);
    *step = [this, guard, body, reply, step](qsizetype at) {
        if (!guard)
            return;
        if (at >= body.size()) {
            guard->disconnectFromHost();
            return;
        }
        guard->write(body.mid(at, reply.chunkBytes));
        QTimer::singleShot(reply.chunkDelayMs, this, [step, at, n = reply.chunkBytes] { (*step)(at + n); });
    };
    (*step)(0);
}

BackendUser *TestBackend::user(int id) {
    for (auto &u : m_users)
        if (u.id == id)
            return &u;
    return nullptr;
}
