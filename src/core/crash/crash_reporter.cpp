#include "core/crash/crash_reporter.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <exception>

#include "core/api/backend_address.h"
#include "core/api/tls_trust.h"
#include "core/app/replaceable.h"
#include "core/crash/stack_trace.h"
#include "network_access.h"
#include "preference_store.h"

namespace {
CrashReporter *g_terminateTarget = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
constexpr qint64 kWindowMs = 60000;
const QString kQueueKey = QStringLiteral("crash_report_queue");

[[noreturn]] void onTerminate() {
    try {
        QString what = QStringLiteral("std::terminate");
        if (const auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                what = QString::fromUtf8(ex.what());
            } catch (...) {
                what = QStringLiteral("unknown exception");
            }
        }
        if (g_terminateTarget)
            g_terminateTarget->enqueueNow(what, StackTrace::capture(1), QStringLiteral("async"));
    } catch (...) {
    }
    if (g_previousTerminate && g_previousTerminate != &onTerminate)
        g_previousTerminate();
    std::abort();
}

QString cut(const QString &s, int n) {
    return s.size() > n ? s.left(n) : s;
}
} // namespace

CrashReporter::CrashReporter(PreferenceStore *prefs, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_nam(NetworkAccess::create(this)),
      m_ownPrefix(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
      m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

CrashReporter::~CrashReporter() {
    Replaceable<CrashReporter>::forget(this);
    if (g_terminateTarget == this)
        g_terminateTarget = nullptr;
}

CrashReporter &CrashReporter::instance() {
    return Replaceable<CrashReporter>::get();
}

void CrashReporter::setInstance(CrashReporter *reporter) {
    Replaceable<CrashReporter>::replace(reporter);
}

PreferenceStore &CrashReporter::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

QCoro::Task<> CrashReporter::init() {
    if (m_initialised)
        co_return;
    try {
        m_appVersion = QCoreApplication::applicationVersion();
        // Report the platform we really run on.
#if defined(Q_OS_WIN)
        m_platform = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
        m_platform = QStringLiteral("macos");
#else
        m_platform = QStringLiteral("linux");
#endif
        m_osVersion = QSysInfo::prettyProductName();
    } catch (...) {
    }
    m_initialised = true;
    flushQueue(); // runs on by itself
}

void CrashReporter::reportError(const QString &error, const QString &stack, const QString &kind,
                                const QString &context) {
    try {
        // Reports from worker threads are sent from the reporter's own thread.
        if (QThread::currentThread() != thread()) {
            QMetaObject::invokeMethod(
                this, [this, error, stack, kind, context] { report(error, stack, kind, context); },
                Qt::QueuedConnection);
            return;
        }
        report(error, stack, kind, context);
    } catch (...) {
    }
}

QString CrashReporter::scrub(const QString &text) {
    if (text.isEmpty())
        return text;
    using RE = QRegularExpression;
    // Any key that names a secret, in any spelling around it ("auth_token",
    // "X-Api-Key", "refreshToken", "db.password").
    static const QString secretKey = QStringLiteral(
        R"([A-Za-z0-9_.-]*(?:pass(?:word|wd|phrase)?|pwd|token|auth|secret|key|session|cookie|)"
        R"(credential|signature)[A-Za-z0-9_.-]*)");
    static const RE percent(QStringLiteral("%[0-9A-Fa-f]{2}"));
    // "key": value with either quote; the value a string or a bare word.
    static const RE jsonSecret(
        QStringLiteral(R"RE((["'])(%1)\1\s*:\s*(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[^,}\]\s]+))RE")
            .arg(secretKey),
        RE::CaseInsensitiveOption);
    static const RE query(QStringLiteral(R"RE((?<=[\w/])\?[\w%][\w%&=+.-]{2,})RE"));
    // Forms, headers and log lines: key=value, key: value (never a C++ "::");
    // also a quoted pair whose opening quote an earlier match took.
    static const RE pair(
        QStringLiteral(
            R"RE((?<![\w.-])(%1)["']?\s*(?:=|(?<!:):(?!:))\s*["']?(?!\[redacted\])(?:(?:bearer|basic|token)\s+)?[^\s&;,'"]+)RE")
            .arg(secretKey),
        RE::CaseInsensitiveOption);
    static const RE bearer(QStringLiteral(R"RE(\b(?:bearer|basic)\s+[A-Za-z0-9._~+/=-]{6,})RE"),
                           RE::CaseInsensitiveOption);
    static const RE jwt(QStringLiteral(R"RE(\beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)RE"));
    // A long run of letters and digits is a token whatever names it; mangled
    // C++ names (_Z...) stay readable.
    static const RE longToken(QStringLiteral(
        R"RE((?<![\w$])(?!_Z)(?=[A-Za-z0-9_-]*[0-9])(?=[A-Za-z0-9_-]*[A-Za-z])[A-Za-z0-9_-]{32,})RE"));
    static const RE email(QStringLiteral(R"RE([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})RE"));
    static const RE phone(QStringLiteral(R"RE((?<!\d)\+?\d[\d\s-]{7,14}\d(?!\d))RE"));
    // A user's name as a folder: their home ("/home/<name>", "/home2/<name>",
    // "/Users/<name>", "/mnt/c/Users/<name>" under WSL), their removable
    // drives ("/media/<name>", "/run/media/<name>"), with doubled slashes or
    // written JSON-escaped ("\/home\/<name>"). A name of a few words runs to
    // the next slash; a single word ends at a space.
    static const RE homeFolder(QStringLiteral(
        R"RE((?<![\w.-])((?:\\?/(?:var|export))?\\?/home\d*|(?:\\?/run)?\\?/media|\\?/mnt\\?/[A-Za-z]\\?/[Uu]sers|\\?/Users))RE"
        R"RE(((?:\\?/)+)(?!\[redacted\]))RE"
        R"RE((?:[^/\\\s:"'<>|]+(?: [^/\\\s:"'<>|]+){1,3}(?=\\?/)|[^/\\\s:"'<>|]+))RE"));
    // Another user's home by their name: "~<name>/" ("~/" is one's own; a
    // destructor, "~Name(", is followed by no slash).
    static const RE namedHome(
        QStringLiteral(R"RE((?<![\w.~$-])~(?!\[redacted\])[A-Za-z_][\w.-]*\$?(?=\\?/))RE"));
    // Qt's own runtime folder when the session has none: "/tmp/runtime-<name>".
    static const RE runtimeFolder(
        QStringLiteral(R"RE((?<![\w.-])(\\?/tmp\\?/runtime-)(?!\[redacted\])[^/\\\s:"'<>|]+)RE"));
    // Windows names may hold spaces: up to the next separator. Also the homes
    // of a network share ("\\server\home$\<name>").
    static const RE windowsHome(
        QStringLiteral(
            R"RE((?<![\w.-])([A-Za-z]:[\\/](?:Users|Documents and Settings))([\\/])(?!\[redacted\])[^\\/:"'<>|\r\n]+)RE"),
        RE::CaseInsensitiveOption);
    static const RE shareHome(
        QStringLiteral(
            R"RE((?<![\w\\])(\\\\[^\\/\s:"'<>|]+\\(?:home|homes|users)\$?)(\\+)(?!\[redacted\])[^\\/:"'<>|\r\n]+)RE"),
        RE::CaseInsensitiveOption);
    // A position: a latitude and a longitude side by side, or either one
    // after its name. Decimals are written with a point, a comma (many
    // locales) or the Arabic decimal separator, in Latin or Arabic-Indic
    // digits as the interface writes them ("٢٤٫٧١٣٦٥, ٤٦٫٦٧٥٣٠"). A pair with
    // decimal commas is apart by more than a bare comma ("24,7136 46,6753").
    static const QString digit = QStringLiteral(R"RE([0-9\x{0660}-\x{0669}])RE");
    static const QString comma = QStringLiteral(R"RE([,\x{066B}])RE");
    static const QString point = QStringLiteral(R"RE([.,\x{066B}])RE");
    static const RE coordinates(
        QStringLiteral(
            R"RE((?<![\w.])[-+]?%1{1,3}\.%1{2,}\s*[,;/ ]\s*[-+]?%1{1,3}\.%1{2,}(?![\w.]))RE"
            R"RE(|(?<![\w.,\x{0660}-\x{066B}])[-+]?%1{1,3}%2%1{2,}(?:\s*[;/]\s*|[,\x{060C}]?\s+))RE"
            R"RE([-+]?%1{1,3}%2%1{2,}(?!\w|%3%1))RE")
            .arg(digit, comma, point));
    static const RE coordinate(
        QStringLiteral(
            R"RE((?<![\w])((?:lat|lng|lon|long|latitude|longitude)["']?\s*[:=]\s*["']?)[-+]?%1{1,3}(?:%2%1+)?)RE")
            .arg(digit, point),
        RE::CaseInsensitiveOption);
    // One coordinate in degrees (24.7136°, 24°42'49") or with its
    // hemisphere (24.7136 N, N24.7136, 24°42'49"N); a pair of them is two.
    // A lone decimal bearing without a hemisphere ("136.5°") stays.
    static const QString degrees =
        QStringLiteral(
            R"RE(%1{1,3}(?:%2%1+)?\s?°(?:\s?%1{1,2}(?:%2%1+)?\s?['′](?:\s?%1{1,2}(?:%2%1+)?\s?(?:"|″|''))?)?)RE")
            .arg(digit, point);
    static const RE hemisphere(
        QStringLiteral(
            R"RE((?<![\w.])(?:[-+]?(?:%1|%2{1,3}%3%2+)\s?[NSEW](?![A-Za-z])|[NSEW]\s?[-+]?(?:%1|%2{1,3}%3%2{2,})(?!\w|%3%2)))RE")
            .arg(degrees, digit, point));
    static const RE degreePair(QStringLiteral(R"RE((?<![\w.])[-+]?%1\s*[,;/ ]\s*[-+]?%1)RE").arg(degrees));
    QString s = text;
    // URL-encoded secrets ("access_token%3D...", twice encoded "%253D")
    // are read as what they encode.
    for (int round = 0; round < 3 && s.contains(percent); ++round)
        s = QUrl::fromPercentEncoding(s.toUtf8());
    s.replace(jsonSecret, QStringLiteral("\\1\\2\\1:\\1[redacted]\\1"));
    s.replace(query, QStringLiteral("?[redacted]"));
    s.replace(pair, QStringLiteral("[redacted]"));
    s.replace(bearer, QStringLiteral("[redacted]"));
    s.replace(jwt, QStringLiteral("[redacted]"));
    s.replace(longToken, QStringLiteral("[redacted]"));
    s.replace(email, QStringLiteral("[redacted]"));
    s.replace(coordinate, QStringLiteral("\\1[redacted]"));
    s.replace(hemisphere, QStringLiteral("[redacted]"));
    s.replace(degreePair, QStringLiteral("[redacted]"));
    s.replace(coordinates, QStringLiteral("[redacted]"));
    s.replace(phone, QStringLiteral("[redacted]"));
    s.replace(homeFolder, QStringLiteral("\\1\\2[redacted]"));
    s.replace(runtimeFolder, QStringLiteral("\\1[redacted]"));
    s.replace(windowsHome, QStringLiteral("\\1\\2[redacted]"));
    s.replace(shareHome, QStringLiteral("\\1\\2[redacted]"));
    s.replace(namedHome, QStringLiteral("~[redacted]"));
    // A home elsewhere (a custom folder): the path itself.
    const QString home = QDir::fromNativeSeparators(QDir::homePath());
    if (home.size() > 1)
        s.replace(RE(RE::escape(home) + QStringLiteral(R"RE((?=[\\/\s"':]|$))RE")), QStringLiteral("~"));
    return s;
}

QString CrashReporter::topFrame(const QString &stack) const {
    if (stack.isEmpty())
        return {};
    const QStringList lines = stack.split('\n');
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !m_ownPrefix.isEmpty() && t.contains(m_ownPrefix))
            return cut(t, 255);
    }
    return cut(lines.first().trimmed(), 255);
}

bool CrashReporter::admit(const QString &key) {
    const qint64 now = m_nowMs();
    for (const auto &[k, t] : std::as_const(m_recentKeys))
        if (k == key && now - t < kWindowMs)
            return false;
    m_recentKeys.removeIf(
        [&](const QPair<QString, qint64> &e) { return now - e.second >= kWindowMs || e.first == key; });
    m_recentKeys.append({key, now});
    while (m_recentKeys.size() > kMaxKeys)
        m_recentKeys.removeFirst();
    m_recentSends.removeIf([&](qint64 t) { return now - t >= kWindowMs; });
    if (m_recentSends.size() >= kMaxPerMinute)
        return false;
    m_recentSends.append(now);
    return true;
}

QString CrashReporter::build(const QString &error, const QString &stack, const QString &kind,
                             const QString &context) const {
    // Scrub first so a cut can never leave half a secret behind.
    const QString message = cut(scrub(error), 500);
    const QString top = topFrame(stack);
    const QString location = !top.isEmpty() ? scrub(top) : scrub(context);
    QJsonObject o;
    o.insert("message", message);
    o.insert("kind", kind);
    o.insert("platform", m_platform);
    o.insert("location", location.isEmpty() ? QJsonValue() : QJsonValue(location));
    o.insert("stack", cut(scrub(stack), 7000));
    o.insert("app_version", m_appVersion);
    o.insert("os_version", cut(m_osVersion, 80));
    // QJsonObject sorts its keys; the members go out in the documented order.
    static const QStringList order{"message", "kind",        "platform",  "location",
                                   "stack",   "app_version", "os_version"};
    QByteArray out = "{";
    for (const QString &k : order) {
        if (out.size() > 1)
            out += ',';
        out += QJsonDocument(QJsonObject{{k, o.value(k)}}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    out += '}';
    return QString::fromUtf8(out);
}

QCoro::Task<> CrashReporter::report(QString error, QString stack, QString kind, QString context) {
    try {
        const QString message = cut(scrub(error), 500);
        const QString top = topFrame(stack);
        const QString location = !top.isEmpty() ? scrub(top) : scrub(context);
        const QString key =
            kind + '|' + message + '|' + (location.isEmpty() ? QStringLiteral("null") : location);
        if (!admit(key))
            co_return;
        const QString text = build(error, stack, kind, context);
        const bool sent = co_await sendText(text);
        if (!sent)
            enqueue(text);
    } catch (...) {
    }
}

void CrashReporter::enqueueNow(const QString &error, const QString &stack, const QString &kind,
                               const QString &context) {
    try {
        enqueue(build(error, stack, kind, context));
    } catch (...) {
    }
}

void CrashReporter::installTerminateHandler() {
    g_terminateTarget = this;
    const auto previous = std::set_terminate(&onTerminate);
    if (previous != &onTerminate)
        g_previousTerminate = previous;
}

QCoro::Task<bool> CrashReporter::sendText(QString text) {
    QString base;
    try {
        base = BackendAddress::configured(prefs());
    } catch (...) {
        base = BackendAddress::builtInBaseUrl();
    }
    // Reports leave only over https.
    const auto normalized = BackendAddress::normalize(base);
    if (!normalized)
        co_return false;
    const QUrl url(*normalized + QStringLiteral("/api/crash"));
    if (!url.isValid())
        co_return false;
    QNetworkRequest req(url);
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("Accept", "application/json");
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    TlsTrust::apply(req);
    QNetworkReply *reply = m_nam->post(req, text.toUtf8());
    // Any answer of the server counts as sent and its body is not needed: a
    // body beyond a small one is cut off, the answer counted.
    constexpr qint64 kMaxReplyBytes = 64 * 1024;
    auto answered = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, answered](qint64 got, qint64 total) {
                         if (*answered || (got <= kMaxReplyBytes && total <= kMaxReplyBytes) ||
                             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
                             return;
                         *answered = true;
                         QTimer::singleShot(0, reply, [reply] {
                             if (!reply->isFinished())
                                 reply->abort();
                         });
                     });
    bool done = reply->isFinished();
    if (!done)
        done = co_await qCoro(reply).waitForFinished(m_sendTimeout);
    const bool timedOut = !done;
    if (timedOut)
        reply->abort();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto err = reply->error();
    reply->deleteLater();
    co_return *answered || (!timedOut && status != 0 && (err == QNetworkReply::NoError || err >= 200));
}

QStringList CrashReporter::queue() const {
    try {
        return prefs().getStringList(kQueueKey).value_or(QStringList{});
    } catch (...) {
        return {};
    }
}

void CrashReporter::enqueue(const QString &text) {
    try {
        QStringList q = queue();
        q.append(text);
        while (q.size() > kQueueCap)
            q.removeFirst();
        prefs().setStringList(kQueueKey, q);
    } catch (...) {
    }
}

// Each read-modify-write of the queue runs whole on the event loop, so a
// report queued while the flush is sending is never overwritten.
void CrashReporter::removeSent(const QString &text) {
    QStringList q = queue();
    if (!q.removeOne(text))
        return;
    if (q.isEmpty())
        prefs().remove(kQueueKey);
    else
        prefs().setStringList(kQueueKey, q);
}

QCoro::Task<> CrashReporter::flushQueue() {
    try {
        const QStringList pending = queue();
        for (const QString &text : pending) {
            const bool sent = co_await sendText(text);
            if (!sent)
                break;
            removeSent(text);
        }
    } catch (...) {
    }
}
