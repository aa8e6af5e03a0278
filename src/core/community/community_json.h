#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

// Reading the community replies: numbers become integers only inside the
// 64-bit range, and a value of the wrong type is absent.
namespace CommunityJson {
// A finite number truncated toward zero, inside the 64-bit range.
std::optional<qint64> integer(const QJsonValue &v);
// As integer(), and a text holding a decimal integer.
std::optional<qint64> asInt(const QJsonValue &v);
// The value's text form (numbers without a fraction are written as integers).
QString textOf(const QJsonValue &v);
} // namespace CommunityJson
