#include "json_fields.h"

#include "json_number.h"

#include "json_number.h"

#include <QJsonArray>
#include <cmath>

namespace JsonField {

std::optional<qint64> integer(const QJsonValue &v) {
    return JsonNumber::toInt64(v, JsonNumber::Fraction::Truncate);
}

std::optional<qint64> asInt(const QJsonValue &v) {
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return integer(v);
}

QString textOf(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (const auto n = integer(v); n && double(*n) == d)
            return QString::number(*n);
        return QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

std::optional<QString> trimmedText(const QJsonValue &v) {
    const QString t = textOf(v).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<double> decimal(const QJsonValue &v) {
    double d = 0;
    bool ok = v.isDouble();
    if (ok)
        d = v.toDouble();
    else if (v.isString())
        d = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

std::optional<QList<QJsonObject>> objects(const QJsonValue &v) {
    QList<QJsonObject> out;
    if (v.isUndefined() || v.isNull())
        return out;
    if (!v.isArray())
        return std::nullopt;
    for (const QJsonValue &e : v.toArray())
        if (e.isObject())
            out.append(e.toObject());
    return out;
}

bool missing(const QJsonValue &v) {
    return v.isUndefined() || v.isNull();
}

std::optional<qint64> integerOr(const QJsonObject &o, const char *key, qint64 fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    return missing(v) ? std::optional<qint64>(fallback) : integer(v);
}

std::optional<QString> textOr(const QJsonObject &o, const char *key, const QString &fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (missing(v))
        return fallback;
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool isTrue(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

} // namespace JsonField
