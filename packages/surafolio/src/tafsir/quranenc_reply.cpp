#include "tafsir/quranenc_reply.h"

#include "json_fields.h"
#include "json_number.h"
#include "tafsir/ayah_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <cmath>

namespace QuranEncReply {
namespace {

[[noreturn]] void fail(const QString &message) {
    throw SurafolioDataError(message);
}

QJsonObject parseObject(const QByteArray &body, qsizetype cap) {
    if (body.size() > cap)
        fail(QStringLiteral("Reply larger than %1 bytes").arg(cap));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail(QStringLiteral("Reply is not a JSON object"));
    return doc.object();
}

// A number, or the decimal text of one (the host writes both), within lo..hi.
std::optional<int> numberIn(const QJsonValue &v, int lo, int hi) {
    if (v.isDouble())
        return JsonNumber::toIntIn(v, lo, hi);
    if (!v.isString())
        return std::nullopt;
    const QString s = v.toString();
    if (s.isEmpty() || s.size() > 4)
        return std::nullopt;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int n = s.toInt();
    if (n < lo || n > hi)
        return std::nullopt;
    return n;
}

// A version as the host writes it: text, or a number; blank or absurdly
// long is none.
QString versionOf(const QJsonValue &v) {
    QString text;
    if (v.isString())
        text = v.toString().trimmed();
    else if (v.isDouble() && std::isfinite(v.toDouble()))
        text = JsonField::textOf(v);
    return text.size() > 64 ? QString() : text;
}

} // namespace

QList<Ayah> parseSura(const QByteArray &body, int sura) {
    const int count = AyahTable::ayahsInSurah(sura);
    if (count == 0)
        fail(QStringLiteral("No surah %1").arg(sura));
    const QJsonObject root = parseObject(body, kMaxSuraReplyBytes);
    const QJsonValue result = root.value(QLatin1String("result"));
    if (!result.isArray())
        fail(QStringLiteral("Reply has no \"result\" array"));
    const QJsonArray items = result.toArray();
    if (items.size() != count)
        fail(QStringLiteral("Surah %1 has %2 ayahs, the reply %3").arg(sura).arg(count).arg(items.size()));
    QList<Ayah> ayahs(count);
    for (const QJsonValue &v : items) {
        if (!v.isObject())
            fail(QStringLiteral("An ayah of surah %1 is not an object").arg(sura));
        const QJsonObject o = v.toObject();
        const auto s = numberIn(o.value(QLatin1String("sura")), 1, 114);
        if (!s || *s != sura)
            fail(QStringLiteral("An ayah of the reply for surah %1 names another surah").arg(sura));
        const auto a = numberIn(o.value(QLatin1String("aya")), 1, count);
        if (!a)
            fail(QStringLiteral("An ayah number of surah %1 is out of range").arg(sura));
        Ayah &slot = ayahs[*a - 1];
        if (slot.aya != 0)
            fail(QStringLiteral("Ayah %1:%2 comes twice").arg(sura).arg(*a));
        const QJsonValue t = o.value(QLatin1String("translation"));
        if (!t.isUndefined() && !t.isNull() && !t.isString())
            fail(QStringLiteral("The text of %1:%2 is not text").arg(sura).arg(*a));
        const QJsonValue f = o.value(QLatin1String("footnotes"));
        if (!f.isUndefined() && !f.isNull() && !f.isString())
            fail(QStringLiteral("Footnotes of %1:%2 are not text").arg(sura).arg(*a));
        slot = Ayah{*a, t.toString(), f.toString()};
    }
    // The count matched and no ayah came twice, so every slot is filled.
    return ayahs;
}

std::optional<Edition> findEdition(const QByteArray &body, const QString &key) {
    const QJsonObject root = parseObject(body, kMaxListReplyBytes);
    const QJsonValue list = root.value(QLatin1String("translations"));
    if (!list.isArray())
        fail(QStringLiteral("List has no \"translations\" array"));
    for (const QJsonValue &v : list.toArray()) {
        if (!v.isObject() || v.toObject().value(QLatin1String("key")).toString() != key)
            continue;
        const QJsonObject o = v.toObject();
        const QJsonValue title = o.value(QLatin1String("title"));
        return Edition{key, versionOf(o.value(QLatin1String("version"))),
                       title.isString() ? title.toString().trimmed().left(300) : QString()};
    }
    return std::nullopt;
}

std::optional<QString> publishedVersion(const QByteArray &body, const QString &key) {
    const QJsonObject root = parseObject(body, kMaxListReplyBytes);
    if (root.value(QLatin1String("key")).toString() != key)
        return std::nullopt;
    const QString version = versionOf(root.value(QLatin1String("version")));
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

} // namespace QuranEncReply
