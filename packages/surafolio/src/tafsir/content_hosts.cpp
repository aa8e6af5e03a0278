#include "tafsir/content_hosts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcContentHosts, "ContentHosts")

namespace {
// Keys and language codes go into URL paths: plain lower-case words only.
bool isPathWord(const QString &s) {
    static const QRegularExpression word(QStringLiteral("^[a-z][a-z0-9_]{0,63}$"));
    return word.match(s).hasMatch();
}

bool isHttpsBase(const QString &base) {
    const QUrl url(base, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           !url.hasQuery() && !url.hasFragment();
}
} // namespace

const ContentHosts &ContentHosts::bundled() {
    static const ContentHosts table = [] {
        QFile f(QStringLiteral(":/surafolio/content_hosts.json"));
        if (!f.open(QIODevice::ReadOnly)) {
            qCWarning(lcContentHosts) << "The content hosts table is missing from this build";
            return ContentHosts{};
        }
        return fromJson(f.readAll());
    }();
    return table;
}

ContentHosts ContentHosts::fromJson(const QByteArray &json) {
    ContentHosts t;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject host = root.value(QLatin1String("host")).toObject();
    t.m_hostName = host.value(QLatin1String("name")).toString();
    t.m_apiBase = host.value(QLatin1String("apiBase")).toString();
    if (!isHttpsBase(t.m_apiBase)) {
        qCWarning(lcContentHosts) << "The content host's base is not an https URL";
        return ContentHosts{};
    }
    for (const QJsonValue &v : root.value(QLatin1String("rows")).toArray()) {
        const QJsonObject row = v.toObject();
        const QString stem = row.value(QLatin1String("fileName")).toString();
        const QString key = row.value(QLatin1String("key")).toString();
        const QString language = row.value(QLatin1String("language")).toString();
        if (stem.isEmpty() || key.isEmpty())
            continue; // a row without a source
        if (!isPathWord(key) || !isPathWord(language)) {
            qCWarning(lcContentHosts) << "Row" << stem << "names no usable edition";
            continue;
        }
        t.m_editions.insert(stem, ContentEdition{key, language});
    }
    return t;
}

std::optional<ContentEdition> ContentHosts::editionFor(const QString &fileStem) const {
    const auto it = m_editions.constFind(fileStem);
    if (it == m_editions.constEnd())
        return std::nullopt;
    return *it;
}

ContentHosts ContentHosts::withApiBase(const QString &base) const {
    ContentHosts t = *this;
    t.m_apiBase = base;
    if (!isHttpsBase(base))
        t.m_editions.clear();
    return t;
}

QString ContentHosts::apiPath(const QString &path) const {
    QString base = m_apiBase;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

QUrl ContentHosts::suraUrl(const QString &key, int sura) const {
    return QUrl(apiPath(QStringLiteral("/translation/sura/%1/%2").arg(key).arg(sura)));
}

QUrl ContentHosts::listUrl(const QString &language) const {
    return QUrl(apiPath(QStringLiteral("/translations/list/%1").arg(language)));
}

QUrl ContentHosts::updatesUrl(const QString &key) const {
    // Keys are plain lower-case words (checked when the table is read).
    return QUrl(apiPath(QStringLiteral("/translations/updates?key=%1").arg(key)));
}
