#include "core/memorization/ordered_json.h"

#include "core/json/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace OrderedJson {

namespace {
// Scans one JSON string starting at text[i] == '"'; returns the index after
// its closing quote, or -1.
qsizetype skipString(const QByteArray &text, qsizetype i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return -1;
}

qsizetype skipSpace(const QByteArray &text, qsizetype i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    return i;
}
} // namespace

bool isIntegerLiteral(const QByteArray &raw) {
    if (raw.isEmpty())
        return false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-'))
            return false;
    }
    return raw != "-";
}

std::optional<QList<ParsedMember>> parseObject(const QByteArray &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();

    // The document is valid JSON, so a light scan finds the top-level keys
    // in their written order; the values come from the parsed object.
    QList<ParsedMember> members;
    qsizetype valueStart = -1; // where the current top-level value begins
    auto closeValue = [&](qsizetype end) {
        if (valueStart >= 0 && !members.isEmpty() && members.last().raw.isNull())
            members.last().raw = text.mid(valueStart, end - valueStart).trimmed();
        valueStart = -1;
    };
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            const qsizetype end = skipString(text, i);
            if (end < 0)
                break;
            if (depth == 1 && expectKey) {
                const QByteArray quoted = text.mid(i, end - i);
                const QJsonDocument keyDoc = QJsonDocument::fromJson("[" + quoted + "]");
                const QString key = keyDoc.array().at(0).toString();
                // A repeated key counts once, at its first place; the parser
                // keeps the value written last.
                bool seen = false;
                for (const auto &m : std::as_const(members))
                    seen = seen || m.key == key;
                members.append({key, object.value(key), QByteArray()});
                if (seen) // counted once; marked for removal below
                    members.last().key = QString();
                expectKey = false;
                i = skipSpace(text, end);
                if (i < text.size() && text[i] == ':')
                    valueStart = ++i;
                continue;
            }
            i = end;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            expectKey = depth == 1 && c == '{';
        } else if (c == '}' || c == ']') {
            if (depth == 1)
                closeValue(i);
            --depth;
        } else if (c == ',' && depth == 1) {
            closeValue(i);
            expectKey = true;
        }
        ++i;
    }
    members.removeIf([](const ParsedMember &m) { return m.key.isNull(); });
    return members;
}

namespace {
JsonText::Ordered toOrdered(const Members &members) {
    JsonText::Ordered object = JsonText::Ordered::object();
    for (const auto &[key, value] : members)
        object[JsonText::utf8(key)] = JsonText::fromQt(value);
    return object;
}
} // namespace

QByteArray writeObject(const Members &members) {
    return JsonText::dump(toOrdered(members));
}

QByteArray writeArray(const QList<Members> &objects) {
    JsonText::Ordered array = JsonText::Ordered::array();
    for (const Members &members : objects)
        array.push_back(toOrdered(members));
    return JsonText::dump(array);
}

} // namespace OrderedJson
