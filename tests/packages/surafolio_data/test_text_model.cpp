#include "quran/core/quran_text_model.h"
#include "quran/data/storage_constants.h"
#include "service/gzip_json_asset_service.h"
#include "service/surafolio_error.h"
#include "tests/packages/surafolio_data/data_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace surafolio_test;

namespace {
struct TextSandbox : AssetSandbox {
    TextSandbox() : service(config()) {}
    GzipJsonAssetService::Config config() const {
        GzipJsonAssetService::Config c;
        c.documentsDirectory = documents();
        return c;
    }
    GzipJsonAssetService service;
};

QJsonObject ayahJson() {
    return QJsonObject{{"number", 8}, {"numberInSurah", 1}, {"text", "t"},      {"aya_text_emlaey", "e"},
                       {"juz", 1},    {"page", 2},          {"hizbQuarter", 1}, {"sajda", false}};
}
} // namespace

TEST(QuranTextModel, FillsListsAndIndexesOnceAndResolvesRunningNumbers) {
    TextSandbox box;
    QuranTextModel model{QuranRepository(&box.service)};
    // Before the text is loaded nothing resolves; the index is built later.
    EXPECT_EQ(model.resolveAyahUq(255, 2), 0);
    EXPECT_TRUE(model.getAyahByUq(262).isEmpty());

    QFuture<void> first = model.fillQuranText();
    QFuture<void> second = model.fillQuranText();
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(second));
    ASSERT_TRUE(model.isLoaded());
    EXPECT_EQ(model.surahs().size(), 3);
    EXPECT_EQ(model.allAyahs().size(), 7 + 286 + 200);
    EXPECT_EQ(model.pages().size(), 604);
    EXPECT_EQ(model.pages()[0].size(), 7);
    EXPECT_EQ(model.pages()[603].size(), 0);

    EXPECT_EQ(ayahKey(2, 255), 2255);
    EXPECT_EQ(model.resolveAyahUq(255, 2), 262);
    EXPECT_EQ(model.resolveAyahUq(1, 3), 294);
    EXPECT_EQ(model.resolveAyahUq(300, 2), 0);
    const AyahModel &a = model.getAyahByUq(262);
    EXPECT_EQ(a.surahNumber, 2);
    EXPECT_EQ(a.ayahNumber, 255);
    EXPECT_EQ(a.arabicName, QStringLiteral("البقرة"));
    EXPECT_TRUE(model.getAyahByUq(9999).isEmpty());

    // Optional members: 2:7 has no text, 2:8 no hizb quarter; 3:3 keeps its sajda object.
    EXPECT_TRUE(model.getAyahByUq(model.resolveAyahUq(7, 2)).text.isEmpty());
    EXPECT_FALSE(model.getAyahByUq(model.resolveAyahUq(8, 2)).hizbQuarter.has_value());
    EXPECT_TRUE(model.getAyahByUq(model.resolveAyahUq(9, 2)).hizbQuarter.has_value());
    EXPECT_TRUE(model.getAyahByUq(model.resolveAyahUq(3, 3)).sajda.toObject().value("recommended").toBool());

    // A second fill after loading changes nothing.
    const auto *before = model.allAyahs().constData();
    ASSERT_TRUE(waitFor(model.fillQuranText()));
    EXPECT_EQ(model.allAyahs().constData(), before);
}

// Search results copy thousands of ayahs: their texts live in one block kept
// for the process, shared by every load of the same text, and a copy that is
// edited gets its own.
TEST(QuranTextModel, LoadsOfOneTextShareItsBlock) {
    QJsonObject second = ayahJson();
    second.insert("numberInSurah", 2);
    second.insert("number", 9);
    second.insert("text", "tu");
    const QJsonArray surahs{QJsonObject{{"number", 2},
                                        {"name", "البقرة"},
                                        {"englishName", "Al-Baqara"},
                                        {"ayahs", QJsonArray{ayahJson(), second}}}};
    QString kept;
    {
        const QuranTextModel::Parsed once = QuranTextModel::parseSurahs(surahs);
        kept = once.allAyahs.at(1).text;
    }
    EXPECT_EQ(kept, QStringLiteral("tu"));
    const QuranTextModel::Parsed a = QuranTextModel::parseSurahs(surahs);
    const QuranTextModel::Parsed b = QuranTextModel::parseSurahs(surahs);
    ASSERT_EQ(a.allAyahs.size(), 2);
    EXPECT_EQ(a.allAyahs.at(1).text.constData(), b.allAyahs.at(1).text.constData());
    EXPECT_EQ(a.allAyahs.at(1).text.constData()[2], QChar(0));
    EXPECT_EQ(a.allAyahs.at(0).arabicName, QStringLiteral("البقرة"));
    QString edited = a.allAyahs.at(1).text;
    edited[0] = QLatin1Char('x');
    EXPECT_EQ(edited, QStringLiteral("xu"));
    EXPECT_EQ(b.allAyahs.at(1).text, QStringLiteral("tu"));
}

