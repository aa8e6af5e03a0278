#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <nlohmann/json.hpp>

// JSON whose key order is part of its meaning (stored states, request
// bodies): built as nlohmann's ordered_json, which keeps insertion order,
// where QJsonObject would sort the keys.
namespace JsonText {
using Ordered = nlohmann::ordered_json;

// Compact UTF-8 text; text that is not valid UTF-8 is replaced, never thrown.
QByteArray dump(const Ordered &value);
inline std::string utf8(const QString &s) {
    return s.toStdString();
}
// A Qt value as ordered JSON; whole numbers stay whole ("2", not "2.0"), an
// object keeps Qt's key order.
Ordered fromQt(const QJsonValue &value);
} // namespace JsonText
