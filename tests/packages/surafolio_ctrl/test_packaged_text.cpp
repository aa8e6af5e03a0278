// The controllers over the mushaf text that ships with the application.
#include "quran/presentation/controllers/quran_text_search.h"
#include "tests/packages/surafolio_ctrl/ctrl_test_support.h"

namespace {

class PackagedTextTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto source = QuranTextSource::makeDefault();
        surahs = new QList<SurahModel>(QCoro::waitFor(source->loadSurahs()));
        imlaei = new QStringList(QCoro::waitFor(source->loadImlaei()));
    }
    static void TearDownTestSuite() {
        delete surahs;
        delete imlaei;
    }

    // plain: the plain-spelling texts the source gives; fail: its load throws.
    QuranCtrl &ctrl(std::optional<QStringList> plain = std::nullopt, bool fail = false) {
        if (!m_ctrl) {
            auto source = std::make_shared<FakeTextSource>(*surahs);
            source->imlaei = plain.value_or(*imlaei);
            source->failImlaei = fail;
            m_ctrl = ControllerRegistry::instance().put(std::make_unique<QuranCtrl>(source));
            QCoro::waitFor(m_ctrl->ensureCoreDataLoaded());
            QCoro::waitFor(m_ctrl->loadImlaeiText());
        }
        return *m_ctrl;
    }

    static QList<SurahModel> *surahs;
    static QStringList *imlaei;
    BoxFixture fixture;
    QuranCtrl *m_ctrl = nullptr;
};

QList<SurahModel> *PackagedTextTest::surahs = nullptr;
QStringList *PackagedTextTest::imlaei = nullptr;

TEST_F(PackagedTextTest, LoadsTheWholeMushaf) {
    ASSERT_EQ(surahs->size(), 114);
    QuranCtrl &q = ctrl();
    EXPECT_EQ(q.state.allAyahs.size(), 6236);
    EXPECT_EQ(q.resolveAyahUq(255, 2), 262);
    EXPECT_EQ(q.getPageNumberByAyahAndSurahNumber(255, 2), 42);
    EXPECT_TRUE(q.isThereAnySajdaInPage(175)); // 7:206
    const auto runs = q.getCurrentPageAyahsSeparatedForBasmalah(603);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[2].first().surahNumber, 114);
}

TEST_F(PackagedTextTest, SearchesFindAyahsAndSurahs) {
    QuranCtrl &q = ctrl();
    const QList<AyahModel> byNumber = q.search(QStringLiteral("٢٥٥"));
    bool hasAyatAlKursi = false;
    for (const AyahModel &a : byNumber) {
        EXPECT_TRUE(a.page == 255 || a.ayahNumber == 255) << a.ayahUQNumber;
        hasAyatAlKursi |= a.ayahUQNumber == 262;
    }
    EXPECT_TRUE(hasAyatAlKursi);
    EXPECT_EQ(byNumber.size(), q.getAyahsByPage(255).size() + 1);

    int ofBaqara = 0;
    for (const AyahModel &a : q.search(QStringLiteral("البقرة")))
        ofBaqara += a.surahNumber == 2;
    EXPECT_EQ(ofBaqara, 286);

    for (const QString &query : {QStringLiteral("البقرة"), QStringLiteral("بقره"), QStringLiteral("٢")}) {
        const QList<SurahModel> found = q.searchSurah(query);
        ASSERT_FALSE(found.isEmpty()) << query.toStdString();
        EXPECT_EQ(found.first().surahNumber, 2);
    }
    EXPECT_EQ(q.searchSurah(QStringLiteral("٢")).size(), 1);
}

