#include "community_json.h"

#include <QJsonArray>
#include <cmath>

namespace CommunityJson {

std::optional<qint64> integer(const QJsonValue &v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = std::trunc(v.toDouble());
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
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

} // namespace CommunityJson
