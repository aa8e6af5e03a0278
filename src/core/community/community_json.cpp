#include "community_json.h"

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

} // namespace CommunityJson
