#include "quran/presentation/controllers/bookmark_model.h"
#include "json_number.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

std::optional<qint64> integerOf(const QJsonValue &v) {
    return JsonNumber::toInt64(v);
}

// An optional integer member: absent or null gives −1, another type fails.
bool readOptionalInt(const QJsonObject &o, const char *key, int &out, QString *error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        out = -1;
        return true;
    }
    const auto n = integerOf(v);
    if (!n || *n < INT_MIN || *n > INT_MAX) {
        if (error)
            *error = QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key));
        return false;
    }
    out = int(*n);
    return true;
}

} // namespace

QString BookmarkModel::toJsonText() const {
    // Written by hand to keep the members in their stored order.
    const QByteArray quotedName = QJsonDocument(QJsonObject{{QStringLiteral("n"), name}})
                                      .toJson(QJsonDocument::Compact)
                                      .mid(5); // drop {"n":
    QString text =
        QStringLiteral("{\"id\":%1,\"ayahId\":%2,\"ayahNumber\":%3,\"page\":%4,\"color\":%5,\"name\":")
            .arg(id)
            .arg(ayahId)
            .arg(ayahNumber)
            .arg(page)
            .arg(color);
    text += QString::fromUtf8(quotedName.left(quotedName.size() - 1)) + QLatin1Char('}');
    return text;
}

std::optional<BookmarkModel> BookmarkModel::fromJsonText(const QString &text, QString *error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    BookmarkModel b;
    const auto id = integerOf(o.value(QStringLiteral("id")));
    const auto color = integerOf(o.value(QStringLiteral("color")));
    if (!id || !color) {
        if (error)
            *error = QStringLiteral("\"id\" and \"color\" must be integers");
        return std::nullopt;
    }
    b.id = *id;
    b.color = *color;
    if (!readOptionalInt(o, "ayahId", b.ayahId, error) ||
        !readOptionalInt(o, "ayahNumber", b.ayahNumber, error) || !readOptionalInt(o, "page", b.page, error))
        return std::nullopt;
    const QJsonValue name = o.value(QStringLiteral("name"));
    if (name.isUndefined() || name.isNull()) {
        b.name = QStringLiteral("Unnamed Bookmark");
    } else if (name.isString()) {
        b.name = name.toString();
    } else {
        if (error)
            *error = QStringLiteral("\"name\" is not a text");
        return std::nullopt;
    }
    return b;
}
