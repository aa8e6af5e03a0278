#include "tafsir/content_hosts.h"
#include "tafsir/tafsir_catalogue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

TEST(TafsirCatalogue, BuiltInRowsHaveTheirFixedForms) {
    const auto list = TafsirCatalogue::defaultTafsirList();
    ASSERT_EQ(list.size(), 45);
    EXPECT_EQ(TafsirCatalogue::defaultTafsirIndex(list), 3);
    EXPECT_EQ(TafsirCatalogue::translationsStartIndex(list), 28);
    QSet<QString> stems;
    for (int i = 0; i < list.size(); ++i) {
        const auto &r = list[i];
        stems.insert(r.fileName);
        EXPECT_FALSE(r.isCustom);
        EXPECT_EQ(r.databaseName, r.fileName + ".json.gz");
        EXPECT_EQ(r.isKeyedFormat, i >= 5) << i;
        EXPECT_EQ(r.type.has_value(), i < 28 || i >= 37) << i;
        EXPECT_EQ(r.fileName, r.fileName.toLower());
        EXPECT_FALSE(r.fileName.contains(' '));
    }
    EXPECT_EQ(stems.size(), 45);
    const char *codes[] = {"(EN)", "(TR)", "(UR)", "(ID)", "(UR)", "(UR)", "(IN)", "(TR)"};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(list[37 + i].name.endsWith(QLatin1String(codes[i]))) << i;
    EXPECT_EQ(list[28].localFileName(), "en.json");
    EXPECT_EQ(list[28].remoteFileName(), "en.json.gz");
    EXPECT_EQ(list[0].localFileName(), list[0].databaseName);
}

// Each row says the language of its text; a row the content host carries
// says the language the host lists its edition under.
TEST(TafsirCatalogue, RowsSayTheirLanguageAsTheContentHostDoes) {
    const auto list = TafsirCatalogue::defaultTafsirList();
    int sourced = 0;
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].fileName.toStdString());
        EXPECT_EQ(list[i].language.size(), 2);
        EXPECT_EQ(list[i].language == "ar", i < 28);
        if (const auto edition = ContentHosts::bundled().editionFor(list[i].fileName)) {
            EXPECT_EQ(list[i].language, edition->language);
            ++sourced;
        }
    }
    EXPECT_EQ(sourced, 14);
    EXPECT_EQ(TafsirCatalogue::languageName(list, 38), "Türkçe");
    EXPECT_EQ(TafsirCatalogue::languageName(list, 43), "bahasa Indonesia");
    EXPECT_EQ(TafsirCatalogue::languageName(list, 3), QString());
}

TEST(TafsirCatalogue, NameModelJsonReadsFlagsAsStored) {
    const QJsonObject base{
        {"name", "n"}, {"fileName", "f"}, {"bookName", "b"}, {"databaseName", "f.json.gz"}};
    QJsonObject o = base;
    o["isCustom"] = "true";
    o["type"] = 7;
    auto m = TafsirNameModel::fromJson(o);
    EXPECT_FALSE(m.isCustom);
    EXPECT_FALSE(m.isKeyedFormat);
    EXPECT_TRUE(m.type.has_value());
    o["isCustom"] = true;
    o["type"] = QJsonValue::Null;
    m = TafsirNameModel::fromJson(o);
    EXPECT_TRUE(m.isCustom);
    EXPECT_FALSE(m.type.has_value());
    EXPECT_EQ(TafsirNameModel::fromJson(m.toJson()), m);
    QJsonObject bad = base;
    bad["name"] = 1;
    EXPECT_THROW(TafsirNameModel::fromJson(bad), SurafolioDataError);

    const QJsonObject entry{{"name", "c"}, {"model", base}, {"items", QJsonArray{}}};
    EXPECT_EQ(CustomTafsirEntry::fromJson(entry).index, 0);
}

TEST(TafsirCatalogue, MirrorUrlsAreHttpsOnly) {
    EXPECT_EQ(TafsirMirrors::fileUrl("https://h.example/a/", "x.json.gz").toString(),
              "https://h.example/a/x.json.gz");
    for (const char *base : {"http://h.example/a", "file:///tmp", "ftp://h.example", "not a url", ""})
        EXPECT_TRUE(TafsirMirrors::fileUrl(QString::fromLatin1(base), "x.json.gz").isEmpty()) << base;
    // No mirror is published: a build names none, and the rows come from the content host.
    const auto d = TafsirMirrors::defaults();
    EXPECT_TRUE(d.primaryBase.isEmpty());
    EXPECT_TRUE(d.fallbackBase.isEmpty());
}
