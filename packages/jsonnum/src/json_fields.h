#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// Reading fields of JSON from the backend and from stored files: numbers
// become integers only through the range-checked reader, and a value of the
// wrong type is absent; the caller decides whether that is an error.
namespace JsonField {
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
// The objects of a list, each read by T::fromJson; no list: none (as objects()).
template <typename T> std::optional<QList<T>> listOf(const QJsonValue &v) {
    const auto rows = objects(v);
    if (!rows)
        return std::nullopt;
    QList<T> out;
    out.reserve(rows->size());
    for (const QJsonObject &o : *rows)
        out.append(T::fromJson(o));
    return out;
}

// Absent or null.
bool missing(const QJsonValue &v);
// A member as integer(); `fallback` when absent or null, none for any other type.
std::optional<qint64> integerOr(const QJsonObject &o, const char *key, qint64 fallback);
// A member that must be text; `fallback` when absent or null, none for any other type.
std::optional<QString> textOr(const QJsonObject &o, const char *key, const QString &fallback);
// True only for the boolean true.
bool isTrue(const QJsonObject &o, const char *key);
} // namespace JsonField
