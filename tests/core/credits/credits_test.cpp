// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/credits/credits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

namespace {

const QDir kRoot(QStringLiteral(NURAVO_SOURCE_DIR));

// Every file that ships as data or is pinned as a builder's source.
QStringList dataFiles()
{
    QStringList roots;
    for (const QString &pattern : {QStringLiteral("packages"), QStringLiteral("src")}) {
        QDirIterator it(kRoot.filePath(pattern), {QStringLiteral("assets")}, QDir::Dirs,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            roots << it.next();
    }
    for (const QString &tool : QDir(kRoot.filePath(QStringLiteral("tools"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString sources = kRoot.filePath(QStringLiteral("tools/%1/sources").arg(tool));
        if (QDir(sources).exists())
            roots << sources;
    }
    QStringList files;
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << kRoot.relativeFilePath(it.next());
    }
    return files;
}

QSet<QString> licenceFiles()
{
    QSet<QString> out{credits::program().licenceFile};
    for (const credits::Entry &e : credits::table())
        if (!e.licenceFile.isEmpty())
            out.insert(e.licenceFile);
    return out;
}

TEST(Credits, EveryShippedOrPinnedDataFileIsCredited)
{
    const QSet<QString> licences = licenceFiles();
    const QStringList files = dataFiles();
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        if (licences.contains(path) || path.contains(QStringLiteral("/LICENSES/")))
            continue;
        bool named = false;
        for (const credits::Entry &e : credits::table())
            named = named || credits::covers(e, path);
        EXPECT_TRUE(named) << "not named in src/core/credits/credits.json: " << path.toStdString();
    }
}

TEST(Credits, EveryEntryIsCompleteAndItsLicenceFileExists)
{
    ASSERT_FALSE(credits::table().isEmpty());
    EXPECT_EQ(credits::program().licence, QStringLiteral("GPL-3.0-or-later"));
    EXPECT_TRUE(QFile::exists(kRoot.filePath(credits::program().licenceFile)));
    QSet<QString> ids;
    for (const credits::Entry &e : credits::table()) {
        SCOPED_TRACE(e.id.toStdString());
        EXPECT_FALSE(ids.contains(e.id));
        ids.insert(e.id);
        EXPECT_FALSE(e.whatAr.isEmpty());
        EXPECT_FALSE(e.whatEn.isEmpty());
        EXPECT_FALSE(e.source.isEmpty());
        EXPECT_FALSE(e.licence.isEmpty());
        EXPECT_FALSE(e.licenceId.isEmpty());
        EXPECT_FALSE(e.copyright.isEmpty());
        // A text fetched at run time names no file; everything shipped does.
        EXPECT_EQ(e.files.isEmpty(), !e.shipped);
        if (!e.licenceFile.isEmpty())
            EXPECT_TRUE(QFile::exists(kRoot.filePath(e.licenceFile))) << e.licenceFile.toStdString();
    }
}

TEST(Credits, EveryPinnedNpmPackageIsCredited)
{
    QSet<QString> credited;
    for (const credits::Entry &e : credits::table())
        if (!e.npm.isEmpty())
            credited.insert(e.npm);
    for (const QString &tool : QDir(kRoot.filePath(QStringLiteral("tools"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(kRoot.filePath(QStringLiteral("tools/%1/package.json").arg(tool)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject deps =
            QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("dependencies")).toObject();
        for (const QString &name : deps.keys())
            EXPECT_TRUE(credited.contains(name)) << "tools/" << tool.toStdString() << ": " << name.toStdString();
    }
}

TEST(Credits, PatternsMatchWithinOneFolderOnly)
{
    credits::Entry e;
    e.files = {QStringLiteral("a/fonts/*"), QStringLiteral("a/x.json")};
    EXPECT_TRUE(credits::covers(e, QStringLiteral("a/fonts/p1.ttf")));
    EXPECT_TRUE(credits::covers(e, QStringLiteral("a/x.json")));
    EXPECT_FALSE(credits::covers(e, QStringLiteral("a/fonts/sub/p1.ttf")));
    EXPECT_FALSE(credits::covers(e, QStringLiteral("b/a/x.json")));
}

// The README's list is made from the table; set NURAVO_UPDATE_README=1 to rewrite it.
TEST(Credits, ReadmeListEqualsTheTable)
{
    const QString begin = QStringLiteral("<!-- credits:begin -->\n");
    const QString end = QStringLiteral("<!-- credits:end -->");
    QFile file(kRoot.filePath(QStringLiteral("README.md")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString readme = QString::fromUtf8(file.readAll());
    file.close();
    const qsizetype from = readme.indexOf(begin);
    const qsizetype to = readme.indexOf(end);
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    const QString current = readme.mid(from + begin.size(), to - from - begin.size());
    const QString expected = credits::markdown();
    if (current != expected && qEnvironmentVariableIntValue("NURAVO_UPDATE_README") == 1) {
        readme.replace(from + begin.size(), to - from - begin.size(), expected);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(readme.toUtf8());
        return;
    }
    EXPECT_EQ(current.toStdString(), expected.toStdString())
        << "run the test with NURAVO_UPDATE_README=1 to rewrite the README's list";
}

} // namespace
