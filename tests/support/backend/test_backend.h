#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrlQuery>
#include <functional>
#include <optional>

#include "tests/support/backend/test_certificate.h"

class QSslServer;
class QSslSocket;

// Who may call a route: anyone, any signed-in user, or a user of the role
// (administrators also pass imam routes; mini-admin routes are for
// mini-administrators alone: an administrator has no country or imams).
enum class Access { Public, User, Emam, MiniAdmin, Admin };

struct BackendUser {
    int id = 0;
    QString name, email, phone, password;
    QString role = "user"; // wire string
    bool trusted = false;
    QString country; // Arabic table name; imams post and mini-admins supervise in it
    // Administration (backend_admin.cpp, backend_mini.cpp): "blocked" locks
    // the account out; an imam belongs to the mini-administrator managerId.
    QString status = "active";
    QString city, area, masjid, address, lastLoginAt;
    int managerId = 0;

    // Roles by name, exactly: an administrator passes the imam and
    // mini-admin route checks but holds neither role itself.
    bool isAdmin() const { return role == "admin"; }
    bool isMiniAdmin() const { return role == "mini_admin"; }
    bool isEmam() const { return role == "emam"; }
    // An imam account of the mini-administrator `miniId`.
    bool isEmamOf(int miniId) const { return isEmam() && managerId == miniId; }
    // A mini-administrator supervises the notices of its own country only.
    bool supervises(const QString &noticeCountry) const {
        return isMiniAdmin() && !country.isEmpty() && country == noticeCountry;
    }
};

struct BackendRequest {
    QString method;
    QString path; // without the base path and the query
    QUrlQuery query;
    QHash<QString, QString> params;        // from ":name" segments of the route
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QJsonValue json;                  // the body parsed, or undefined
    const BackendUser *user = nullptr; // the bearer token's user
    QString token;
};

struct BackendReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    // Used by the file area: a length header that differs from the body
    // (-1: none, the body ends when the connection closes), no body (HEAD),
    // and the body sent in pieces with a pause between them.
    std::optional<qint64> announcedLength;
    bool omitBody = false;
    int chunkBytes = 0, chunkDelayMs = 0;
    bool withoutLength = false; // the body ends when the connection closes

    static BackendReply json(const QJsonObject &o, int status = 200);
    // As a PHP backend writes JSON by default: every character beyond ASCII
    // as a \uXXXX escape and "/" as "\/" (an Arabic letter takes six bytes).
    static BackendReply escapedJson(const QJsonObject &o, int status = 200);
    static BackendReply error(int status, const QString &message);
    static BackendReply forbidden() { return error(403, "Forbidden."); }
};

// Small readers and writers the route files share.
namespace BackendJson {
// Empty text is sent as null.
inline QJsonValue orNull(const QString &s) {
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}
// A string member, or empty for anything else.
inline QString text(const QJsonObject &o, const char *key) {
    return o.value(key).isString() ? o.value(key).toString() : QString();
}
} // namespace BackendJson

// One fault, applied to the next `times` requests that match.
struct Fault {
    // StallBody: the route's headers and the first half of its body, then
    // silence with the connection held open. Trickle: a 200 header, then a
    // blank of body every 50 ms for as long as the connection is open.
    enum Kind {
        None,
        Status,
        EmptyBody,
        NonJson,
        HtmlPage,
        JsonList,
        Drop,
        Stall,
        Redirect,
        Body,
        StallBody,
        Trickle
    };
    Kind kind = None;
    int status = 0;     // Status, HtmlPage, Redirect (defaults 500, 404, 307)
    int delayMs = 0;    // added before answering (also with kind None)
    QString location;   // Redirect target
    int times = 1;
    int after = 0;      // let this many matching requests through first
    QByteArray body;    // Body: sent as it is (status default 200)
    // Body: headers sent with it, and a length header that differs from it.
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<qint64> announcedLength;
};

struct RecordedRequest {
    QString method, path, rawPath;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// A JSON-over-HTTPS server on 127.0.0.1 with a random port. Routes are added
// by area (accounts, sync...) so later areas can join without touching the
// core. Every request is recorded for the tests to inspect.
class TestBackend : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<BackendReply(const BackendRequest &)>;

