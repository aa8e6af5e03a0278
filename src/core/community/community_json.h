#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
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
// The text form trimmed; absent, null or blank: none.
std::optional<QString> trimmedText(const QJsonValue &v);
// A finite number, or a text holding one; anything else: none.
std::optional<double> decimal(const QJsonValue &v);
// The objects of a list (other elements are skipped); absent or null: an
// empty list; anything else is no list: none.
std::optional<QList<QJsonObject>> objects(const QJsonValue &v);
} // namespace CommunityJson
