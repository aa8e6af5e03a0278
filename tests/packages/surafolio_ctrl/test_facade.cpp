#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_ranges.h"
#include "surafolio_facade.h"
#include "tests/packages/surafolio_ctrl/ctrl_test_support.h"

#include <QElapsedTimer>
#include <QPromise>

namespace {

class FacadeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        source = std::make_shared<FakeTextSource>();
        QuranTextSource::setDefaultFactory([this] { return source; });
        Surafolio::setScheduler([this](int ms, QObject *, std::function<void()> fn) {
            EXPECT_EQ(ms, 3000);
            pending << fn;
        });
    }
    void initOk() { ASSERT_TRUE(QCoro::waitFor(tryInit())); }
    // The blocking wait cannot carry an exception out, so the failure is caught inside.
    static QCoro::Task<bool> tryInit() {
        try {
            co_await Surafolio::init();
            co_return true;
        } catch (const std::exception &) {
            co_return false;
        }
    }
    void runPending() {
        const auto fns = std::exchange(pending, {});
        for (const auto &fn : fns)
            fn();
    }
    QuranCtrl &q() { return Surafolio::quranCtrl(); }
    Surafolio &facade() { return Surafolio::instance(); }

    BoxFixture fixture;
    std::shared_ptr<FakeTextSource> source;
    QList<std::function<void()>> pending;
};

TEST_F(FacadeTest, InitRunsOnceAndASecondCallTouchesNothing) {
    fixture.box().setInt(StorageConstants::fontsSelected, 0);
    initOk();
    EXPECT_TRUE(Surafolio::isInitialized());
    EXPECT_EQ(q().state.allAyahs.size(), 6236);
    EXPECT_EQ(q().surahsNames.value().size(), 114);
    ASSERT_NE(ControllerRegistry::instance().peek<BookmarksCtrl>(), nullptr);

    fixture.box().setInt(StorageConstants::fontsSelected, 1);
    initOk();
    EXPECT_EQ(q().state.fontsSelected.value(), 0);
    EXPECT_EQ(source->textLoads, 1);
}

TEST_F(FacadeTest, FailedInitReachesTheCallerAndCanRunAgain) {
    source->failText = true;
    EXPECT_FALSE(QCoro::waitFor(tryInit()));
    EXPECT_FALSE(Surafolio::isInitialized());
    source->failText = false;
    initOk();
    EXPECT_TRUE(Surafolio::isInitialized());
    EXPECT_EQ(q().state.pages.size(), 604);
}

TEST_F(FacadeTest, JumpToAyahSelectsAndClearsAfterThreeSeconds) {
    initOk();
    facade().jumpToAyah(50, 500);
    EXPECT_EQ(q().state.currentPageNumber.value(), 50);
    EXPECT_EQ(q().selectedAyahs.value(), QList<int>{500});
    ASSERT_EQ(pending.size(), 1);
    runPending();
    EXPECT_TRUE(q().selectedAyahs.value().isEmpty());

    // The user chose another ayah meanwhile: the selection stays.
    facade().jumpToAyah(50, 500);
    q().toggleAyahSelection(501);
    runPending();
    EXPECT_EQ(q().selectedAyahs.value(), QList<int>{501});

    // Out-of-range page is clamped.
    facade().jumpToAyah(9000, 6236);
    EXPECT_EQ(q().state.currentPageNumber.value(), 604);
    q().onClose();
    runPending(); // closed: nothing happens, nothing crashes
    EXPECT_EQ(q().selectedAyahs.value(), QList<int>{6236});
}

// With a mushaf view on screen the highlight's 3 s start once the view has
// the ayah in sight: the reader's repeats of its jump while the view settles
// do not start them, a jump to another page does.
TEST_F(FacadeTest, AJumpsHighlightRunsOnceTheAyahIsInSight) {
    initOk();
    q().attachAyahView();
    const int page = q().getAyahByUq(500).page;
    facade().jumpToAyah(page, 500);
    facade().jumpToAyah(page, 500);
    facade().jumpToPage(page);
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_EQ(q().selectedAyahs.value(), QList<int>{500});
    q().ayahInView(500);
    ASSERT_EQ(pending.size(), 1);
    runPending();
    EXPECT_TRUE(q().selectedAyahs.value().isEmpty());

    facade().jumpToAyah(page, 500);
    EXPECT_TRUE(pending.isEmpty());
    facade().jumpToPage(page + 10);
    EXPECT_EQ(pending.size(), 1);
    q().detachAyahView();
}

TEST_F(FacadeTest, JumpsAreClampedToTheirRanges) {
    initOk();
    auto pageOfQuarter = [&](int quarter) { return q().getHizbStartPage(quarter).page; };
    struct Case {
        const char *name;
        std::function<void()> jump;
        int page;
    };
    const QList<Case> cases{
        {"page0", [&] { facade().jumpToPage(0); }, 1},
        {"page9999", [&] { facade().jumpToPage(9999); }, 604},
        {"page77", [&] { facade().jumpToPage(77); }, 77},
        {"surah0", [&] { facade().jumpToSurah(0); }, 1},
        {"surah2", [&] { facade().jumpToSurah(2); }, 1},
        {"surah200", [&] { facade().jumpToSurah(200); }, q().surahs.last().ayahs.first().page},
        {"juz31", [&] { facade().jumpToJoz(31); }, q().getJuzStartPage(30).page},
        {"juz-1", [&] { facade().jumpToJoz(-1); }, 1},
        {"hizb1", [&] { facade().jumpToHizb(1); }, 1},
        {"hizb60", [&] { facade().jumpToHizb(60); }, pageOfQuarter(237)},
        {"hizb61", [&] { facade().jumpToHizb(61); }, pageOfQuarter(237)},
    };
    for (const Case &c : cases) {
        facade().jumpToPage(300);
        c.jump();
        EXPECT_EQ(q().state.currentPageNumber.value(), c.page) << c.name;
    }
}

