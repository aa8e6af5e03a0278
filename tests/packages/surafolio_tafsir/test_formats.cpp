#include "tafsir/tafsir_formats.h"
#include "tests/packages/surafolio_tafsir/tafsir_test_support.h"

#include <gtest/gtest.h>

using namespace TafsirFormats;

TEST(TafsirFormats, CleanTextAndFootnotes) {
    TranslationModel m{"2:3", "word<sup foot_note=\"12\">1</sup>.", {{"12", "a<br/>b"}}};
    EXPECT_EQ(m.cleanText(), "word (1).");
    EXPECT_EQ(m.footnoteNumbers(), QStringList{"12"});
    const auto notes = m.orderedFootnotesWithNumbers();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].first, 1);
    EXPECT_EQ(notes[0].second.first, "12");
    EXPECT_EQ(notes[0].second.second, "a\nb");

    // Missing footnotes still count; empty ids neither listed nor counted.
    TranslationModel gaps{"1:1",
                          "x<sup foot_note=\"a\">1</sup> <sup foot_note=\"\">9</sup>y<sup foot_note=\"b\">2</sup>"
                          "<sup foot_note=\"c\">3</sup>",
                          {{"a", " one  \t two "}, {"c", "<i>three</i>"}}};
    EXPECT_EQ(gaps.footnoteNumbers(), (QStringList{"a", "b", "c"}));
    const auto n = gaps.orderedFootnotesWithNumbers();
    ASSERT_EQ(n.size(), 2);
    EXPECT_EQ(n[0].first, 1);
    EXPECT_EQ(n[0].second.second, "one two");
    EXPECT_EQ(n[1].first, 3);
    EXPECT_EQ(n[1].second.second, "three");

    struct Case {
        QString in, out;
    } cases[] = {{"a<BR />b", "a b"}, {"<i>a</i>b", "ab"}, {"  a \n\t b  ", "a b"}, {"a<br>b<br/>c", "a b c"}};
    for (const auto &c : cases)
        EXPECT_EQ((TranslationModel{"1:1", c.in, {}}).cleanText(), c.out) << c.in.toStdString();
}

TEST(TafsirFormats, KeyedStandardVariantSortsNumericallyAndSkipsNonAyahKeys) {
    bool standard = false;
    const auto list = parseKeyedFormat(
        R"({"9:100":{"t":"fixture text 9:100"},"10:2":{"t":"fixture text 10:2","f":{"1":"note"}},)"
        R"("intro":{"t":"fixture intro"},"0:1":{"t":"x"},"2:999":{"t":"x"},"1:1":{"t":null},"3:1":"1:1","9:5":{"t":"f 9:5"}})",
        &standard);
    EXPECT_TRUE(standard);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].surahAyah, "1:1");
    EXPECT_EQ(list[0].text, "");
    EXPECT_EQ(list[1].surahAyah, "9:5");
    EXPECT_EQ(list[2].surahAyah, "9:100");
    EXPECT_EQ(list[3].surahAyah, "10:2");
    EXPECT_EQ(list[3].footnotes.value("1"), "note");
}

TEST(TafsirFormats, KeyedPassageVariantFollowsOneReference) {
    bool standard = true;
    const auto list = parseKeyedFormat(R"({"2:2":"2:1","2:1":{"text":"fixture passage 2:1-2"},"2:3":"2:9",)"
                                       R"("2:4":"2:2","2:5":{"text":null},"2:6":5})",
                                       &standard);
    EXPECT_FALSE(standard);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].surahAyah, "2:1");
    EXPECT_EQ(list[1].surahAyah, "2:2");
    EXPECT_EQ(list[1].text, "fixture passage 2:1-2");
}

TEST(TafsirFormats, HostileKeyedAndArrayInputIsRejected) {
    const char *keyedBad[] = {"[]", "{", "\"x\"", R"({"1:1":{"t":5}})", R"({"1:1":{"t":"a","f":[]}})",
                              R"({"1:1":{"t":"a","f":{"1":3}}})"};
    for (const char *text : keyedBad)
        EXPECT_THROW(parseKeyedFormat(QString::fromUtf8(text)), SurafolioDataError) << text;

    const QString good = R"([{"index":1,"sura":1,"aya":1,"text":"fixture text 1:1","PageNum":1}])";
    const auto rows = parseArrayFormat(good);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (TafsirTableData{1, 1, 1, "fixture text 1:1", 1}));
    const char *arrayBad[] = {
        "{}", "[1]", "<html>not found</html>", R"([{"index":1,"sura":1,"aya":1,"PageNum":1}])",
        R"([{"index":"1","sura":1,"aya":1,"text":"t","PageNum":1}])",
        R"([{"index":1.5,"sura":1,"aya":1,"text":"t","PageNum":1}])",
        R"([{"index":6237,"sura":1,"aya":1,"text":"t","PageNum":1}])",
        R"([{"index":1,"sura":115,"aya":1,"text":"t","PageNum":1}])",
        R"([{"index":1,"sura":1,"aya":0,"text":"t","PageNum":1}])",
        R"([{"index":1,"sura":1,"aya":1,"text":"t","PageNum":605}])",
        R"([{"index":1e300,"sura":1,"aya":1,"text":"t","PageNum":1}])"};
    for (const char *text : arrayBad)
        EXPECT_THROW(parseArrayFormat(QString::fromUtf8(text)), SurafolioDataError) << text;
}

TEST(TafsirFormats, BytesDecodePlainOrGzipAndRejectBrokenStreams) {
    const QByteArray plain = QStringLiteral("{\"1:1\":{\"t\":\"fixture ä\"}}").toUtf8();
    const QByteArray gz = gzipBytes(plain);
    EXPECT_EQ(decodeBytesToText(plain), decodeBytesToText(gz));
    EXPECT_THROW(decodeBytesToText(gz.left(gz.size() / 2)), SurafolioDataError);
    EXPECT_THROW(decodeBytesToText(QByteArray("\x1f\x8bnot gzip")), SurafolioDataError);
    EXPECT_THROW(decodeBytesToText(QByteArray("\xff\xfe\xfd")), SurafolioDataError);
    EXPECT_EQ(decodeBytesToText(QByteArray("\x1f")), QString("\x1f"));
}

TEST(TafsirFormats, AyahKeysAndRecordJson) {
    struct Case {
        const char *key;
        bool ok;
    } cases[] = {{"2:255", true}, {"114:6", true}, {"115:1", false}, {"1:287", false}, {"1", false},
                 {"1:2:3", false}, {":1", false}, {"a:b", false}, {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(parseAyahKey(QString::fromLatin1(c.key), nullptr, nullptr), c.ok) << c.key;

    const TafsirTableData row{7, 2, 0, "fixture", 2};
    EXPECT_EQ(TafsirTableData::fromJson(row.toJson()), row);
    EXPECT_EQ(row.toString(), "Tafsir(id: 7, surahNum: 2, ayahNum: 0, tafsirText: fixture, pageNum: 2)");
    QJsonObject missing = row.toJson();
    missing.remove("pageNum");
    EXPECT_THROW(TafsirTableData::fromJson(missing), SurafolioDataError);
}
