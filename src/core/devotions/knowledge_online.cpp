#include "core/devotions/knowledge_online.h"

#include "core/clock/app_clock.h"
#include "core/devotions/content_links.h"
#include "json_fields.h"
#include "network_access.h"
#include "transfer_cause.h"
#include "whole_file_writer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcKnowledgeOnline, "nuravo.knowledge.online")

namespace WikiExtract {

std::variant<Article, Failure> parse(const QByteArray &body) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return Failure::badReply;
    const QJsonValue pages =
        doc.object().value(QLatin1String("query")).toObject().value(QLatin1String("pages"));
    QList<QJsonValue> list;
    if (pages.isArray()) {
        const QJsonArray a = pages.toArray();
        list = QList<QJsonValue>(a.begin(), a.end());
    } else if (pages.isObject()) {
        const QJsonObject o = pages.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            list.append(it.value());
    } else {
        return Failure::badReply;
    }
    // One title was asked for: one page answers.
    if (list.size() != 1 || !list.first().isObject())
        return Failure::badReply;
    const QJsonObject page = list.first().toObject();
    // The older format marks these with an empty string, the newer with true.
    if (page.contains(QLatin1String("missing")) || page.contains(QLatin1String("invalid")))
        return Failure::notFound;
    const QJsonValue extract = page.value(QLatin1String("extract"));
    const QJsonValue title = page.value(QLatin1String("title"));
    if (!extract.isString() || !title.isString())
        return Failure::badReply;
    Article article;
    article.title = title.toString();
    article.text = extract.toString();
    if (article.text.trimmed().isEmpty())
        return Failure::empty;
    const auto revision = JsonField::integer(page.value(QLatin1String("lastrevid")));
    article.revision = revision && *revision > 0 ? *revision : 0;
    return article;
}

} // namespace WikiExtract

namespace {
using WikiExtract::Failure;

bool isEdition(const QString &edition) {
    return edition == QLatin1String("ar") || edition == QLatin1String("en");
}

Failure ofTransfer(QNetworkReply::NetworkError error, int httpStatus) {
    switch (TransferCauses::of(error, httpStatus)) {
    case TransferCause::offline:
        return Failure::offline;
    case TransferCause::serverError:
        return Failure::serverError;
    case TransferCause::unreachable:
        break;
    }
    return Failure::unreachable;
}

QString dayText(const QDate &d) {
    return d.toString(Qt::ISODate);
}
} // namespace

KnowledgeOnline &KnowledgeOnline::instance() {
    // Never destroyed: replies may still be in flight when the process ends.
    static auto *online = new KnowledgeOnline;
    return *online;
}

bool KnowledgeOnline::setApiTemplate(const QString &pattern) {
    const QUrl probe(QString(pattern).replace(QLatin1String("{edition}"), QLatin1String("en")),
                     QUrl::StrictMode);
    if (!probe.isValid() || probe.scheme() != QLatin1String("https") || probe.host().isEmpty() ||
        !pattern.contains(QLatin1String("{edition}")))
        return false;
    m_api = pattern;
    return true;
}

void KnowledgeOnline::reset() {
    m_api = QString::fromLatin1(kDefaultApi);
    m_cacheDir.clear();
    m_network = nullptr;
}

std::optional<QUrl> KnowledgeOnline::requestUrl(const QString &edition, const QString &title) const {
    if (!isEdition(edition) || title.trimmed().isEmpty())
        return std::nullopt;
    QUrl url(QString(m_api).replace(QLatin1String("{edition}"), edition));
    // The query module with the page's plain-text extract and its latest
    // revision; a title that redirects is followed to its article.
    // Every value percent-encoded by hand: the server reads "+" as a space
    // and "&" as the next parameter, and titles may hold either.
    const std::pair<const char *, QString> items[] = {
        {"action", QStringLiteral("query")},    {"format", QStringLiteral("json")},
        {"formatversion", QStringLiteral("2")}, {"prop", QStringLiteral("extracts|info")},
        {"explaintext", QStringLiteral("1")},   {"exsectionformat", QStringLiteral("plain")},
        {"redirects", QStringLiteral("1")},     {"titles", title},
    };
    QByteArray query;
    for (const auto &[key, value] : items)
        query += (query.isEmpty() ? "" : "&") + QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString KnowledgeOnline::cachePath(const QString &edition, const QString &title) const {
    const QString root = m_cacheDir.isEmpty()
                             ? QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                   .filePath(QStringLiteral("knowledge"))
                             : m_cacheDir;
    // The title is the encyclopedia's text: hashed, it names no path.
    const QByteArray key = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(root).filePath(edition + QLatin1Char('-') + QString::fromLatin1(key) +
                               QStringLiteral(".json"));
}

std::optional<CachedArticle> KnowledgeOnline::cached(const QString &edition, const QString &title) const {
    if (!requestUrl(edition, title))
        return std::nullopt;
    const QString path = cachePath(edition, title);
    // A link put in the copy's place is not followed to another file.
    if (QFileInfo(path).isSymLink())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > WikiExtract::kMaxCachedBytes)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    CachedArticle a;
    a.edition = o.value(QLatin1String("edition")).toString();
    a.title = o.value(QLatin1String("title")).toString();
    a.text = o.value(QLatin1String("text")).toString();
    a.revision = JsonField::integer(o.value(QLatin1String("revision"))).value_or(0);
    a.fetched = QDate::fromString(o.value(QLatin1String("fetched")).toString(), Qt::ISODate);
    a.checked = QDate::fromString(o.value(QLatin1String("checked")).toString(), Qt::ISODate);
    // Another title's file under the same hash, or a damaged one, is no copy.
    if (a.edition != edition || a.title != title || a.text.trimmed().isEmpty() || !a.fetched.isValid())
        return std::nullopt;
    if (!a.checked.isValid() || a.checked < a.fetched)
        a.checked = a.fetched;
    return a;
}