    explicit TestBackend(const TestCertificate &cert = TestCertificate::trusted(),
                         QObject *parent = nullptr);
    ~TestBackend() override;

    bool start();
    void stop();
    quint16 port() const;
    // "https://127.0.0.1:<port>/backend/public"
    QString baseUrl() const;
    QString origin() const;
    static QString basePath() { return QStringLiteral("/backend/public"); }

    // pattern like "/api/items/:id"; method "GET", "POST", "PUT", "DELETE".
    void route(const QString &method, const QString &pattern, Access access, Handler handler);
    // Faults for requests whose method and path (without query) match; an
    // empty method matches any.
    void addFault(const QString &method, const QString &path, const Fault &fault);
    void clearFaults() { m_faults.clear(); }

    // Changes every route's reply before it goes out (not the static files).
    std::function<void(BackendReply &)> replyFilter;

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // Accounts (backend_accounts.cpp).
    int addUser(const QString &name, const QString &email, const QString &password,
                const QString &role = "user", const QString &phone = {});
    QString issueToken(int userId);
    BackendUser *user(int id);
    QHash<QString, int> tokens;

    // Items the next sign-in or registration reports as linked ("claimed").
    QJsonObject claimed;

    // Password reset (backend_password.cpp): the code every request issues
    // and how long (in clock steps) it stays valid.
    struct ResetCode {
        QString code;
        qint64 expiresAt = 0;
    };
    QString resetCode = "123456";
    qint64 resetCodeLifetime = 10;
    QHash<int, ResetCode> resetCodes;

    // Sync data per user (backend_sync.cpp).
    struct Bucket {
        QJsonObject payload;
        int version = 0;
        qint64 changedAt = 0;
    };
    QHash<int, QMap<QString, Bucket>> syncData;
    qint64 clock = 1000; // server time, one step per change

    // Voice aliases (backend_voice.cpp): the served file as raw bytes and
    // the reported pairs in arrival order.
    QByteArray voiceAliasesFile = "{}";
    QList<QJsonObject> voiceAliasReports;

    // Daily community items with "ameen" (backend_daily.cpp), served once
    // installDailyRoutes() was called; an absent item answers as on a day
    // without one.
    struct DailyItem {
        int id = 0;
        QString text;   // the du'a's body or the person's name
        QString author; // du'a only; empty is sent as null
        int ameen = 0;
    };
    std::optional<DailyItem> dailyDua, dailyJanazah, dailyKhatma;
    void installDailyRoutes();

    // Device profiles by device id, abuse reports in arrival order and the
    // media library's rows (backend_content.cpp), served once
    // installContentRoutes() was called.
    QHash<QString, QJsonObject> profiles;
    QList<QJsonObject> reports;
    QList<QJsonObject> contentItems;
    void installContentRoutes();
    // Support threads (backend_support.cpp), served once
    // installSupportRoutes() was called. Message ids count across threads;
    // an administrator reading or answering a thread marks it read.
    struct SupportMessage {
        int id = 0;
        QString sender; // "user" or "admin"
        QString body;
        QString createdAt; // "YYYY-MM-DD HH:MM:SS"; empty is sent as null
    };
    struct SupportThread {
        int id = 0;
        int userId = 0;
        QString name, phone, locale, deviceId;
        bool isRead = false;
        QList<SupportMessage> messages;
    };
    QList<SupportThread> supportThreads;
    int nextSupportId = 1;
    // Adds a message to a thread (created for the user when threadId is 0);
    // answers the thread id.
    int addSupportMessage(int userId, int threadId, const QString &sender, const QString &body,
                          const QString &createdAt = {});
    void installSupportRoutes();

