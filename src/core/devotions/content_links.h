#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace ContentLinks {
// Only http and https addresses with a host are ever opened.
std::optional<QUrl> openable(const QString &link);
// True when the link's parsed host belongs to the large video-sharing site,
// whose videos open in the browser instead of the in-app player.
bool isVideoSite(const QString &link);
} // namespace ContentLinks
