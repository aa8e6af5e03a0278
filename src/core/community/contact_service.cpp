#include "core/community/contact_service.h"

#include "core/api/api_client.h"
#include "core/device/device_identity.h"
#include "core/json/json_text.h"
#include "json_fields.h"
#include "preference_store.h"

#include <QJsonArray>
#include <QTimeZone>

namespace {
using JsonField::missing;

qint64 idOf(const QJsonObject &o, const char *key) {
    const auto n = JsonField::integerOr(o, key, 0);
    if (!n)
        throw ContactFormatError(std::string("\"") + key + "\" is not a number");
    return *n;
}

QString text(const QJsonValue &v) {
    return missing(v) ? QString() : JsonField::textOf(v);
}

std::optional<QString> optText(const QJsonValue &v) {
    return missing(v) ? std::nullopt : std::optional<QString>(JsonField::textOf(v));
}

// The first of two keys that is present and not null.
QJsonValue firstOf(const QJsonObject &o, const char *a, const char *b) {
    const QJsonValue v = o.value(QLatin1String(a));
    return missing(v) ? o.value(QLatin1String(b)) : v;
}

bool isAdminSender(const QJsonValue &v) {
    return !missing(v) && JsonField::textOf(v) == QLatin1String("admin");
}
} // namespace

std::optional<QDateTime> _parseDate(const QJsonValue &v) {
    if (missing(v))
        return std::nullopt;
    QString s = JsonField::textOf(v).trimmed();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        s[blank] = QLatin1Char('T');
    if (s.isEmpty())
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        dt = d.startOfDay();
    }
    // A zone designator means UTC; the views show the moment unconverted.
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toUTC();
    return dt;
}

ContactThreadSummary ContactThreadSummary::fromJson(const QJsonObject &o) {
    ContactThreadSummary s;
    s.id = idOf(o, "id");
    s.name = text(o.value(QStringLiteral("name")));
    s.lastBody = text(firstOf(o, "last_body", "message"));
    s.lastFromAdmin = isAdminSender(o.value(QStringLiteral("last_sender")));
    s.lastAdminId = idOf(o, "last_admin_id");
    s.phone = optText(o.value(QStringLiteral("phone")));
    s.isRead = o.value(QStringLiteral("is_read")) == QJsonValue(true);
    s.updatedAt = _parseDate(firstOf(o, "updated_at", "created_at"));
    return s;
}

ContactMessage ContactMessage::fromJson(const QJsonObject &o) {
    ContactMessage m;
    m.id = idOf(o, "id");
    m.fromAdmin = isAdminSender(o.value(QStringLiteral("sender")));
    m.body = text(o.value(QStringLiteral("body")));
    m.createdAt = _parseDate(o.value(QStringLiteral("created_at")));
    return m;
}

ContactThread ContactThread::fromJson(const QJsonObject &o) {
    ContactThread t;
    t.id = idOf(o, "id");
    t.name = text(o.value(QStringLiteral("name")));
    t.phone = optText(o.value(QStringLiteral("phone")));
    t.locale = optText(o.value(QStringLiteral("locale")));
    const auto messages = JsonField::listOf<ContactMessage>(o.value(QStringLiteral("messages")));
    if (!messages)
        throw ContactFormatError("\"messages\" is not a list");
    t.messages = *messages;
    return t;
}

ContactService::ContactService(ApiClient *client, PreferenceStore *prefs)
    : m_backend(client, prefs, nullptr) {}

QCoro::Task<QList<ContactThreadSummary>> ContactService::list(QString path) {
    auto request = m_backend.client().get(path);
    const QJsonObject reply = co_await std::move(request);
    const auto threads = JsonField::listOf<ContactThreadSummary>(reply.value(QStringLiteral("items")));
    if (!threads)
        throw ContactFormatError("\"items\" is not a list");
    co_return *threads;
}

QCoro::Task<ContactThread> ContactService::thread(QString path) {
    auto request = m_backend.client().get(path);
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue t = reply.value(QStringLiteral("thread"));
    if (missing(t))
        co_return ContactThread::fromJson({});
    if (!t.isObject())
        throw ContactFormatError("\"thread\" is not an object");
    co_return ContactThread::fromJson(t.toObject());
}

QCoro::Task<QList<ContactThreadSummary>> ContactService::fetchThreads() {
    return list(QStringLiteral("/api/contact/threads"));
}

QCoro::Task<ContactThread> ContactService::fetchThread(qint64 id) {
    return thread(QStringLiteral("/api/contact/%1/thread").arg(id));
}

QCoro::Task<> ContactService::reply(QString path, QString message) {
    auto request = m_backend.client().post(path, QJsonObject{{"message", message}});
    co_await std::move(request);
}

QCoro::Task<> ContactService::userReply(qint64 id, QString message) {
    return reply(QStringLiteral("/api/contact/%1/reply").arg(id), std::move(message));
}

QByteArray ContactService::submitBody(const std::optional<QString> &deviceId, const QString &locale,
                                      const QString &message) {
    JsonText::Ordered body = JsonText::Ordered::object();
    body["message"] = JsonText::utf8(message);
    if (!locale.isEmpty())
        body["locale"] = JsonText::utf8(locale);
    if (deviceId && !deviceId->isEmpty())
        body["device_id"] = JsonText::utf8(*deviceId);
    return JsonText::dump(body);
}

QCoro::Task<qint64> ContactService::submit(std::optional<QString> deviceId, QString locale, QString message) {
    auto request =
        m_backend.client().postJson(QStringLiteral("/api/contact"), submitBody(deviceId, locale, message));
    const QJsonObject reply = co_await std::move(request);
    co_return idOf(reply, "id");
}

QCoro::Task<QList<ContactThreadSummary>> ContactService::adminThreads() {
    return list(QStringLiteral("/api/admin/contacts"));
}

QCoro::Task<ContactThread> ContactService::adminThread(qint64 id) {
    return thread(QStringLiteral("/api/admin/contacts/%1/thread").arg(id));
}

QCoro::Task<> ContactService::adminReply(qint64 id, QString message) {
    return reply(QStringLiteral("/api/admin/contacts/%1/reply").arg(id), std::move(message));
}

std::optional<QString> ContactService::auditDeviceId() {
    try {
        const std::optional<QString> id = DeviceIdentity::instance().deviceId();
        if (id && !id->isEmpty())
            return id;
    } catch (...) {
    }
    return std::nullopt;
}

namespace ContactSeen {
namespace {
PreferenceStore &store(PreferenceStore *prefs) {
    return prefs ? *prefs : PreferenceStore::instance();
}
} // namespace

QString threadKey(qint64 threadId) {
    return QStringLiteral("contact_seen_admin_") + QString::number(threadId);
}

qint64 threadSeen(qint64 threadId, PreferenceStore *prefs) {
    return store(prefs).getInt(threadKey(threadId)).value_or(0);
}

void markThreadSeen(qint64 threadId, qint64 adminMessageId, PreferenceStore *prefs) {
    if (adminMessageId <= 0 || adminMessageId <= threadSeen(threadId, prefs))
        return;
    store(prefs).setInt(threadKey(threadId), adminMessageId);
}

qint64 globalSeen(PreferenceStore *prefs) {
    return store(prefs).getInt(QLatin1String(kGlobalKey)).value_or(0);
}

void setGlobalSeen(qint64 id, PreferenceStore *prefs) {
    store(prefs).setInt(QLatin1String(kGlobalKey), id);
}
} // namespace ContactSeen
