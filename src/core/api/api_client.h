#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/api/api_exception.h"

class QNetworkAccessManager;

// The one client of the backend (JSON over HTTPS). Every failure reaches the
// caller as ApiException; the client keeps no state about failures.
class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(QObject *parent = nullptr);
    ~ApiClient() override;

    // The shared client, created on first use; setInstance swaps it (tests).
    static ApiClient &instance();
    static void setInstance(ApiClient *client);

    QString baseUrl() const { return m_baseUrl; }
    bool setBaseUrl(const QString &url);
    static std::optional<QString> normalizeBaseUrl(const QString &url);

    QString token() const { return m_token; }
    void setToken(const QString &token) { m_token = token; }
    // Called (not awaited) when the backend answers 401 outside the sign-in paths.
    std::function<void()> onUnauthorized;

    QCoro::Task<QJsonObject> get(const QString &path);
    QCoro::Task<QJsonObject> post(const QString &path, std::optional<QJsonObject> body = std::nullopt);
    // A body already written as JSON text (one whose key order matters).
    QCoro::Task<QJsonObject> postJson(const QString &path, QByteArray body);
    QCoro::Task<QJsonObject> put(const QString &path, const QJsonObject &body);
    QCoro::Task<QJsonObject> putJson(const QString &path, QByteArray body);
    QCoro::Task<QJsonObject> del(const QString &path);

    // Time-outs are settings so tests need not wait for the real ones.
    void setTimeouts(std::chrono::milliseconds attempt, std::chrono::milliseconds retryGap);

    // Closes the HTTP client unless this is the shared instance.
    void dispose();

    // Sends every request through nam from now on, which the client then
    // owns (a test or a fuzzer answers requests without a network).
    void setNetworkAccess(QNetworkAccessManager *nam);

    static QString sanitizeServerMessage(const QString &message);
    // The most a reply to `path` may hold; a longer one fails with kind
    // badResponse before it is read whole.
    static qint64 replyCap(const QString &path);

  private:
    QCoro::Task<QJsonObject> send(QByteArray verb, QString path, std::optional<QByteArray> body);
    QCoro::Task<QJsonObject> attempt(QByteArray verb, QString path, std::optional<QByteArray> body);
    void closeReplies();
    QJsonObject decode(int status, const QByteArray &raw, const QByteArray &contentType, const QString &path);

    QNetworkAccessManager *m_nam = nullptr;
    bool m_closing = false; // set once the client is going away
    QString m_baseUrl;
    QString m_token;
    std::chrono::milliseconds m_attemptTimeout{30000};
    std::chrono::milliseconds m_retryGap{700};
};
