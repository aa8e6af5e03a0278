#include "words/word_info_models.h"

#include "json_number.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <limits>

WordInfoKindConfig WordInfoKindConfig::of(WordInfoKind kind) {
    switch (kind) {
    case WordInfoKind::recitations:
        return {QStringLiteral("recitations"), QStringLiteral("word_qeraat.zip"), QStringLiteral("word_qeraat")};
    case WordInfoKind::tasreef:
        return {QStringLiteral("tasreef"), QStringLiteral("word_tasreef.zip"), QStringLiteral("word_tasreef")};
    case WordInfoKind::eerab:
        break;
    }
    return {QStringLiteral("eerab"), QStringLiteral("word_eerab.zip"), QStringLiteral("word_eerab")};
}

std::optional<QiraatWordInfo> QiraatAyahWords::wordByNumber(int n) const {
    for (const QiraatWordInfo &w : words)
        if (w.wordNumber == n)
            return w;
    return std::nullopt;
}

std::optional<QiraatWordInfo> QiraatSurahWords::lookup(const WordRef &ref) const {
    const auto it = ayahs.constFind(ref.ayahNumber);
    if (it == ayahs.cend())
        return std::nullopt;
    return it->wordByNumber(ref.wordNumber);
}

namespace {

// A whole number, or a text holding one; anything else (or out of range) is 0.
int intOf(const QJsonValue &v) {
    std::optional<int> n;
    if (v.isDouble()) {
        n = JsonNumber::toInt(v);
    } else if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            n = JsonNumber::toInt(d);
    }
    return n && *n >= 0 ? *n : 0;
}

QString textOf(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

} // namespace

QiraatSurahWords QiraatSurahWords::fromJson(const QJsonArray &list) {
    QiraatSurahWords surah;
    for (const QJsonValue &item : list) {
        if (!item.isObject())
            continue;
        const QJsonObject o = item.toObject();
        QiraatAyahWords ayah;
        ayah.ayahNumber = intOf(o.value(QLatin1String("aya_number")));
        if (ayah.ayahNumber == 0)
            continue;
        for (const QJsonValue &wv : o.value(QLatin1String("words")).toArray()) {
            if (!wv.isObject())
                continue;
            const QJsonObject w = wv.toObject();
            const QJsonValue khilaf = w.value(QLatin1String("has_khilaf"));
            ayah.words.push_back({intOf(w.value(QLatin1String("word_number"))), textOf(w.value(QLatin1String("word"))),
                                  textOf(w.value(QLatin1String("content"))),
                                  khilaf.toBool() || khilaf.toString() == QLatin1String("true")});
        }
        surah.ayahs.insert(ayah.ayahNumber, ayah);
    }
    return surah;
}

std::optional<int> suraFileNumber(const QString &fileName) {
    static const QRegularExpression re(QStringLiteral("^sura_([0-9]{3})\\.json$"));
    const auto m = re.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}
