#include "core/asma/asma_names.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAsma, "nuravo.asma")

namespace {
QList<AsmaName> load() {
    QFile file(QStringLiteral(":/asma/asma.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAsma) << "[asma] names missing:" << file.errorString();
        return {};
    }
    QList<AsmaName> out;
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).object().value("names").toArray();
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        AsmaName n;
        n.vowelled = o.value("name").toString();
        n.name = AsmaNames::unvowelled(n.vowelled);
        n.transliteration = o.value("transliteration").toString();
        // The data set carries English meanings only: no Arabic one is made up here.
        n.meaningEn = o.value("en").toString();
        out.append(n);
    }
    if (out.size() != AsmaNames::kCount) {
        qCWarning(lcAsma) << "[asma] expected 99 names, found" << out.size();
        return {};
    }
    return out;
}
} // namespace

namespace AsmaNames {

const QList<AsmaName> &all() {
    static const QList<AsmaName> table = load();
    return table;
}

QString unvowelled(const QString &vowelled) {
    QString out;
    out.reserve(vowelled.size());
    for (const QChar c : vowelled) {
        const char16_t u = c.unicode();
        // Tanween to sukun, the dagger alef, and the Quranic annotation signs.
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || (u >= 0x06D6 && u <= 0x06ED))
            continue;
        out.append(c);
    }
    return out;
}

QString meaning(const AsmaName &name, bool arabic) {
    if (arabic)
        return name.meaningAr.isEmpty() ? name.meaningEn : name.meaningAr;
    return name.meaningEn.isEmpty() ? name.meaningAr : name.meaningEn;
}

} // namespace AsmaNames