    // The du'a wall (backend_dua.cpp), served once installDuaRoutes() was
    // called: submitted du'as wait as "pending" until an administrator
    // approves or rejects them; one approved du'a at most is featured.
    struct WallDua {
        int id = 0;
        QString body, author; // empty author is sent as null
        int ameen = 0;
        QString status = "pending";
        bool featured = false;
        int userId = 0;
    };
    QList<WallDua> duas;
    int nextDuaId = 100;
    void installDuaRoutes();
    // "ameen" for the daily du'a or an approved du'a of the wall.
    BackendReply duaAmeen(int id);
    QJsonObject dailyDuaJson() const;

    // Funeral notices (backend_janazah.cpp), served once
    // installJanazahRoutes() was called: a trusted imam's (or an
    // administrator's) notice is approved at once, any other waits as
    // "pending" for a mini-admin of its country; "finished" ones are hidden.
    // The mini-admin routes come with installMiniJanazahRoutes().
    struct JanazahNotice {
        int id = 0;
        QString deceasedName, area, masjid, city, country, emamName, emamPhone;
        QString familyPhone, mapUrl, prayerSlot, prayerDate, prayerTime, note; // empty is sent as null
        QString status = "pending"; // "pending", "approved", "rejected", "finished"
        int emamId = 0;
    };
    QList<JanazahNotice> janazahs;
    int nextJanazahId = 500;
    JanazahNotice *janazah(int id);
    void installJanazahRoutes();
    void installMiniJanazahRoutes();
    // Administration (backend_admin.cpp), served once installAdminRoutes()
    // was called: every path needs an administrator. Crash groups are built
    // from what /api/crash receives (or put here by a test); abuse reports
    // are the `reports` above (their id is their position from 1, their
    // "is_handled" kept in them); the statistics are counted from the stores.
    QList<QJsonObject> crashGroups;
    void recordCrash(const QJsonObject &report);
    void installAdminRoutes();
    // The mini-administrators' paths (backend_mini.cpp), served once
    // installMiniRoutes() was called: a mini-administrator manages only its
    // own imams; the notices of its country come with the funeral-notice
    // store above (installMiniJanazahRoutes(), also installed here).
    void installMiniRoutes();
    // Collective khatmas (backend_khatmas.cpp), served once
    // installGroupKhatmaRoutes() was called: thirty juz each, claimed by one
    // user and marked done only by that user.
    struct GroupJuz {
        int userId = 0; // 0: free
        bool shareName = false;
        bool done = false;
    };
    struct GroupKhatmaRec {
        int id = 0;
        QString dedicatee;
        QList<GroupJuz> parts = QList<GroupJuz>(30);
    };
    QList<GroupKhatmaRec> groupKhatmas;
    int nextGroupKhatmaId = 1;
    int addGroupKhatma(const QString &dedicatee);
    void installGroupKhatmaRoutes();

    // Memorisation circles (backend_circles.cpp), served once
    // installCircleRoutes() was called: only members see a circle's board
    // and report their pages.
    struct CircleMemberRec {
        int userId = 0;
        int pages = 0;
    };
    struct CircleRec {
        int id = 0;
        QString name, code;
        QList<CircleMemberRec> members;
    };
    QList<CircleRec> circles;
    int nextCircleId = 1;
    // Answers the new circle's id; its code is "NUR" + id.
    int addCircle(const QString &name, const QList<CircleMemberRec> &members);
    void installCircleRoutes();

