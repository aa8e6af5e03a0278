#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

// A transfer that ends at once with the error it is given, as the network
// would end it (no host of that name, refused, timed out, an error status).
class FailedReply : public QNetworkReply {
  public:
    FailedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, NetworkError error,
                int status, QObject *parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
        setError(error, QStringLiteral("injected failure"));
        if (status > 0)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        QTimer::singleShot(0, this, [this, error] {
            emit errorOccurred(error);
            setFinished(true);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

  protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// An access manager whose requests end with `error` and `status`, or go
// out as usual while `error` is NoError.
class FailingNetwork : public QNetworkAccessManager {
  public:
    using QNetworkAccessManager::QNetworkAccessManager;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;

  protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override {
        if (error == QNetworkReply::NoError)
            return QNetworkAccessManager::createRequest(op, request, data);
        return new FailedReply(op, request, error, status, this);
    }
};
