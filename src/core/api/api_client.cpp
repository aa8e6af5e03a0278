#include "core/api/api_client.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

using namespace std::chrono_literals;
#include <memory>
#include <mutex>

#include "core/api/backend_address.h"
#include "core/api/tls_trust.h"
#include "core/app/crash_sink_registry.h"
#include "core/app/replaceable.h"
#include "network_access.h"

Q_LOGGING_CATEGORY(lcApi, "nuravo.api")

namespace {
const QString kTimeoutText = QStringLiteral("انتهت مهلة الاتصال بالخادم. حاول مرة أخرى.");
const QString kSocketText = QStringLiteral("تعذّر الاتصال بالإنترنت. تحقّق من اتصالك.");
const QString kTlsText = QStringLiteral("تعذّر تأمين الاتصال بالخادم.");
const QString kOtherText = QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من اتصالك.");
const QString kBadReplyText = QStringLiteral("استجابة غير صالحة من الخادم.");
const QString kBadUrlText = QStringLiteral("عنوان الخادم غير صالح. راجع إعدادات الخادم.");
const QString kTooLargeText = QStringLiteral("ردّ الخادم أكبر مما يمكن أن يكون عليه، فلم يُقبل.");

constexpr qint64 kMiB = 1024 * 1024;
// The largest reply of each kind, by path. A pulled or pushed sync carries
// every bucket (the recordings list and the du'a journal can reach a few
// MiB each, the worship days one small value a day); administration lists
// carry crash groups with their stacks (7000 characters each); community
// lists are pages of posts and messages; every other reply is one record.
struct ReplyCap {
    const char *prefix;
    qint64 bytes;
};
constexpr ReplyCap kReplyCaps[] = {
    {"/api/sync", 32 * kMiB},        {"/api/admin/", 16 * kMiB}, {"/api/mini/", 4 * kMiB},
    {"/api/contact", 4 * kMiB},      {"/api/duas", 4 * kMiB},    {"/api/janazah", 4 * kMiB},
    {"/api/emam/", 4 * kMiB},        {"/api/content", 4 * kMiB}, {"/api/circles", 4 * kMiB},
    {"/api/group-khatma", 4 * kMiB}, {"/api/khatma", 4 * kMiB},  {"/api/sessions", 2 * kMiB},
};
constexpr qint64 kRecordReplyCap = 1 * kMiB;

// Paths whose 401 means "wrong credentials", not "session rejected".
const QStringList kNoSessionPaths{"/api/login",      "/api/register",        "/api/auth/google",
                                  "/api/auth/apple", "/api/password/forgot", "/api/password/reset"};

ApiException transportError(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return ApiException(kSocketText, ApiErrorKind::network);
    case QNetworkReply::SslHandshakeFailedError:
        return ApiException(kTlsText, ApiErrorKind::network);
    case QNetworkReply::TimeoutError:
        return ApiException(kTimeoutText, ApiErrorKind::timeout);
    default:
        return ApiException(kOtherText, ApiErrorKind::network);
    }
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(443) == b.port(443);
}
} // namespace

qint64 ApiClient::replyCap(const QString &path) {
    for (const ReplyCap &c : kReplyCaps)
        if (path.startsWith(QLatin1String(c.prefix)))
            return c.bytes;
    return kRecordReplyCap;
}

ApiClient::ApiClient(QObject *parent)
    : QObject(parent), m_nam(NetworkAccess::create(this)), m_baseUrl(BackendAddress::builtInBaseUrl()) {}

ApiClient::~ApiClient() {
    Replaceable<ApiClient>::forget(this);
    closeReplies();
}

// Requests still running end with a network failure. Their waiters are
// resumed by a queued signal, so the access manager (which owns the replies)
// is deleted only after those signals were delivered.
void ApiClient::closeReplies() {
    m_closing = true;
    if (!m_nam)
        return;
    m_nam->setParent(nullptr);
    for (QNetworkReply *r : m_nam->findChildren<QNetworkReply *>())
        r->abort();
    m_nam->deleteLater();
    m_nam = nullptr;
}

ApiClient &ApiClient::instance() {
    return Replaceable<ApiClient>::get();
}

void ApiClient::setInstance(ApiClient *client) {
    Replaceable<ApiClient>::replace(client);
}

std::optional<QString> ApiClient::normalizeBaseUrl(const QString &url) {
    return BackendAddress::normalize(url);
}

