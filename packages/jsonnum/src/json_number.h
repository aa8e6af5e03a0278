#pragma once

#include <QJsonValue>
#include <QtGlobal>
#include <optional>

// JSON numbers are doubles; converting one that is out of range, infinite or
// NaN to an integer with a cast is undefined behaviour. Every JSON number that
// becomes an integer goes through here: a value out of range, not finite or
// not a number at all comes back absent, and the caller decides whether that
// is an error or a missing value.
namespace JsonNumber {

enum class Fraction {
    Refuse, // 2.5 is absent
    Truncate // 2.5 is 2 (towards zero)
};

std::optional<qint64> toInt64(double d, Fraction fraction = Fraction::Refuse);
std::optional<int> toInt(double d, Fraction fraction = Fraction::Refuse);

// Only numbers convert; strings, booleans, null and undefined are absent.
std::optional<qint64> toInt64(const QJsonValue &v, Fraction fraction = Fraction::Refuse);
std::optional<int> toInt(const QJsonValue &v, Fraction fraction = Fraction::Refuse);

// As toInt, and also absent outside lo..hi.
std::optional<int> toIntIn(const QJsonValue &v, int lo, int hi, Fraction fraction = Fraction::Refuse);

} // namespace JsonNumber
