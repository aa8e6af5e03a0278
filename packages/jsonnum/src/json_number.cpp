#include "json_number.h"

#include <cmath>
#include <limits>

namespace JsonNumber {

std::optional<qint64> toInt64(double d, Fraction fraction) {
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    if (t != d && fraction == Fraction::Refuse)
        return std::nullopt;
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (t >= kLimit || t < -kLimit)
        return std::nullopt;
    return qint64(t);
}

std::optional<int> toInt(double d, Fraction fraction) {
    const auto n = toInt64(d, fraction);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

std::optional<qint64> toInt64(const QJsonValue &v, Fraction fraction) {
    if (!v.isDouble())
        return std::nullopt;
    // Integers beyond 2^53 are kept exactly by QJsonValue; the double would round them.
    const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
    if (exact != std::numeric_limits<qint64>::min() || v.toDouble() == -9223372036854775808.0)
        return exact;
    return toInt64(v.toDouble(), fraction);
}

std::optional<int> toInt(const QJsonValue &v, Fraction fraction) {
    const auto n = toInt64(v, fraction);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

std::optional<int> toIntIn(const QJsonValue &v, int lo, int hi, Fraction fraction) {
    const auto n = toInt(v, fraction);
    if (!n || *n < lo || *n > hi)
        return std::nullopt;
    return n;
}

} // namespace JsonNumber
