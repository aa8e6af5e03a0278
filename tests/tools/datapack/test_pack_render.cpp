// The committed page fonts load in Qt, and pages drawn from the pack have ink in every line.
#include "tools/datapack/preview/pack_reader.h"

#include <QRawFont>

#include <gtest/gtest.h>

namespace {

QString assetsDir()
{
    return QStringLiteral(NURAVO_SOURCE_DIR "/packages/surafolio/assets");
}

TEST(DatapackRender, EveryPageFontLoadsAndMapsItsWords)
{
    datapack::Pack pack(assetsDir());
    QString error;
    ASSERT_TRUE(pack.load(&error)) << error.toStdString();
    QHash<int, QList<QString>> textsByPage;
    for (int page = 1; page <= 604; ++page)
        for (const auto &line : pack.linesOf(page))
            for (int id = line.firstWord; line.type == QLatin1String("ayah") && id <= line.lastWord; ++id)
                textsByPage[page].append(pack.words().value(id).text);
    for (int page = 1; page <= 604; ++page) {
        const QByteArray bytes = datapack::readGz(pack.pageFontPath(page));
        ASSERT_FALSE(bytes.isEmpty()) << "page " << page;
        QRawFont raw(bytes, 20);
        ASSERT_TRUE(raw.isValid()) << "page " << page;
        for (const QString &t : textsByPage.value(page)) {
            const auto glyphs = raw.glyphIndexesForString(t);
            ASSERT_EQ(glyphs.size(), 1) << "page " << page;
            EXPECT_NE(glyphs.first(), 0u) << "page " << page << " word U+" << std::hex << int(t.at(0).unicode());
        }
        const auto colours = datapack::readColourTables(bytes);
        ASSERT_TRUE(colours.has_value()) << "page " << page;
        ASSERT_FALSE(colours->palette.isEmpty());
    }
}

TEST(DatapackRender, PagesDrawWithInkInEveryLine)
{
    datapack::Pack pack(assetsDir());
    QString error;
    ASSERT_TRUE(pack.load(&error)) << error.toStdString();
    for (int page : {1, 2, 3, 50, 301, 604}) {
        QList<int> ink;
        const QImage img = pack.drawPage(page, 600, &ink, &error);
        ASSERT_FALSE(img.isNull()) << error.toStdString();
        ASSERT_EQ(ink.size(), pack.linesOf(page).size());
        for (int i = 0; i < ink.size(); ++i)
            EXPECT_GT(ink[i], 200) << "page " << page << " line " << i + 1 << " has no ink";
    }
}

} // namespace
