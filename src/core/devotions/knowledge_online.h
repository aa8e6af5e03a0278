#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// Knowledge articles read from the encyclopedia's public API while the
// application runs (plain-text extracts under the encyclopedia's licence),
// cached whole in the application's cache folder.
namespace WikiExtract {
enum class Failure {
    offline,     // no connection: no name could be looked up
    unreachable, // the server did not answer (refused, timed out, TLS)
    serverError, // the server answered with an HTTP error
    notFound,    // the edition has no article of that title
    badReply,    // the answer is not the API's shape
    tooLarge,    // more than an article can be
    empty,       // the article has no text
};

// The largest answer taken: the longest articles are a few hundred
// kilobytes of text.
constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;
// The largest cached copy: an answer's text and title with the copy's own
// few fields (edition, revision, dates) beside them.
constexpr qint64 kMaxCachedBytes = kMaxReplyBytes + 64 * 1024;

struct Article {
    QString title; // as the encyclopedia names it (after redirects)
    QString text;
    qint64 revision = 0; // 0: not given
};

// One page of the query module's answer with plain-text extracts, in
// either output format (pages as a list, or as an object by page id).
std::variant<Article, Failure> parse(const QByteArray &body);
} // namespace WikiExtract

struct CachedArticle {
    QString edition, title, text;
    qint64 revision = 0;
    QDate fetched; // when the text came
    QDate checked; // when the source was last asked
};

class KnowledgeOnline : public QObject {
    Q_OBJECT
  public:
    static KnowledgeOnline &instance();

    // Where the edition's API answers; "{edition}" stands for the edition
    // code. Anything but an https address with a host is refused.
    static constexpr const char *kDefaultApi = "https://{edition}.wikipedia.org/w/api.php";
    bool setApiTemplate(const QString &pattern);
    // Tests: another cache folder, another access manager.
    void setCacheDir(const QString &dir) { m_cacheDir = dir; }
    void setNetworkAccess(QNetworkAccessManager *network) { m_network = network; }
    void reset();

    // "ar" and "en" only; absent for any other edition or an empty title.
    std::optional<QUrl> requestUrl(const QString &edition, const QString &title) const;

    std::optional<CachedArticle> cached(const QString &edition, const QString &title) const;
    // A cached text is asked for again once a week at most.
    static bool refreshDue(const CachedArticle &article, const QDate &today);

    struct Result {
        std::optional<CachedArticle> article;
        WikiExtract::Failure failure = WikiExtract::Failure::badReply;
    };
    // Fetches the article and, on success, caches it whole.
    QCoro::Task<Result> fetch(QString edition, QString title);
    // When the cached copy (as cached() gave it) is due, asks again in the
    // background: a new text replaces it; a failure keeps it and waits
    // another week.
    void refreshIfDue(const CachedArticle &article);

  signals:
    void refreshed(const QString &edition, const QString &title);

  private:
    KnowledgeOnline() = default;
    QString cachePath(const QString &edition, const QString &title) const;
    bool store(const CachedArticle &article) const;
    QCoro::Task<> refresh(CachedArticle article);
    QCoro::Task<std::variant<WikiExtract::Article, WikiExtract::Failure>> request(QUrl url);
    QNetworkAccessManager &network();

    QString m_api = QString::fromLatin1(kDefaultApi);
    QString m_cacheDir;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkAccessManager *m_ownNetwork = nullptr;
};