bool KnowledgeOnline::refreshDue(const CachedArticle &article, const QDate &today) {
    return article.checked.daysTo(today) >= 7 || article.checked > today;
}

bool KnowledgeOnline::store(const CachedArticle &a) const {
    const QJsonObject o{{QStringLiteral("edition"), a.edition},
                        {QStringLiteral("title"), a.title},
                        {QStringLiteral("text"), a.text},
                        {QStringLiteral("revision"), a.revision},
                        {QStringLiteral("fetched"), dayText(a.fetched)},
                        {QStringLiteral("checked"), dayText(a.checked)}};
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    if (bytes.size() > WikiExtract::kMaxCachedBytes) {
        qCWarning(lcKnowledgeOnline) << "[knowledge] caching an article failed: larger than a copy may be";
        return false;
    }
    // The copy is written as a new file that takes the old one's place; a
    // link found there is taken away first, never written through.
    const QString path = cachePath(a.edition, a.title);
    if (QFileInfo(path).isSymLink() && !QFile::remove(path)) {
        qCWarning(lcKnowledgeOnline) << "[knowledge] caching an article failed: a link is in its place";
        return false;
    }
    QString error;
    if (!WholeFileWriter::write(path, bytes, &error)) {
        qCWarning(lcKnowledgeOnline) << "[knowledge] caching an article failed:" << error;
        return false;
    }
    return true;
}

QNetworkAccessManager &KnowledgeOnline::network() {
    if (m_network)
        return *m_network;
    if (!m_ownNetwork)
        m_ownNetwork = NetworkAccess::create(this);
    return *m_ownNetwork;
}

QCoro::Task<std::variant<WikiExtract::Article, Failure>> KnowledgeOnline::request(QUrl url) {
    const ContentLinks::Fetched fetched =
        co_await ContentLinks::fetchChecked(network(), std::move(url), WikiExtract::kMaxReplyBytes);
    if (fetched.tooLarge)
        co_return Failure::tooLarge;
    if (fetched.error == QNetworkReply::ProtocolUnknownError)
        co_return Failure::badReply;
    if (!fetched.body || fetched.status >= 400) {
        qCWarning(lcKnowledgeOnline) << "[knowledge] fetching an article failed:" << fetched.error
                                     << fetched.status;
        co_return ofTransfer(fetched.error, fetched.status);
    }
    co_return WikiExtract::parse(*fetched.body);
}

QCoro::Task<KnowledgeOnline::Result> KnowledgeOnline::fetch(QString edition, QString title) {
    const auto url = requestUrl(edition, title);
    if (!url)
        co_return Result{std::nullopt, Failure::notFound};
    const auto answer = co_await request(*url);
    if (const auto *failure = std::get_if<Failure>(&answer))
        co_return Result{std::nullopt, *failure};
    const auto &article = std::get<WikiExtract::Article>(answer);
    const QDate today = Clock::app().today();
    CachedArticle a{edition, title, article.text, article.revision, today, today};
    // A text that cannot be cached is still shown.
    store(a);
    co_return Result{a, Failure::badReply};
}

void KnowledgeOnline::refreshIfDue(const CachedArticle &article) {
    if (refreshDue(article, Clock::app().today()))
        refresh(article);
}

QCoro::Task<> KnowledgeOnline::refresh(CachedArticle article) {
    const auto answer = co_await request(*requestUrl(article.edition, article.title));
    const QDate today = Clock::app().today();
    // A failure keeps the copy and is not asked again before a week.
    if (const auto *fresh = std::get_if<WikiExtract::Article>(&answer)) {
        article.text = fresh->text;
        article.revision = fresh->revision;
        article.fetched = today;
    }
    article.checked = today;
    if (store(article))
        emit refreshed(article.edition, article.title);
}
