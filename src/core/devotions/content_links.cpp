#include "core/devotions/content_links.h"

#include "core/api/tls_trust.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace ContentLinks {

namespace {
std::optional<QUrl> webUrl(const QString &link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return std::nullopt;
    return url;
}
} // namespace

std::optional<QUrl> mediaUrl(const QString &link) {
    const auto url = webUrl(link);
    if (!url || url->scheme().toLower() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

bool isVideoSite(const QString &link) {
    const auto url = webUrl(link);
    if (!url)
        return false;
    const QString host = url->host().toLower();
    // The main domain, the short links and the privacy-enhanced embeds.
    for (const QLatin1String domain :
         {QLatin1String("youtube.com"), QLatin1String("youtu.be"), QLatin1String("youtube-nocookie.com")}) {
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

QCoro::Task<Fetched> fetchChecked(QNetworkAccessManager &network, QUrl url, qint64 maxBytes) {
    Fetched out;
    if (url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()) {
        out.error = QNetworkReply::ProtocolUnknownError;
        co_return out;
    }
    QNetworkRequest request(url);
    // Redirects may move between https addresses, never down to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    request.setTransferTimeout(20000);
    TlsTrust::apply(request);
    QPointer<QNetworkReply> reply = network.get(request);
    auto tooLarge = std::make_shared<bool>(false);
    // Stopped as soon as the announced or the received size passes the bound.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [r = reply.data(), maxBytes, tooLarge](qint64 received, qint64 total) {
                         if (received > maxBytes || total > maxBytes) {
                             *tooLarge = true;
                             r->abort();
                         }
                     });
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(30000));
    if (!reply) {
        out.error = QNetworkReply::OperationCanceledError;
        co_return out;
    }
    reply->deleteLater();
    if (!reply->isFinished()) {
        reply->abort();
        out.error = QNetworkReply::TimeoutError;
        co_return out;
    }
    out.error = reply->error();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.tooLarge = *tooLarge;
    if (out.tooLarge || out.error != QNetworkReply::NoError)
        co_return out;
    if (reply->url().scheme().toLower() != QLatin1String("https")) {
        out.error = QNetworkReply::ProtocolUnknownError;
        co_return out;
    }
    QByteArray body = reply->readAll();
    if (body.size() > maxBytes)
        out.tooLarge = true;
    else
        out.body = std::move(body);
    co_return out;
}

QCoro::Task<std::optional<QByteArray>> fetchBounded(QNetworkAccessManager &network, QUrl url,
                                                    qint64 maxBytes) {
    const Fetched fetched = co_await fetchChecked(network, std::move(url), maxBytes);
    co_return fetched.body;
}

} // namespace ContentLinks
