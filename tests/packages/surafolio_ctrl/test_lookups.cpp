#include "quran/presentation/controllers/quran_text_search.h"
#include "tests/packages/surafolio_ctrl/ctrl_test_support.h"

#include <QJsonObject>

namespace {

class LookupTest : public QuranCtrlTest {
  protected:
    // The first page whose highest hizb quarter is q.
    int firstPageWithQuarter(QuranCtrl &q, int quarter) {
        for (int page = 1; page <= 604; ++page) {
            int highest = 0;
            for (const AyahModel &a : q.state.pages.at(page - 1))
                highest = std::max(highest, a.hizbQuarter.value_or(0));
            if (highest == quarter)
                return page;
        }
        return 0;
    }
};

TEST_F(LookupTest, PageOfAyahAndSurahHandlesEveryRange) {
    QuranCtrl &q = makeCtrl();
    struct Case {
        int ayah, surah, page;
    };
    for (Case c : {Case{1, 0, 1}, Case{1, -5, 1}, Case{1, 115, 604}, Case{999, 2, 1}, Case{255, 2, 26}})
        EXPECT_EQ(q.getPageNumberByAyahAndSurahNumber(c.ayah, c.surah), c.page) << c.ayah << ":" << c.surah;
}

TEST_F(LookupTest, JuzHizbAndSurahLookups) {
    QuranCtrl &q = makeCtrl();
    EXPECT_EQ(q.getJuzStartPage(1).page, 1);
    EXPECT_EQ(q.getJuzStartPage(30).juz, 30);
    EXPECT_TRUE(q.getJuzStartPage(31).isEmpty());
    EXPECT_EQ(q.getHizbStartPage(237).hizbQuarter, 237);
    EXPECT_TRUE(q.getHizbStartPage(241).isEmpty());
    EXPECT_EQ(q.getCurrentSurahByPageNumber(26).surahNumber, 2);
    EXPECT_EQ(q.getCurrentSurahByPageNumber(0).surahNumber, 1); // no ayahs: the first surah
    EXPECT_EQ(q.getSurahDataByAyahUQ(262).surahNumber, 2);
    EXPECT_EQ(q.getPageNumberByAyahUqNumber(6236), 604);
    EXPECT_EQ(q.getPageNumberByAyahUqNumber(7000), 1);
    EXPECT_EQ(q.getSingleAyahByAyahAndSurahNumber(255, 2).ayahUQNumber, 262);
    EXPECT_TRUE(q.getSingleAyahByAyahAndSurahNumber(1, 115).isEmpty());
    EXPECT_TRUE(q.getSurahsByPageNumber(605).isEmpty());
}

TEST_F(LookupTest, HizbQuarterLabelComesFromTheDataAlone) {
    QuranCtrl &q = makeCtrl();
    struct Case {
        int quarter;
        QString label;
    };
    for (Case c :
         {Case{9, "الحزب 3"}, Case{10, "١/٤ الحزب 3"}, Case{11, "١/٢ الحزب 3"}, Case{12, "٣/٤ الحزب 3"}}) {
        const int page = firstPageWithQuarter(q, c.quarter);
        ASSERT_GT(page, 1);
        // The next page continues the same quarter: no label, whether or not
        // the page before it was asked first.
        EXPECT_EQ(q.getHizbQuarterDisplayByPage(page + 1), QString()) << c.quarter;
        EXPECT_EQ(q.getHizbQuarterDisplayByPage(page), c.label);
        EXPECT_EQ(q.getHizbQuarterDisplayByPage(page + 1), QString());
        EXPECT_EQ(q.state.hizbQuarterByPage.value(page), c.quarter);
    }
    EXPECT_EQ(q.getHizbQuarterDisplayByPage(1), "الحزب 1");
    EXPECT_EQ(q.getHizbQuarterDisplayByPage(0), QString());
    EXPECT_EQ(q.getHizbQuarterDisplayByPage(605), QString());
}

TEST_F(LookupTest, PageRunsSplitAtSurahStarts) {
    QuranCtrl &q = makeCtrl();
    const int page = q.getPageNumberByAyahAndSurahNumber(1, 114);
    const auto runs = q.getCurrentPageAyahsSeparatedForBasmalah(page - 1);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].last().surahNumber, 113);
    EXPECT_EQ(runs[1].first().surahNumber, 114);
    EXPECT_EQ(runs[1].first().ayahNumber, 1);
    EXPECT_TRUE(q.getCurrentPageAyahsSeparatedForBasmalah(604).isEmpty());
    EXPECT_EQ(q.getSurahsByPageNumber(page).size(), 2);
}