bool ApiClient::setBaseUrl(const QString &url) {
    const auto n = normalizeBaseUrl(url);
    if (!n)
        return false;
    m_baseUrl = *n;
    return true;
}

void ApiClient::setTimeouts(std::chrono::milliseconds attempt, std::chrono::milliseconds retryGap) {
    m_attemptTimeout = attempt;
    m_retryGap = retryGap;
}

void ApiClient::setNetworkAccess(QNetworkAccessManager *nam) {
    if (m_nam && m_nam != nam)
        m_nam->deleteLater();
    nam->setParent(this);
    m_nam = nam;
}

void ApiClient::dispose() {
    if (this == &instance())
        return;
    closeReplies();
}

QString ApiClient::sanitizeServerMessage(const QString &message) {
    if (message.isNull())
        return {};
    QString s = message;
    for (QChar &c : s)
        if (c.unicode() <= 0x1F || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    s = s.simplified();
    if (s.size() > 300)
        s.truncate(300);
    return s;
}

QCoro::Task<QJsonObject> ApiClient::get(const QString &path) {
    return send("GET", path, std::nullopt);
}

QCoro::Task<QJsonObject> ApiClient::post(const QString &path, std::optional<QJsonObject> body) {
    std::optional<QByteArray> raw;
    if (body)
        raw = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    return send("POST", path, raw);
}

QCoro::Task<QJsonObject> ApiClient::postJson(const QString &path, QByteArray body) {
    return send("POST", path, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::put(const QString &path, const QJsonObject &body) {
    return send("PUT", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QCoro::Task<QJsonObject> ApiClient::putJson(const QString &path, QByteArray body) {
    return send("PUT", path, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::del(const QString &path) {
    return send("DELETE", path, std::nullopt);
}

QCoro::Task<QJsonObject> ApiClient::send(QByteArray verb, QString path, std::optional<QByteArray> body) {
    QPointer<ApiClient> self(this);
    bool retry = false;
    try {
        co_return co_await attempt(verb, path, body);
    } catch (const ApiException &e) {
        if (verb != "GET" || e.serverAddressMissing ||
            (e.kind != ApiErrorKind::network && e.kind != ApiErrorKind::timeout))
            throw;
        retry = true;
    }
    Q_ASSERT(retry);
    if (!self || m_closing)
        throw ApiException(kOtherText, ApiErrorKind::network);
    co_await QCoro::sleepFor(m_retryGap);
    // The client may have been destroyed during the gap.
    if (!self || self->m_closing)
        throw ApiException(kOtherText, ApiErrorKind::network);
    co_return co_await attempt(verb, path, body);
}

QCoro::Task<QJsonObject> ApiClient::attempt(QByteArray verb, QString path, std::optional<QByteArray> body) {
    if (m_baseUrl.isEmpty()) {
        // No backend in this build and none set: nothing goes out.
        static std::once_flag logged;
        std::call_once(logged,
                       [] { qCInfo(lcApi) << "[api] no backend configured; backend calls are skipped"; });
        throw ApiException::noServerAddress();
    }
    const QUrl url(m_baseUrl + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw ApiException(kBadUrlText, ApiErrorKind::badResponse);
    if (!m_nam || m_closing)
        throw ApiException(kOtherText, ApiErrorKind::network);
    const QString token = m_token;
    QPointer<ApiClient> self(this);
    try {
        QUrl target = url;
        bool withAuth = !token.isEmpty();
        const auto deadline = std::chrono::steady_clock::now() + m_attemptTimeout;
        for (int hop = 0;; ++hop) {
            QNetworkRequest req(target);
            req.setRawHeader("Content-Type", "application/json");
            req.setRawHeader("Accept", "application/json");
            if (withAuth)
                req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            TlsTrust::apply(req);
            std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
                body ? m_nam->sendCustomRequest(req, verb, *body) : m_nam->sendCustomRequest(req, verb),
                [](QNetworkReply *r) { r->deleteLater(); });
            // One deadline for the whole attempt, redirects included.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            QNetworkReply *raw = reply.get();
            // A reply beyond what its kind can hold is cut off as it comes in.
            const qint64 cap = replyCap(path);
            auto tooLarge = std::make_shared<bool>(false);
            QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                             [raw, cap, tooLarge](qint64 got, qint64 total) {
                                 if (*tooLarge || (got <= cap && total <= cap))
                                     return;
                                 *tooLarge = true;
                                 // Not from inside the reply's own signal: the waiter resumes on its finish.
                                 QTimer::singleShot(0, raw, [raw] {
                                     if (!raw->isFinished())
                                         raw->abort();
                                 });
                             });
            bool done = raw->isFinished();
            if (!done) {
                const auto wait = std::max<std::chrono::milliseconds>(left, 1ms);
                done = co_await qCoro(raw).waitForFinished(wait);
            }
            if (!self || m_closing)
                throw ApiException(kOtherText, ApiErrorKind::network);
            if (*tooLarge) {
                qCWarning(lcApi).noquote()
                    << "[api] reply of" << path << "larger than" << cap << "bytes: refused";
                throw ApiException(kTooLargeText, ApiErrorKind::badResponse);
            }
            if (!done) {
                raw->abort();
                throw ApiException(kTimeoutText, ApiErrorKind::timeout);
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const auto err = reply->error();
            // Transport and proxy failures, even after a partial reply.
            if (status == 0 || (err != QNetworkReply::NoError && err < 200))
                throw transportError(err);
            const QByteArray location = reply->rawHeader("Location");
            if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
                !location.isEmpty() && hop < 5) {
                const QUrl next = target.resolved(QUrl::fromEncoded(location));
                // Never downgrade, and never hand the token to another origin.
                if (next.isValid() && next.scheme() == QLatin1String("https")) {
                    if (!sameOrigin(next, url))
                        withAuth = false;
                    if (status == 303 || ((status == 301 || status == 302) && verb != "GET")) {
                        verb = "GET";
                        body.reset();
                    }
                    target = next;
                    continue;
                }
            }
            if (!self)
                throw ApiException(kOtherText, ApiErrorKind::network);
            co_return decode(status, reply->readAll(),
                             reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), path);
        }
    } catch (const ApiException &) {
        throw;
    } catch (const std::exception &e) {
        reportCrash(QString::fromUtf8(e.what()), {}, "manual", "ApiClient._send");
        throw ApiException(kOtherText, ApiErrorKind::network);
    }
}

QJsonObject ApiClient::decode(int status, const QByteArray &raw, const QByteArray &contentType,
                              const QString &path) {
    QByteArray utf8 = raw;
    const qsizetype cs = contentType.toLower().indexOf("charset=");
    if (cs >= 0) {
        const QByteArray charset = contentType.mid(cs + 8).split(';').value(0).trimmed();
        if (charset.toLower() != "utf-8" && charset.toLower() != "utf8") {
            QStringDecoder dec(charset.constData());
            if (dec.isValid())
                utf8 = QString(dec(raw)).toUtf8();
        }
    }
    const bool ok2xx = status >= 200 && status <= 299;
    std::optional<QJsonObject> reply;
    if (!QString::fromUtf8(utf8).isEmpty()) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(utf8, &err);
        if (err.error == QJsonParseError::NoError && doc.isObject())
            reply = doc.object();
        else if (ok2xx)
            throw ApiException(kBadReplyText, ApiErrorKind::badResponse);
    }
    if (ok2xx)
        return reply.value_or(QJsonObject{});
    if (status == 401) {
        const bool signInPath = std::any_of(kNoSessionPaths.begin(), kNoSessionPaths.end(),
                                            [&](const QString &p) { return path.endsWith(p); });
        if (!signInPath && onUnauthorized) {
            try {
                onUnauthorized();
            } catch (...) {
                qCWarning(lcApi) << "[api] the unauthorized callback failed";
            }
        }
    }
    QString message;
    if (reply && reply->contains("message")) {
        const QJsonValue m = reply->value("message");
        const QString text =
            m.isString()   ? m.toString()
            : m.isDouble() ? QString::number(m.toDouble())
            : m.isBool()   ? (m.toBool() ? "true" : "false")
            : m.isNull()
                ? QString()
                : QString::fromUtf8(QJsonDocument::fromVariant(m.toVariant()).toJson(QJsonDocument::Compact));
        message = sanitizeServerMessage(text);
    }
    if (message.isEmpty())
        message = QStringLiteral("تعذّر إكمال الطلب (%1).").arg(status);
    throw ApiException(message, ApiErrorKind::server, status);
}
