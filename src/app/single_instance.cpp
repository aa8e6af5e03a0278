#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

Q_LOGGING_CATEGORY(lcInstance, "nuravo.app.instance")

namespace {
const QByteArray kShow = "show\n";
const QByteArray kShown = "ok\n";
constexpr int kHandOverMs = 5000; // the running copy may still be starting
} // namespace

SingleInstance::SingleInstance(QString key, QString folder, QObject *parent)
    : QObject(parent), m_key(key.isEmpty() ? defaultKey() : std::move(key)),
      m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                : std::move(folder)) {
    if (m_folder.isEmpty())
        m_folder = QDir::tempPath();
}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultKey() {
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QByteArray digest =
        QCryptographicHash::hash((user + QLatin1Char('\n') + data).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("nuravo-") + QString::fromLatin1(digest.toHex().left(16));
}

QString SingleInstance::serverName() const {
#ifdef Q_OS_WIN
    return m_key; // a named pipe; the key carries the user
#else
    return QDir(m_folder).filePath(m_key + QStringLiteral(".sock"));
#endif
}

bool SingleInstance::claim() {
    QDir().mkpath(m_folder);
    const QString lockPath = QDir(m_folder).filePath(m_key + QStringLiteral(".lock"));
    m_lock = std::make_unique<QLockFile>(lockPath);
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            handOver();
            return false;
        }
        // A folder we cannot write: run, as without the guard.
        qCWarning(lcInstance) << "[instance] cannot take the lock in" << m_folder << "; running unguarded";
        return true;
    }
    // Ours alone, also where the session has no runtime folder (the shared
    // temporary folder).
    QFile::setPermissions(lockPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName()); // left by a copy that crashed
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    if (!m_server->listen(serverName()))
        qCWarning(lcInstance) << "[instance] cannot listen:" << m_server->errorString();
    return true;
}

// Returns true when the running copy took the request. Either way this
// copy ends: the lock says another one runs.
bool SingleInstance::handOver() {
    const QDeadlineTimer deadline(kHandOverMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(kShow);
            socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
            while (!socket.canReadLine() &&
                   socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                ;
            if (socket.readLine() == kShown)
                return true;
        }
        QThread::msleep(100);
    }
    qCWarning(lcInstance) << "[instance] another copy holds the lock but does not answer";
    return false;
}

void SingleInstance::onConnection() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read = [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kShow) {
                socket->write(kShown);
                socket->flush();
                emit activationRequested();
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read(); // the request may have come with the connection
    }
}
