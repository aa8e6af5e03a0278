#pragma once

#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;

// Stops a running transfer. A token is cancelled once and stays so.
class CancelToken : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    void cancel() {
        if (m_cancelled)
            return;
        m_cancelled = true;
        emit cancelled();
    }
    bool isCancelled() const { return m_cancelled; }

  signals:
    void cancelled();

  private:
    bool m_cancelled = false;
};

// Owns a reply that may still be inside its own signal when released.
struct DeleteLater {
    void operator()(QObject *o) const;
};

// The package's requests to content hosts: https only, redirects only to
// https (at most 5), a transfer time-out, certificate checks on.
namespace AudioNetwork {
#ifdef NURAVO_TLS_TEST_HOOK
// Extra certificate authorities for the loopback test backend.
void setTestCertificates(const QList<QSslCertificate> &certificates);
#endif
bool isAllowedUrl(const QUrl &url);
QNetworkRequest request(const QUrl &url, int transferTimeoutMs = 60000);
} // namespace AudioNetwork

// One file transfer: a HEAD for the size, then the body streamed into
// "<path>.part", renamed to the path only when complete and of the announced
// length. A failure or a cancel deletes the part file.
class RecitationDownload {
  public:
    struct Result {
        bool ok = false;
        bool cancelled = false;
        QString error;
        int httpStatus = 0; // the host's error status; 0 when it gave none
        bool local = false; // the file could not be written here
        // The transfer's own error (no host of that name, refused, timed out).
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    };
    // received and total bytes; total <= 0 when no length is known.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    static QCoro::Task<Result> run(QNetworkAccessManager &nam, QString url, QString path,
                                   std::shared_ptr<CancelToken> token,
                                   std::function<void(qint64 size)> onSize, Progress onProgress);
};