    // Static files under /files/ for GET and HEAD (backend_files.cpp).
    struct ServedFile {
        QByteArray body;
        QByteArray contentType = "audio/mpeg";
        std::optional<qint64> announcedLength; // sent instead of the body's size; -1: none
        bool headFails = false;                // HEAD answers 500
        int chunkBytes = 0, chunkDelayMs = 0;  // slow delivery
    };
    QHash<QString, ServedFile> files; // key: the path below /files/
    // A mono 16-bit WAV of a sine tone: audio that plays, made at test time.
    static QByteArray toneWav(double seconds, int frequency = 440);
    // "https://127.0.0.1:<port>/files/" + path
    QString fileUrl(const QString &path = {}) const;
    // Tafsir download mirrors (backend_tafsir.cpp), served once
    // installTafsirMirrorRoutes() was called: file name -> body.
    QHash<QString, QByteArray> primaryMirrorFiles, fallbackMirrorFiles;
    bool mirrorSendsNoLength = false;
    void installTafsirMirrorRoutes();
    // An array-format tafsir file whose rows read "fixture tafsir s:a" for
    // surah s, ayahs from..to, with running numbers from `firstUq` on.
    static QByteArray tafsirArrayFixture(int surah, int from, int to, int firstUq);
    // A content host of the tafsir editions (backend_tafsir.cpp), served under
    // "<baseUrl>/content/api/v1" once installContentHostRoutes() was called.
    // The list of a language holds contentEditions[language] (key -> version);
    // an edition's own record of its version (translations/updates?key=)
    // answers contentUpdates[key], 404 for a key it does not hold; a surah of
    // an edition answers contentSura(key, surah) (404 when that is empty or
    // unset).
    QHash<QString, QHash<QString, QString>> contentEditions;
    QHash<QString, QString> contentUpdates;
    std::function<QByteArray(const QString &key, int surah)> contentSura;
    void installContentHostRoutes();
    QString contentApiBase() const { return baseUrl() + QStringLiteral("/content/api/v1"); }

    // The encyclopedia's query API (backend_wiki.cpp) for the knowledge
    // articles, served under "<baseUrl>/wiki/<edition>/w/api.php" once
    // installWikiRoutes() was called: titles -> plain text per edition,
    // answered as the API's newer format does; an absent title is missing.
    QHash<QString, QHash<QString, QString>> wikiArticles;
    void installWikiRoutes();
    QString wikiApiTemplate() const { return baseUrl() + QStringLiteral("/wiki/{edition}/w/api.php"); }
    QString wikiApiPath(const QString &edition) const { return QStringLiteral("/wiki/%1/w/api.php").arg(edition); }

    // Overpass interpreters (backend_prayer.cpp), served once
    // installPrayerRoutes() was called: POST /overpass/<name>/api/interpreter
    // answers overpassReplies[name], else the mosques of overpassDefault.
    QHash<QString, BackendReply> overpassReplies;
    QJsonObject overpassDefault;
    void installPrayerRoutes();

    // Word study (backend_words.cpp), served once installWordStudyRoutes()
    // was called: archives under "<folder>/<archive>" at both mirrors
    // (origin + "/wordstudy-release" and origin + "/wordstudy-packages"),
    // and one body for every word of /wbw/.
    QHash<QString, QByteArray> wordArchives;
    QHash<QString, QByteArray> releaseWordArchives; // the first mirror's own copies
    QByteArray wordAudio;
    void installWordStudyRoutes();
    static QByteArray zipArchive(const QList<QPair<QString, QByteArray>> &entries);
    // One surah file: ayah a has wordsPerAyah[a - 1] synthetic entries.
    static QByteArray wordStudySurahJson(const QString &kind, int surah, const QList<int> &wordsPerAyah);
    // Surahs 1, 2 (three ayahs) and 114 of a kind, some in a sub-folder.
    static QByteArray wordStudyArchive(const QString &kind);

private:
    struct Route {
        QString method;
        QStringList segments;
        Access access;
        Handler handler;
    };
    struct Pending {
        QPointer<QSslSocket> socket;
        QByteArray buffer;
    };
    void installAccountRoutes();
    void installPasswordRoutes();
    void installSyncRoutes();
    void installVoiceRoutes();
    BackendReply serveFile(const BackendRequest &req);
    void onNewConnection();
    void onReadyRead(QSslSocket *socket);
    void handle(QSslSocket *socket, const QByteArray &head, const QByteArray &body);
    BackendReply dispatch(BackendRequest &req);
    void send(QSslSocket *socket, const BackendReply &reply);

    TestCertificate m_cert;
    QSslServer *m_server = nullptr;
    QList<Route> m_routes;
    QList<QPair<QPair<QString, QString>, Fault>> m_faults;
    QList<RecordedRequest> m_requests;
    QHash<QSslSocket *, QByteArray> m_buffers;
    QList<BackendUser> m_users;
    int m_nextUserId = 1;
};
