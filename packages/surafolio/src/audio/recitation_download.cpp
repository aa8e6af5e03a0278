#include "audio/recitation_download.h"
#include "whole_file_writer.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

Q_LOGGING_CATEGORY(lcDownload, "AudioCtrl")

void DeleteLater::operator()(QObject *o) const {
    if (o)
        o->deleteLater();
}

namespace AudioNetwork {

#ifdef NURAVO_TLS_TEST_HOOK
namespace {
QList<QSslCertificate> &extra() {
    static QList<QSslCertificate> certs;
    return certs;
}
} // namespace
void setTestCertificates(const QList<QSslCertificate> &certificates) {
    extra() = certificates;
}
#endif

bool isAllowedUrl(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QNetworkRequest request(const QUrl &url, int transferTimeoutMs) {
    QNetworkRequest req(url);
    // Never from https to anything weaker.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(5);
    req.setTransferTimeout(transferTimeoutMs);
    req.setRawHeader("Accept-Encoding", "identity");
#ifdef NURAVO_TLS_TEST_HOOK
    if (!extra().isEmpty()) {
        QSslConfiguration conf = req.sslConfiguration();
        conf.addCaCertificates(extra());
        req.setSslConfiguration(conf);
    }
#endif
    return req;
}

} // namespace AudioNetwork

namespace {

std::optional<qint64> lengthOf(QNetworkReply *reply) {
    const QVariant v = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!v.isValid() || !ok || n < 0)
        return std::nullopt;
    return n;
}

bool failed(QNetworkReply *reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() != QNetworkReply::NoError || status < 200 || status > 299;
}

// The host's error status, 0 when the host gave none (no answer at all).
int statusOf(QNetworkReply *reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 ? status : 0;
}

// The status of a host that answered, whatever it was.
int answered(QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString describe(QNetworkReply *reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    return QStringLiteral("HTTP status %1").arg(status);
}

} // namespace

QCoro::Task<RecitationDownload::Result> RecitationDownload::run(QNetworkAccessManager &nam, QString url,
                                                                QString path,
                                                                std::shared_ptr<CancelToken> token,
                                                                std::function<void(qint64)> onSize,
                                                                Progress onProgress) {
    const QUrl target(url);
    if (!AudioNetwork::isAllowedUrl(target))
        co_return Result{false, false, QStringLiteral("refused address (https only): ") + url};
    if (token && token->isCancelled())
        co_return Result{false, true, {}};

    std::optional<qint64> announced;
    {
        std::unique_ptr<QNetworkReply, DeleteLater> head(nam.head(AudioNetwork::request(target)));
        QMetaObject::Connection stop;
        if (token)
            // Queued: abort() finishes the reply at once, and the awaiting code
            // must not delete it while abort() is still on the stack.
            stop = QObject::connect(token.get(), &CancelToken::cancelled, head.get(), &QNetworkReply::abort,
                                    Qt::QueuedConnection);
        co_await head.get();
        QObject::disconnect(stop);
        if (token && token->isCancelled())
            co_return Result{false, true, {}};
        if (failed(head.get()))
            co_return Result{false,
                             false,
                             QStringLiteral("HEAD failed: ") + describe(head.get()),
                             statusOf(head.get()),
                             false,
                             head->error()};
        announced = lengthOf(head.get());
        if (announced) {
            qCDebug(lcDownload).noquote() << "File size:" << *announced << "bytes";
            if (onSize)
                onSize(*announced);
        } else {
            qCDebug(lcDownload) << "Could not determine file size.";
        }
    }

    const QString partPath = path + QStringLiteral(".part");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return Result{false, false, QStringLiteral("cannot write ") + partPath, 0, true};

    std::unique_ptr<QNetworkReply, DeleteLater> get(nam.get(AudioNetwork::request(target)));
    QMetaObject::Connection stop;
    if (token)
        stop = QObject::connect(token.get(), &CancelToken::cancelled, get.get(), &QNetworkReply::abort,
                                Qt::QueuedConnection);
    bool writeFailed = false;
    qint64 written = 0;
    QNetworkReply *reply = get.get();
    // Receiver of the handlers below: they use this frame's locals and must be
    // cut off with them, not when the reply is finally deleted.
    const QObject handlers;
    QObject::connect(reply, &QNetworkReply::readyRead, &handlers, [&, reply] {
        const QByteArray chunk = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (writeFailed || status < 200 || status > 299) // an error page is not the file
            return;
        if (part.write(chunk) != chunk.size()) {
            writeFailed = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        written += chunk.size();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &handlers, [&](qint64 received, qint64 total) {
        if (onProgress)
            onProgress(received, total > 0 ? total : announced.value_or(0));
    });
    co_await reply;
    QObject::disconnect(stop);
    if (!writeFailed && reply->bytesAvailable()) {
        const QByteArray rest = reply->readAll();
        writeFailed = part.write(rest) != rest.size();
        written += rest.size();
    }
    // What the file still buffers counts too: a full disk may refuse only that.
    if (!WholeFileWriter::finish(part))
        writeFailed = true;
    part.close();

    auto discard = [&](Result r) {
        if (QFile::exists(partPath)) {
            if (QFile::remove(partPath))
                qCDebug(lcDownload) << "Partially downloaded file deleted";
            else
                qCWarning(lcDownload) << "Error deleting partially downloaded file:" << partPath;
        }
        return r;
    };
    if (token && token->isCancelled()) {
        qCDebug(lcDownload) << "Download canceled";
        co_return discard(Result{false, true, {}});
    }
    if (writeFailed)
        co_return discard(Result{false, false, QStringLiteral("write failed: ") + partPath, 0, true});
    if (failed(reply))
        co_return discard(Result{false, false, describe(reply), statusOf(reply), false, reply->error()});
    const std::optional<qint64> expected = lengthOf(reply) ? lengthOf(reply) : announced;
    if (expected && written != *expected)
        co_return discard(Result{
            false, false, QStringLiteral("incomplete body: %1 of %2 bytes").arg(written).arg(*expected),
            answered(reply)});
    if (written == 0)
        co_return discard(Result{false, false, QStringLiteral("empty body"), answered(reply)});
    QFile::remove(path);
    if (!QFile::rename(partPath, path))
        co_return discard(Result{false, false, QStringLiteral("cannot move into place: ") + path, 0, true});
    qCDebug(lcDownload).noquote() << "Download completed for" << path;
    co_return Result{true, false, {}};
}
