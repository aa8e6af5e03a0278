#include "core/api/backend_address.h"

#include <QUrl>

#include "preference_store.h"

namespace BackendAddress {

QString builtInBaseUrl() {
    const QString host = QString::fromUtf8(kHost);
    return host.isEmpty() ? QString() : QStringLiteral("https://") + host + kPath;
}

bool isConfigured(const PreferenceStore &prefs) {
    return !configured(prefs).isEmpty();
}

std::optional<QString> normalize(const QString &text) {
    QString t = text.trimmed();
    if (t.endsWith('/'))
        t.chop(1);
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return t;
}

QString configured(const PreferenceStore &prefs) {
    const auto stored = prefs.getString(kPreferenceKey);
    return stored && !stored->isEmpty() ? *stored : builtInBaseUrl();
}

} // namespace BackendAddress
