// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/credits/credits.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace credits {
namespace {

struct Loaded {
    Program program;
    QList<Entry> entries;
};

// The table is compiled in; a broken table is a build fault, so it fails loudly
// in the tests rather than showing a half list.
Loaded load()
{
    Loaded out;
    QFile file(QStringLiteral(":/credits/credits.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("[credits] the credits table is missing from the resources");
        return out;
    }
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject program = root.value(QLatin1String("program")).toObject();
    out.program = {program.value(QLatin1String("name")).toString(),
                   program.value(QLatin1String("licence")).toString(),
                   program.value(QLatin1String("licence_file")).toString()};
    const QJsonArray entries = root.value(QLatin1String("entries")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject o = value.toObject();
        Entry e;
        e.id = o.value(QLatin1String("id")).toString();
        e.whatAr = o.value(QLatin1String("what_ar")).toString();
        e.whatEn = o.value(QLatin1String("what_en")).toString();
        e.source = o.value(QLatin1String("source")).toString();
        e.version = o.value(QLatin1String("version")).toString();
        e.licence = o.value(QLatin1String("licence")).toString();
        e.licenceId = o.value(QLatin1String("licence_id")).toString();
        e.copyright = o.value(QLatin1String("copyright")).toString();
        e.notice = o.value(QLatin1String("notice")).toString();
        e.licenceFile = o.value(QLatin1String("licence_file")).toString();
        e.npm = o.value(QLatin1String("npm")).toString();
        for (const QJsonValue &f : o.value(QLatin1String("files")).toArray())
            e.files << f.toString();
        e.shipped = o.value(QLatin1String("shipped")).toBool(true);
        out.entries << e;
    }
    return out;
}

const Loaded &loaded()
{
    static const Loaded value = load();
    return value;
}

} // namespace

const QList<Entry> &table()
{
    return loaded().entries;
}

namespace {
std::function<QList<Entry>()> &downloadedProvider()
{
    static std::function<QList<Entry>()> provider;
    return provider;
}
} // namespace

void setDownloadedProvider(std::function<QList<Entry>()> provider)
{
    downloadedProvider() = std::move(provider);
}

QList<Entry> downloaded()
{
    return downloadedProvider() ? downloadedProvider()() : QList<Entry>{};
}

const Program &program()
{
    return loaded().program;
}

bool covers(const Entry &entry, const QString &path)
{
    static QHash<QString, QRegularExpression> compiled;
    for (const QString &pattern : entry.files) {
        auto it = compiled.find(pattern);
        if (it == compiled.end())
            it = compiled.insert(pattern, QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)));
        if (it->match(path).hasMatch())
            return true;
    }
    return false;
}

QString markdown()
{
    QString out;
    for (const Entry &e : table()) {
        if (e.licenceFile == program().licenceFile)
            continue; // the program's own files
        QString line = QStringLiteral("- %1: %2").arg(e.whatEn, e.source);
        if (!e.version.isEmpty())
            line += QStringLiteral(", ") + e.version;
        line += QStringLiteral("; ") + e.licence;
        if (!e.licenceFile.isEmpty())
            line += QStringLiteral(" (`%1`)").arg(e.licenceFile);
        line += QStringLiteral(". Copyright: ") + e.copyright + QLatin1Char('.');
        if (!e.notice.isEmpty())
            line += QLatin1Char(' ') + e.notice;
        out += line + QLatin1Char('\n');
    }
    return out;
}

} // namespace credits
