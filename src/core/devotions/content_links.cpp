#include "content_links.h"

namespace ContentLinks {

std::optional<QUrl> openable(const QString &link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool isVideoSite(const QString &link) {
    const auto url = openable(link);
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

} // namespace ContentLinks
