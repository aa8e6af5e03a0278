#include "tafsir/tafsir_formats.h"

#include "gunzip.h"
#include "json_number.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

[[noreturn]] void fail(const QString &message) {
    throw SurafolioDataError(message);
}

const QRegularExpression &refIdPattern() {
    static const QRegularExpression re(QStringLiteral("<sup foot_note=\"([^\"]*)\">\\d+</sup>"));
    return re;
}
const QRegularExpression &refNumberPattern() {
    static const QRegularExpression re(QStringLiteral("<sup foot_note=\"[^\"]*\">(\\d+)</sup>"));
    return re;
}
const QRegularExpression &brPattern() {
    static const QRegularExpression re(QStringLiteral("<br\\s*/?>"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression &tagPattern() {
    static const QRegularExpression re(QStringLiteral("<[^>]*>"));
    return re;
}

int requireInt(const QJsonObject &o, const char *member) {
    const QJsonValue v = o.value(QLatin1String(member));
    if (!v.isDouble())
        fail(QStringLiteral("Member \"%1\" missing or not a number").arg(QLatin1String(member)));
    const std::optional<int> n = JsonNumber::toInt(v);
    if (!n)
        fail(QStringLiteral("Member \"%1\" is not an integer").arg(QLatin1String(member)));
    return *n;
}

QString requireString(const QJsonObject &o, const char *member) {
    const QJsonValue v = o.value(QLatin1String(member));
    if (!v.isString())
        fail(QStringLiteral("Member \"%1\" missing or not text").arg(QLatin1String(member)));
    return v.toString();
}

QByteArray gunzipCapped(const QByteArray &bytes) {
    QString error;
    std::optional<QByteArray> out = Gunzip::inflate(bytes, TafsirFormats::kMaxTextBytes, &error);
    if (!out)
        fail(error);
    return *std::move(out);
}

QJsonDocument parseDocument(const QString &text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError)
        fail(QStringLiteral("JSON: %1 at %2").arg(err.errorString()).arg(err.offset));
    return doc;
}

QString cleanFootnote(QString s) {
    static const QRegularExpression spaces(QStringLiteral("[ \\t]+"));
    s.replace(brPattern(), QStringLiteral("\n"));
    s.remove(tagPattern());
    s.replace(spaces, QStringLiteral(" "));
    return s.trimmed();
}

void sortByAyah(QList<TranslationModel> &list) {
    std::stable_sort(list.begin(), list.end(), [](const TranslationModel &a, const TranslationModel &b) {
        const int sa = a.surahNumber(), sb = b.surahNumber();
        return sa != sb ? sa < sb : a.ayahNumber() < b.ayahNumber();
    });
}

} // namespace

QString TafsirTableData::toString() const {
    return QStringLiteral("Tafsir(id: %1, surahNum: %2, ayahNum: %3, tafsirText: %4, pageNum: %5)")
        .arg(id)
        .arg(surahNum)
        .arg(ayahNum)
        .arg(tafsirText)
        .arg(pageNum);
}

TafsirTableData TafsirTableData::fromJson(const QJsonObject &o) {
    return {requireInt(o, "id"), requireInt(o, "surahNum"), requireInt(o, "ayahNum"),
            requireString(o, "tafsirText"), requireInt(o, "pageNum")};
}

QJsonObject TafsirTableData::toJson() const {
    return {{"id", id},
            {"surahNum", surahNum},
            {"ayahNum", ayahNum},
            {"tafsirText", tafsirText},
            {"pageNum", pageNum}};
}

size_t qHash(const TafsirTableData &row, size_t seed) {
    return qHashMulti(seed, row.id, row.surahNum, row.ayahNum, row.tafsirText, row.pageNum);
}

TranslationModel TranslationModel::fromJson(const QString &key, const QJsonObject &o) {
    TranslationModel m;
    m.surahAyah = key;
    const QJsonValue t = o.value(QLatin1String("t"));
    if (!t.isUndefined() && !t.isNull()) {
        if (!t.isString())
            fail(QStringLiteral("\"t\" of %1 is not text").arg(key));
        m.text = t.toString();
    }
    const QJsonValue f = o.value(QLatin1String("f"));
    if (!f.isUndefined() && !f.isNull()) {
        if (!f.isObject())
            fail(QStringLiteral("\"f\" of %1 is not an object").arg(key));
        const QJsonObject fo = f.toObject();
        for (auto it = fo.begin(); it != fo.end(); ++it) {
            if (!it.value().isString())
                fail(QStringLiteral("footnote %1 of %2 is not text").arg(it.key(), key));
            m.footnotes.insert(it.key(), it.value().toString());
        }
    }
    return m;
}

QJsonObject TranslationModel::toJson() const {
    QJsonObject f;
    for (auto it = footnotes.begin(); it != footnotes.end(); ++it)
        f.insert(it.key(), it.value());
    return {{"surahAyah", surahAyah}, {"text", text}, {"footnotes", f}};
}

int TranslationModel::surahNumber() const {
    bool ok = false;
    const int n = surahAyah.section(QLatin1Char(':'), 0, 0).toInt(&ok);
    if (!ok)
        fail(QStringLiteral("Not an ayah key: %1").arg(surahAyah));
    return n;
}

int TranslationModel::ayahNumber() const {
    bool ok = false;
    const int n = surahAyah.section(QLatin1Char(':'), -1).toInt(&ok);
    if (!ok)
        fail(QStringLiteral("Not an ayah key: %1").arg(surahAyah));
    return n;
}

QString TranslationModel::cleanText() const {
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    QString s = text;
    s.replace(refNumberPattern(), QStringLiteral(" (\\1)"));
    s.replace(brPattern(), QStringLiteral("\n"));
    s.remove(tagPattern());
    s.replace(ws, QStringLiteral(" "));
    return s.trimmed();
}

QStringList TranslationModel::footnoteNumbers() const {
    QStringList ids;
    for (auto it = refIdPattern().globalMatch(text); it.hasNext();) {
        const QString id = it.next().captured(1);
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

QList<QPair<int, QPair<QString, QString>>> TranslationModel::orderedFootnotesWithNumbers() const {
    QList<QPair<int, QPair<QString, QString>>> out;
    int k = 0;
    for (const QString &id : footnoteNumbers()) {
        ++k;
        const auto it = footnotes.constFind(id);
        if (it != footnotes.constEnd())
            out.append({k, {id, cleanFootnote(it.value())}});
    }
    return out;
}

QStringList TranslationModel::unreferencedFootnotes() const {
    const QStringList referenced = footnoteNumbers();
    QStringList out;
    for (auto it = footnotes.begin(); it != footnotes.end(); ++it)
        if (!referenced.contains(it.key()) && !it.value().trimmed().isEmpty())
            out << it.value();
    return out;
}

namespace TafsirFormats {

bool parseAyahKey(const QString &key, int *surah, int *ayah) {
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon != key.lastIndexOf(QLatin1Char(':')))
        return false;
    bool ok1 = false, ok2 = false;
    const int s = key.left(colon).toInt(&ok1);
    const int a = key.mid(colon + 1).toInt(&ok2);
    if (!ok1 || !ok2 || s < 1 || s > 114 || a < 1 || a > 286)
        return false;
    if (surah)
        *surah = s;
    if (ayah)
        *ayah = a;
    return true;
}

QString decodeBytesToText(const QByteArray &bytes) {
    const QByteArray plain = Gunzip::hasGzipMagic(bytes) ? gunzipCapped(bytes) : bytes;
    if (plain.size() > kMaxTextBytes)
        fail(QStringLiteral("Text too large"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(plain);
    if (decoder.hasError())
        fail(QStringLiteral("Invalid UTF-8"));
    return text;
}

QList<TafsirTableData> parseArrayFormat(const QString &text) {
    const QJsonDocument doc = parseDocument(text);
    if (!doc.isArray())
        fail(QStringLiteral("Array-format file is not a JSON array"));
    const QJsonArray arr = doc.array();
    QList<TafsirTableData> rows;
    rows.reserve(arr.size());
    for (const QJsonValue &v : arr) {
        if (!v.isObject())
            fail(QStringLiteral("Array-format row is not an object"));
        const QJsonObject o = v.toObject();
        TafsirTableData r{requireInt(o, "index"), requireInt(o, "sura"), requireInt(o, "aya"),
                          requireString(o, "text"), requireInt(o, "PageNum")};
        if (r.id < 1 || r.id > 6236 || r.surahNum < 1 || r.surahNum > 114 || r.ayahNum < 1 ||
            r.ayahNum > 286 || r.pageNum < 1 || r.pageNum > 604)
            fail(QStringLiteral("Array-format row out of range (index %1)").arg(r.id));
        rows.append(std::move(r));
    }
    return rows;
}

QList<TranslationModel> parseKeyedFormat(const QString &text, bool *standardVariant) {
    const QJsonDocument doc = parseDocument(text);
    if (!doc.isObject())
        fail(QStringLiteral("Keyed-format file is not a JSON object"));
    const QJsonObject obj = doc.object();
    // QJsonObject sorts its keys, so the first member in file order is read
    // from the text itself.
    bool standard = false;
    if (!obj.isEmpty()) {
        const QJsonValue firstValue = [&] {
            static const QRegularExpression firstKey(
                QStringLiteral("^\\s*\\{\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
            const auto m = firstKey.match(text);
            if (!m.hasMatch())
                return QJsonValue();
            const QJsonDocument keyDoc = QJsonDocument::fromJson(("[\"" + m.captured(1) + "\"]").toUtf8());
            return obj.value(keyDoc.array().at(0).toString());
        }();
        standard = firstValue.isObject() && firstValue.toObject().contains(QLatin1String("t"));
    }
    if (standardVariant)
        *standardVariant = standard;

    QList<TranslationModel> out;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!parseAyahKey(it.key(), nullptr, nullptr))
            continue;
        const QJsonValue v = it.value();
        if (standard) {
            if (v.isObject())
                out.append(TranslationModel::fromJson(it.key(), v.toObject()));
            continue;
        }
        QJsonValue target = v;
        if (v.isString())
            target = obj.value(v.toString());
        if (!target.isObject())
            continue;
        const QJsonValue t = target.toObject().value(QLatin1String("text"));
        if (t.isUndefined() || t.isNull())
            continue;
        if (!t.isString())
            fail(QStringLiteral("\"text\" of %1 is not text").arg(it.key()));
        out.append(TranslationModel{it.key(), t.toString(), {}});
    }
    sortByAyah(out);
    return out;
}

} // namespace TafsirFormats
