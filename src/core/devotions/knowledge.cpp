#include "core/devotions/knowledge.h"

#include "json_fields.h"

#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QString textOf(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray() && !v.isObject())
        return JsonField::textOf(v);
    return QString::fromUtf8(
        QJsonDocument(v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
            .toJson(QJsonDocument::Compact));
}

QHash<QString, QString> mapOf(const QJsonObject &o) {
    QHash<QString, QString> out;
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(),
                   it.value().isString() ? it.value().toString() : textOf(o, it.key().toUtf8().constData()));
    return out;
}
} // namespace

KnowledgeItem KnowledgeItem::fromJson(const QJsonObject &o) {
    return {textOf(o, "ar"), textOf(o, "en"), textOf(o, "wiki_ar"), textOf(o, "wiki_en")};
}

KnowledgeCategory KnowledgeCategory::fromJson(const QJsonObject &o) {
    KnowledgeCategory c{textOf(o, "ar"), textOf(o, "en"), textOf(o, "icon"), {}};
    for (const QJsonValue &v : o.value(QStringLiteral("items")).toArray())
        if (v.isObject())
            c.items.append(KnowledgeItem::fromJson(v.toObject()));
    return c;
}

namespace Knowledge {

QList<KnowledgeCategory> parseCatalogue(const QByteArray &json) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    QList<KnowledgeCategory> out;
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return out;
    for (const QJsonValue &v : doc.object().value(QStringLiteral("categories")).toArray())
        if (v.isObject())
            out.append(KnowledgeCategory::fromJson(v.toObject()));
    return out;
}

QList<KnowledgeCategory> loadCatalogue() {
    QFile f(QStringLiteral(":/devotions/knowledge/knowledge.json"));
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("KnowledgeScreen._load failed: %s", qPrintable(f.errorString()));
        return {};
    }
    return parseCatalogue(f.readAll());
}

QString normalizeSearch(const QString &text) {
    QString out;
    for (const char32_t cp : text.toUcs4()) {
        if ((cp >= 0x064B && cp <= 0x0652) || cp == 0x0640 || cp == 0x0670)
            continue;
        char32_t c = cp;
        if (cp == 0x0622 || cp == 0x0623 || cp == 0x0625 || cp == 0x0671)
            c = 0x0627;
        else if (cp == 0x0649)
            c = 0x064A;
        else if (cp == 0x0629)
            c = 0x0647;
        out += QString::fromUcs4(&c, 1);
    }
    return out.toLower();
}

QList<KnowledgeItem> filter(const QList<KnowledgeItem> &items, const QString &query) {
    const QString q = query.trimmed();
    if (q.isEmpty())
        return items;
    const QString n = normalizeSearch(q);
    QList<KnowledgeItem> out;
    for (const KnowledgeItem &i : items)
        if (normalizeSearch(i.ar).contains(n) || normalizeSearch(i.en).contains(n))
            out.append(i);
    return out;
}

std::optional<QUrl> articleUrl(const KnowledgeItem &item, const QString &edition) {
    const QString title = edition == QLatin1String("ar") ? item.wikiAr : item.wikiEn;
    if (title.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(edition + QStringLiteral(".wikipedia.org"));
    url.setPath(QStringLiteral("/wiki/") + title);
    return url;
}

} // namespace Knowledge

KnowledgeArticles &KnowledgeArticles::instance() {
    static KnowledgeArticles articles;
    return articles;
}

void KnowledgeArticles::ensureLoaded() {
    if (m_loaded)
        return;
    const QString file = path;
    // Decoded in a short-lived worker; the maps come back whole.
    auto future = QtConcurrent::run([file] {
        QPair<QHash<QString, QString>, QHash<QString, QString>> maps;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return maps;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        maps.first = mapOf(o.value(QStringLiteral("ar")).toObject());
        maps.second = mapOf(o.value(QStringLiteral("en")).toObject());
        return maps;
    });
    future.waitForFinished();
    const auto maps = future.result();
    m_ar = maps.first;
    m_en = maps.second;
    m_loaded = true;
}

std::optional<QString> KnowledgeArticles::textFor(const KnowledgeItem &item, bool arabic) const {
    const QString text = arabic ? m_ar.value(item.wikiAr) : m_en.value(item.wikiEn);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

void KnowledgeArticles::setMaps(QHash<QString, QString> ar, QHash<QString, QString> en) {
    m_ar = std::move(ar);
    m_en = std::move(en);
    m_loaded = true;
}

void KnowledgeArticles::reset() {
    m_ar.clear();
    m_en.clear();
    m_loaded = false;
}
