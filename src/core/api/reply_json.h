#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// Reading backend replies where a value of the wrong type fails the request
// (an ApiException of kind badResponse): a number must be a number (or
// absent), a flag counts only when it is the boolean true, a text is the
// value's text.
namespace ReplyJson {
[[noreturn]] void typeError(const char *key);
// Truncated to an int; `fallback` when absent.
int number(const QJsonObject &o, const char *key, int fallback);
bool flag(const QJsonObject &o, const char *key);
// Absent or null is empty; a list or an object fails.
QString text(const QJsonObject &o, const char *key);
// The objects of a list; absent is empty, non-objects are skipped.
QList<QJsonObject> objects(const QJsonObject &o, const char *key);
} // namespace ReplyJson
