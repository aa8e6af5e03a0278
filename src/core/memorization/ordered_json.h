#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// QJsonObject sorts its keys; stored maps that keep insertion order are
// read and written through these helpers instead.
namespace OrderedJson {
using Members = QList<QPair<QString, QJsonValue>>;

struct ParsedMember {
    QString key;
    QJsonValue value;
    QByteArray raw; // the value as written, trimmed
};

// The members of a top-level JSON object in the order they appear in the
// text; nullopt when the text is not a JSON object.
std::optional<QList<ParsedMember>> parseObject(const QByteArray &text);
// True when the written number has no fraction or exponent ("2", not "2.0").
bool isIntegerLiteral(const QByteArray &raw);
// Compact JSON object text with the members in the given order.
QByteArray writeObject(const Members &members);
// A compact JSON array of such objects.
QByteArray writeArray(const QList<Members> &objects);
} // namespace OrderedJson
