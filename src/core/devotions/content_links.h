#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace ContentLinks {
// A server-given media address (audio, video, cover image) the application
// plays, opens or fetches: https with a host only.
std::optional<QUrl> mediaUrl(const QString &link);
// True when the link's parsed host belongs to the large video-sharing site,
// whose videos open in the browser instead of the in-app player.
bool isVideoSite(const QString &link);

// How a bounded fetch ended: the body when it came whole over https, else
// the network error and HTTP status, or that it was too large.
struct Fetched {
    std::optional<QByteArray> body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    bool tooLarge = false;
};
// The bytes at an https address (also after redirects), at most maxBytes
// announced or received.
QCoro::Task<Fetched> fetchChecked(QNetworkAccessManager &network, QUrl url, qint64 maxBytes);

// A cover image is a small picture: anything larger is refused.
constexpr qint64 kMaxCoverBytes = 2 * 1024 * 1024;
// The bytes at a media address: https only (also after redirects), at most
// maxBytes announced or received; none on any failure.
QCoro::Task<std::optional<QByteArray>> fetchBounded(QNetworkAccessManager &network, QUrl url,
                                                    qint64 maxBytes = kMaxCoverBytes);
} // namespace ContentLinks
