#include "tools/tajweed/src/tajweed_class_file.h"

#include <QChar>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nuravo::tajweed {

bool loadSourceAyahs(const QString &path, QList<SourceAyah> &ayahs, QString &error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isArray()) {
        error = QStringLiteral("%1 is not a JSON list of surahs (%2)").arg(path, parseError.errorString());
        return false;
    }
    ayahs.clear();
    for (const QJsonValue &surah : doc.array()) {
        const int s = surah[QLatin1String("id")].toInt();
        const QJsonValue verses = surah[QLatin1String("verses")];
        if (s <= 0 || !verses.isArray()) {
            error = QStringLiteral("%1: a surah without id or verses").arg(path);
            return false;
        }
        for (const QJsonValue &verse : verses.toArray()) {
            const int a = verse[QLatin1String("id")].toInt();
            const QJsonValue text = verse[QLatin1String("text")];
            if (a <= 0 || !text.isString()) {
                error = QStringLiteral("%1: surah %2 has a verse without id or text").arg(path).arg(s);
                return false;
            }
            ayahs.append({s, a, text.toString()});
        }
    }
    return true;
}

QByteArray classFileJson(const QList<ClassifiedAyah> &ayahs) {
    QByteArray out = "{\"classes\":[";
    bool first = true;
    for (const TajweedClassInfo &info : tajweedClasses()) {
        const QJsonObject entry{
            {QStringLiteral("id"), int(info.id)},
            {QStringLiteral("key"), QString::fromLatin1(info.key)},
            {QStringLiteral("name"), QString::fromLatin1(info.name)},
            {QStringLiteral("colour"),
             QStringLiteral("#%1").arg(info.colour & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper()},
        };
        out += (first ? "\n" : ",\n") + QJsonDocument(entry).toJson(QJsonDocument::Compact);
        first = false;
    }
    out += "]";
    for (const ClassifiedAyah &ayah : ayahs) {
        out += ",\n\"" + QByteArray::number(ayah.surah) + ':' + QByteArray::number(ayah.ayah) + "\":[";
        for (int w = 0; w < ayah.words.size(); ++w) {
            out += w ? ",[" : "[";
            for (int c = 0; c < ayah.words[w].size(); ++c) {
                if (c)
                    out += ',';
                out += QByteArray::number(ayah.words[w][c]);
            }
            out += ']';
        }
        out += ']';
    }
    out += "\n}\n";
    return out;
}

void addCoverage(const QStringList &words, const QList<WordClasses> &classes, Coverage &coverage) {
    for (int w = 0; w < words.size() && w < classes.size(); ++w) {
        const QList<uint> cps = words[w].toUcs4();
        std::array<bool, 16> seen{};
        auto flush = [&] {
            for (size_t c = 1; c < seen.size(); ++c)
                coverage[c] += seen[c] ? 1 : 0;
            seen.fill(false);
        };
        for (int i = 0; i < cps.size() && i < classes[w].size(); ++i) {
            if (QChar::category(char32_t(cps[i])) != QChar::Mark_NonSpacing)
                flush(); // a new letter (or sign) starts
            if (classes[w][i] < seen.size())
                seen[classes[w][i]] = true;
        }
        flush();
    }
}

} // namespace nuravo::tajweed
