#include "core/admin/admin_json.h"

#include "core/admin/managed_account.h"
#include "core/api/api_exception.h"
#include "json_fields.h"

#include <QJsonArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAdminJson, "nuravo.admin")

namespace {
std::optional<qint64> numberOf(const QJsonValue &v, const QString &what) {
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const auto n = JsonField::integer(v);
    if (!n)
        AdminJson::fail(what + QStringLiteral(" is not a number"));
    return n;
}
} // namespace

void AdminJson::fail(const QString &why) {
    qCWarning(lcAdminJson).noquote() << "[admin] reply not readable:" << why;
    throw ApiException(QStringLiteral("استجابة غير صالحة من الخادم."), ApiErrorKind::badResponse);
}

qint64 AdminJson::number(const char *key, qint64 fallback) const {
    return numberOf(m_o.value(QLatin1String(key)), QLatin1String(key)).value_or(fallback);
}

std::optional<QString> AdminJson::optionalText(const char *key) const {
    const QJsonValue v = m_o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return JsonField::textOf(v);
}

QString AdminJson::text(const char *key, const QString &fallback) const {
    return optionalText(key).value_or(fallback);
}

void AdminJson::readTexts(
    std::initializer_list<std::pair<const char *, std::optional<QString> *>> fields) const {
    for (const auto &[key, field] : fields)
        *field = optionalText(key);
}

bool AdminJson::isTrue(const char *key) const {
    const QJsonValue v = m_o.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

QList<QJsonObject> AdminJson::list(const QJsonObject &reply, const char *key) {
    const auto rows = JsonField::objects(reply.value(QLatin1String(key)));
    if (!rows)
        fail(QLatin1String(key) + QStringLiteral(" is not a list"));
    return *rows;
}

QJsonObject AdminJson::object(const QJsonObject &reply, const char *key) {
    const QJsonValue v = reply.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isObject())
        fail(QLatin1String(key) + QStringLiteral(" is not an object"));
    return v.toObject();
}

QMap<QString, qint64> AdminJson::ints(const QJsonValue &value) {
    QMap<QString, qint64> out;
    if (!value.isObject())
        return out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), numberOf(it.value(), it.key()).value_or(0));
    return out;
}

void ManagedAccount::readAccount(const QJsonObject &o) {
    const AdminJson j(o);
    id = j.number("id");
    name = j.text("name");
    trusted = j.isTrue("trusted");
    status = j.text("status", QStringLiteral("active"));
    j.readTexts({{"phone", &phone}, {"city", &city}});
}