TEST_F(PackagedTextTest, PlainSpellingQueriesFindAyahsWrittenOtherwiseInTheMushaf) {
    ASSERT_EQ(imlaei->size(), 6236);
    QuranCtrl &q = ctrl();
    EXPECT_EQ(q.imlaeiText(1), imlaei->first());
    EXPECT_EQ(q.imlaeiText(6236), imlaei->last());
    EXPECT_TRUE(q.imlaeiText(0).isEmpty());

    // The mushaf writes it ءامنوا; people type امنوا.
    const QList<AyahModel> found = q.search(QStringLiteral("الذين امنوا"));
    EXPECT_GE(found.size(), 200);
    EXPECT_LE(found.size(), 240);
    bool has29 = false;
    int last = 0;
    for (const AyahModel &a : found) {
        has29 |= a.surahNumber == 2 && a.ayahNumber == 9;
        EXPECT_GT(a.ayahUQNumber, last); // in mushaf order
        last = a.ayahUQNumber;
    }
    EXPECT_TRUE(has29);
    // The mushaf's own spelling still finds its ayahs.
    EXPECT_FALSE(q.search(QStringLiteral("ءامنوا")).isEmpty());
}

TEST_F(PackagedTextTest, WithoutThePlainTextSearchReadsTheMushafSpelling) {
    // None, a damaged file, or a text that does not fit the mushaf.
    const std::pair<QStringList, bool> cases[] = {{{}, false}, {*imlaei, true}, {imlaei->mid(1), false}};
    for (const auto &[plain, fail] : cases) {
        m_ctrl = nullptr;
        ControllerRegistry::instance().clear();
        QuranCtrl &q = ctrl(plain, fail);
        EXPECT_TRUE(q.imlaeiTexts.isEmpty());
        EXPECT_TRUE(q.search(QStringLiteral("الذين امنوا")).isEmpty());
        EXPECT_FALSE(q.search(QStringLiteral("الذين ءامنوا")).isEmpty());
    }
}

// The index answers every query as reading each ayah's two folded
// spellings (and its numbers and surah names) would.
TEST_F(PackagedTextTest, IndexedSearchFindsWhatAScanOfEveryAyahFinds) {
    QuranCtrl &q = ctrl();
    QCoro::waitFor(q.buildSearchIndex());
    ASSERT_TRUE(q.hasSearchIndex());
    using namespace QuranTextSearch;
    QStringList mushaf, plain;
    for (int i = 0; i < q.state.allAyahs.size(); ++i) {
        mushaf << normalizeText(q.state.allAyahs[i].ayaTextEmlaey.toLower());
        plain << normalizeText(removeDiacriticsQuran(imlaei->at(i)).toLower());
    }
    const QStringList queries{"ا",           "ال",
                              "الر",         "الرحمن",
                              "الذين امنوا", "الذين ءامنوا",
                              "قل هو الله",  "يا ايها",
                              "ن",           "ه ا",
                              "للله",        "زقزقز",
                              "٢٥٥",         "255",
                              "البقرة",      "al-baqara",
                              "Al",          "  الرحيم  ",
                              "رب العالمين", "مالك يوم الدين",
                              "ااا",         "ة",
                              "إن الله",     "الصابرين"};
    for (const QString &query : queries) {
        const QString key = normalizeText(query.trimmed().toLower());
        bool isNumber = false;
        const int number =
            QString(key).replace(QStringLiteral("٢"), "2").replace(QStringLiteral("٥"), "5").toInt(&isNumber);
        QList<int> expected;
        for (int i = 0; i < q.state.allAyahs.size(); ++i) {
            const AyahModel &a = q.state.allAyahs[i];
            if (mushaf[i].contains(key) || plain[i].contains(key) ||
                (isNumber && (a.page == number || a.ayahNumber == number)) ||
                normalizeText(a.arabicName.toLower()) == key || normalizeText(a.englishName.toLower()) == key)
                expected << a.ayahUQNumber;
        }
        QList<int> found;
        for (const AyahModel &a : q.search(query))
            found << a.ayahUQNumber;
        EXPECT_EQ(found, expected) << query.toStdString();
    }
}

TEST_F(PackagedTextTest, HizbLabelsAreTheSameInAnyReadingOrder) {
    QuranCtrl &q = ctrl();
    QStringList forward, backward;
    for (int page = 1; page <= 604; ++page)
        forward << q.getHizbQuarterDisplayByPage(page);
    q.state.hizbQuarterByPage.clear();
    for (int page = 604; page >= 1; --page)
        backward.prepend(q.getHizbQuarterDisplayByPage(page));
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward[0], "الحزب 1");
    EXPECT_EQ(forward[23], "١/٤ الحزب 3"); // quarter 10 begins on page 24
}

} // namespace