TEST_F(FacadeTest, IndexListsUseTheOrdinals) {
    const QStringList joz = Surafolio::allJoz();
    ASSERT_EQ(joz.size(), 30);
    EXPECT_EQ(joz.first(), "الجزء الأول");
    EXPECT_EQ(joz.last(), "الجزء الثلاثون");
    const QStringList hizb = Surafolio::allHizb();
    ASSERT_EQ(hizb.size(), 60);
    EXPECT_EQ(hizb[10], "الحزب الحادي عشر");
    EXPECT_EQ(hizb[39], "الحزب الاربعون");
    EXPECT_EQ(hizb[59], "الحزب الستون");
}

TEST_F(FacadeTest, SurahNameListsAreCachedPerLanguage) {
    EXPECT_TRUE(Surafolio::getAllSurahs().isEmpty()); // before loading: not kept
    initOk();
    const QStringList arabic = Surafolio::getAllSurahs();
    const QStringList english = Surafolio::getAllSurahs(false);
    ASSERT_EQ(arabic.size(), 114);
    EXPECT_EQ(arabic[4], fakeArabicName(5));
    EXPECT_EQ(english[4], fakeEnglishName(5));
    q().surahsNames.mutableValue().clear();
    EXPECT_EQ(Surafolio::getAllSurahs(), arabic);
    EXPECT_EQ(Surafolio::getAllSurahs(false), english);
}

TEST_F(FacadeTest, SurahInfoIsOneBased) {
    initOk();
    EXPECT_EQ(facade().getSurahInfo(114).number, 114);
    EXPECT_EQ(facade().getSurahInfo(1).englishName, fakeEnglishName(1));
    for (int bad : {0, 115, -3}) {
        try {
            facade().getSurahInfo(bad);
            ADD_FAILURE() << bad;
        } catch (const SurahRangeError &e) {
            EXPECT_EQ(e.minValue, 1);
            EXPECT_EQ(e.maxValue, 114);
            EXPECT_STREQ(e.name(), "surahNumber");
            EXPECT_NE(std::string(e.what()).find("surah number is 1-based"), std::string::npos);
        }
    }
}

TEST_F(FacadeTest, AnswerCachedBeforeThePlainTextArrivedIsNotReused) {
    QPromise<void> gate;
    gate.start();
    source->imlaeiGate = gate.future();
    source->imlaei = QStringList(6236, QStringLiteral("قِرْطَاس"));
    initOk();
    EXPECT_TRUE(facade().search(QStringLiteral("قرطاس")).isEmpty());
    gate.finish();
    QElapsedTimer waited;
    waited.start();
    while (q().imlaeiTexts.isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(facade().search(QStringLiteral("قرطاس")).size(), 6236);
    EXPECT_EQ(Surafolio::searchCacheOrder().count(QStringLiteral("search_قرطاس")), 1);
}

TEST_F(FacadeTest, SearchCacheKeepsTheTwentyNewestQueries) {
    initOk();
    for (int i = 1; i <= 21; ++i)
        ASSERT_FALSE(facade().search(QString::number(i)).isEmpty());
    QStringList order = Surafolio::searchCacheOrder();
    ASSERT_EQ(order.size(), 20);
    EXPECT_EQ(order.first(), "search_2");
    EXPECT_EQ(order.last(), "search_21");

    // With the text gone, a cached query still answers and an evicted one searches anew.
    q().state.allAyahs.clear();
    EXPECT_FALSE(facade().search("2").isEmpty());
    EXPECT_TRUE(facade().search("1").isEmpty());
    order = Surafolio::searchCacheOrder();
    EXPECT_EQ(order.first(), "search_3");
    EXPECT_EQ(order.last(), "search_1");

    // The same text as an ayah and a surah query takes two places; the key is the raw query.
    facade().surahSearch("1");
    facade().surahSearch(" 1");
    order = Surafolio::searchCacheOrder();
    EXPECT_EQ(order.mid(17), (QStringList{"search_1", "surah_search_1", "surah_search_ 1"}));
    EXPECT_TRUE(facade().search(QString()).isEmpty());
    EXPECT_EQ(Surafolio::searchCacheOrder(), order);
}

TEST_F(FacadeTest, UsedBookmarksLeaveOutUnusedOnes) {
    initOk();
    EXPECT_TRUE(facade().usedBookmarks().isEmpty());
    BookmarksCtrl &b = BookmarksCtrl::instance();
    b.saveBookmark(5, 5, 0xAAF36077, -1, "a");
    EXPECT_TRUE(facade().usedBookmarks().isEmpty());
    b.saveBookmark(6, 6, 0xAA00CD00, 1, "b");
    b.saveBookmark(7, 7, 0xAAFFD354, 2, "c");
    const auto used = facade().usedBookmarks();
    ASSERT_EQ(used.size(), 2);
    EXPECT_EQ(used[0].ayahId, 7); // group order first, then each group's order
    EXPECT_EQ(used[1].ayahId, 6);
}

TEST_F(FacadeTest, StaticsHaveTheirStartValues) {
    EXPECT_EQ(Surafolio::wordHighlightColor.rgba(), 0xFFCDAD80u);
    bool stopped = false;
    facade().setWordAudioPlaybackHooks(nullptr, [&] { stopped = true; });
    ASSERT_TRUE(Surafolio::afterWordAudioStop);
    EXPECT_FALSE(Surafolio::beforeWordAudioPlay);
    Surafolio::afterWordAudioStop();
    EXPECT_TRUE(stopped);
    facade().setWordAudioPlaybackHooks(nullptr, nullptr);
}

} // namespace