TEST(QuranTextModel, RequiredMembersAreChecked) {
    struct Case {
        const char *name;
        QString member;
        QJsonValue value; // undefined: removed
        bool loads;
    } cases[] = {
        {"page as text", "page", QJsonValue("2"), false},
        {"no number", "number", QJsonValue(QJsonValue::Undefined), false},
        {"no text", "text", QJsonValue(QJsonValue::Undefined), true},
        {"null plain text", "aya_text_emlaey", QJsonValue(QJsonValue::Null), true},
        {"no hizb quarter", "hizbQuarter", QJsonValue(QJsonValue::Undefined), true},
        {"colour set", "singleAyahTextColor", QJsonValue("red"), false},
        // Damaged numbers fail at load instead of overflowing keys later.
        {"huge page", "page", QJsonValue(1e10), false},
        {"page past the mushaf", "page", QJsonValue(605), false},
        {"ayah past any surah", "numberInSurah", QJsonValue(287), false},
        {"ayah zero", "numberInSurah", QJsonValue(0), false},
        {"running number too big", "number", QJsonValue(6237), false},
        {"juz 31", "juz", QJsonValue(31), false},
        {"hizb quarter 241", "hizbQuarter", QJsonValue(241), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject ayah = ayahJson();
        if (c.value.isUndefined())
            ayah.remove(c.member);
        else
            ayah.insert(c.member, c.value);
        const QJsonArray surahs{QJsonObject{
            {"number", 2}, {"name", "البقرة"}, {"englishName", "Al-Baqara"}, {"ayahs", QJsonArray{ayah}}}};
        if (c.loads)
            EXPECT_NO_THROW(QuranTextModel::parseSurahs(surahs));
        else
            EXPECT_THROW(QuranTextModel::parseSurahs(surahs), SurafolioDataError);
    }
    for (const double surah : {0.0, 115.0, 2147483.0 * 1000, -1e300}) {
        SCOPED_TRACE(surah);
        const QJsonArray surahs{QJsonObject{
            {"number", surah}, {"name", "x"}, {"englishName", "x"}, {"ayahs", QJsonArray{ayahJson()}}}};
        EXPECT_THROW(QuranTextModel::parseSurahs(surahs), SurafolioDataError);
    }
}

TEST(QuranTextModel, FailedFillIsReportedAndTriedAgain) {
    TextSandbox box;
    const QString asset = box.asset(QuranRepository::kQuranTextAsset);
    QFile::rename(asset, asset + ".away");
    QuranTextModel model{QuranRepository(&box.service)};
    QFuture<void> fill = model.fillQuranText();
    ASSERT_TRUE(waitFor(fill));
    EXPECT_FALSE(failureOf(fill).isEmpty());
    EXPECT_FALSE(model.isLoaded());
    QFile::rename(asset + ".away", asset);
    ASSERT_TRUE(waitFor(model.fillQuranText()));
    EXPECT_TRUE(model.isLoaded());
}

TEST(QuranTextModel, SurahNamesAreRead) {
    TextSandbox box;
    QuranTextModel model{QuranRepository(&box.service)};
    QFuture<SurahResponseModel> names = model.fetchSurahNames();
    ASSERT_TRUE(waitFor(names));
    ASSERT_EQ(names.result().surahs.size(), 3);
    const SurahNamesModel &baqara = names.result().surahs[1];
    EXPECT_EQ(baqara.number, 2);
    EXPECT_EQ(baqara.ayahsNumber, 286);
    EXPECT_EQ(baqara.surahInfoFromBook, QStringLiteral("book 2"));
    QJsonObject broken{{"code", 200},
                       {"status", "OK"},
                       {"data", QJsonObject{{"surahs", QJsonArray{QJsonObject{{"number", 1}}}}}}};
    EXPECT_THROW(SurahResponseModel::fromJson(broken), SurafolioDataError);
}

TEST(QuranRepository, BookmarksLiveInThePackageBox) {
    BoxSandbox box;
    QuranRepository repo;

    const QJsonObject mark{{"id", 1}, {"ayahUQNumber", 262}, {"colorCode", 4294198070.0}};
    struct Case {
        const char *name;
        QVariant stored;
        int expected;
    } cases[] = {
        {"list of JSON texts", QStringList{QJsonDocument(mark).toJson(), QJsonDocument(mark).toJson()}, 2},
        {"text holding a list of objects", QString::fromUtf8(QJsonDocument(QJsonArray{mark}).toJson()), 1},
        {"list holding a number", QString("[1]"), 0},
        {"text that is no list", QString("{\"a\":1}"), 0},
        {"nothing stored", QVariant(), 0},
        {"a bad element spoils the list", QStringList{QJsonDocument(mark).toJson(), "[2]"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        box.store().remove("bookmarks");
        if (c.stored.isValid())
            box.store().setValue("bookmarks", c.stored);
        const QList<QJsonObject> marks = repo.getBookmarks();
        ASSERT_EQ(marks.size(), c.expected);
        if (c.expected > 0)
            EXPECT_EQ(marks.first().value("ayahUQNumber").toInt(), 262);
    }
    repo.saveBookmarks({mark});
    EXPECT_EQ(box.store().getStringList("bookmarks")->size(), 1);
    EXPECT_EQ(repo.getBookmarks().value(0), mark);
}
