#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

// What the tests and the screen catalogue may ask: local files and the
// loopback test server, never a host outside this machine.
namespace LoopbackOnly {
inline bool allows(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || scheme == QLatin1String("file") || scheme == QLatin1String("qrc") ||
        scheme == QLatin1String("data"))
        return true;
    const QString host = url.host();
    const QHostAddress address(host);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}
} // namespace LoopbackOnly
