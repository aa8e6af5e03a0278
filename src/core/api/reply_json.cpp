#include "core/api/reply_json.h"

#include "core/api/api_exception.h"
#include "json_fields.h"
#include "json_number.h"

namespace ReplyJson {

void typeError(const char *key) {
    throw ApiException(QStringLiteral("type error: \"%1\" has the wrong type").arg(QLatin1String(key)),
                       ApiErrorKind::badResponse);
}

int number(const QJsonObject &o, const char *key, int fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    const auto n = JsonNumber::toInt(v, JsonNumber::Fraction::Truncate);
    if (!n)
        typeError(key);
    return *n;
}

bool flag(const QJsonObject &o, const char *key) {
    return JsonField::isTrue(o, key);
}

QString text(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isArray() || v.isObject())
        typeError(key);
    return JsonField::textOf(v);
}

QList<QJsonObject> objects(const QJsonObject &o, const char *key) {
    const auto list = JsonField::objects(o.value(QLatin1String(key)));
    if (!list)
        typeError(key);
    return *list;
}

} // namespace ReplyJson