TEST_F(LookupTest, SajdaValuesOfEveryShape) {
    struct Case {
        QJsonValue sajda;
        bool expected;
    };
    const QList<Case> cases{{QJsonValue(true), true},
                            {QJsonObject{{"recommended", true}, {"obligatory", false}}, true},
                            {QJsonObject{{"recommended", false}, {"obligatory", true}}, true},
                            {QJsonObject{{"recommended", false}, {"obligatory", false}}, false},
                            {QJsonValue(false), false},
                            {QJsonValue("yes"), false}};
    // Case i goes to the first ayah of page 100 + i.
    QuranCtrl &q = makeCtrl(true, [&](QList<SurahModel> &surahs) {
        QSet<int> done;
        for (SurahModel &s : surahs)
            for (AyahModel &a : s.ayahs)
                if (a.page >= 100 && a.page < 100 + cases.size() && !done.contains(a.page)) {
                    a.sajda = cases.at(a.page - 100).sajda;
                    done.insert(a.page);
                }
    });
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(q.isThereAnySajdaInPage(99 + i), cases[i].expected) << i;
    EXPECT_FALSE(q.isThereAnySajdaInPage(-1));
    EXPECT_FALSE(q.isThereAnySajdaInPage(604));
}

QList<int> uqs(const QList<AyahModel> &ayahs) {
    QList<int> out;
    for (const AyahModel &a : ayahs)
        out << a.ayahUQNumber;
    return out;
}

TEST_F(LookupTest, NumberQueryFindsTheAyahNumberAndThePage) {
    QuranCtrl &q = makeCtrl();
    QList<int> expected;
    for (const AyahModel &a : q.state.allAyahs)
        if (a.page == 255 || a.ayahUQNumber == 262)
            expected << a.ayahUQNumber;
    EXPECT_EQ(uqs(q.search(QStringLiteral("٢٥٥"))), expected);
    EXPECT_EQ(uqs(q.search(QStringLiteral("255"))), expected);
}

TEST_F(LookupTest, SurahNameQueryReturnsTheWholeSurah) {
    QuranCtrl &q = makeCtrl();
    const QList<AyahModel> found = q.search(QStringLiteral("  AL-BAQARA "));
    ASSERT_EQ(found.size(), 286);
    EXPECT_EQ(found.first().ayahUQNumber, 8);
    EXPECT_EQ(q.search(fakeArabicName(5)).size(), 120);
}

TEST_F(LookupTest, TextQueryFoldsLetterForms) {
    QuranCtrl &q = makeCtrl();
    const auto plain = uqs(q.search(QStringLiteral("امنوا للمتقين")));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(uqs(q.search(QStringLiteral("آمنوا   للمتقين"))), plain);
    EXPECT_EQ(uqs(q.search(QStringLiteral("أمنوا\tللمتقين"))), plain);
    EXPECT_TRUE(q.search(QString()).isEmpty());
    EXPECT_TRUE(q.search(QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(q.search(QStringLiteral("قرطاس")).isEmpty());
}

TEST_F(LookupTest, SurahQueries) {
    QuranCtrl &q = makeCtrl();
    struct Case {
        QString query;
        QList<int> surahs;
    };
    for (const Case &c : {Case{"البقرة", {2}}, Case{"بقره", {2}}, Case{"٢", {2}}, Case{"114", {114}},
                          Case{"BAQ", {2}}, Case{"", {}}, Case{"zzz", {}}}) {
        QList<int> numbers;
        for (const SurahModel &s : q.searchSurah(c.query))
            numbers << s.surahNumber;
        EXPECT_EQ(numbers, c.surahs) << c.query.toStdString();
    }
}

TEST(QuranTextSearchTest, NormalisationAndDiacritics) {
    using namespace QuranTextSearch;
    EXPECT_EQ(normalizeText("أإآ ىئ ؤة  \t x"), "ااا يي وه x");
    EXPECT_EQ(removeDiacriticsQuran("سُورَةُ ٱلْبَقَرَةِ ۞"), "سوره ٱلبقره ");
}

} // namespace
