#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/quran_ranges.h"
#include "tests/packages/fake_reading_prefs.h"
#include "tests/packages/surafolio_ctrl/ctrl_test_support.h"

#include <QKeyEvent>

namespace {

struct SelectionCase {
    const char *name;
    QList<int> before;
    int uq;
    bool force;
    QList<int> after;
};

class SelectionTest : public QuranCtrlTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, ToggleFollowsTheSelectionRules) {
    const SelectionCase &c = GetParam();
    QuranCtrl &q = makeCtrl(false);
    q.selectedAyahs.mutableValue() = c.before;
    ChannelLog log(q);
    q.toggleAyahSelection(c.uq, c.force);
    EXPECT_EQ(q.selectedAyahs.value(), c.after);
    EXPECT_EQ(log.channels, QStringList{QString()});
}

INSTANTIATE_TEST_SUITE_P(Rules, SelectionTest,
                         ::testing::Values(SelectionCase{"unselectedBecomesOnly", {5}, 7, false, {7}},
                                           SelectionCase{"emptyGetsOne", {}, 7, false, {7}},
                                           SelectionCase{"soleSelectedStays", {5}, 5, false, {5}},
                                           SelectionCase{"oneOfTwoRemoved", {5, 9}, 5, false, {9}},
                                           SelectionCase{"forceMakesOnly", {5, 9}, 9, true, {9}},
                                           SelectionCase{"forceOnUnselected", {5, 9}, 3, true, {3}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(QuranCtrlTest, SelectionIsIgnoredOnceClosed) {
    QuranCtrl &q = makeCtrl(false);
    q.selectedAyahs.mutableValue() = {4};
    q.onClose();
    q.toggleAyahSelection(8);
    q.clearSelection();
    EXPECT_EQ(q.selectedAyahs.value(), QList<int>{4});
}

TEST_F(QuranCtrlTest, PageTapClearsSelectionFirstThenTogglesControls) {
    QuranCtrl &q = makeCtrl(false);
    q.state.currentPageNumber.set(12);
    q.selectedAyahs.mutableValue() = {3, 4};
    q.state.isShowMenu.set(true);
    ChannelLog log(q);

    q.showControlToggle();
    EXPECT_TRUE(q.selectedAyahs.value().isEmpty());
    EXPECT_FALSE(q.isShowControl.value());
    EXPECT_FALSE(q.state.isShowMenu.value());

    log.channels.clear();
    q.showControlToggle();
    EXPECT_TRUE(q.isShowControl.value());
    EXPECT_TRUE(log.channels.contains("isShowControl"));
    EXPECT_TRUE(log.channels.contains("selection_page_11"));
}

TEST_F(QuranCtrlTest, PageTapKeepsSelectionWhileRecitationPlays) {
    QuranCtrl &q = makeCtrl(false);
    auto *audio = ControllerRegistry::instance().put(std::make_unique<FakeAudio>());
    audio->playing = true;
    q.selectedAyahs.mutableValue() = {3, 4};
    q.showControlToggle();
    EXPECT_EQ(q.selectedAyahs.value(), (QList<int>{3, 4}));
    EXPECT_TRUE(q.isShowControl.value());
}

TEST_F(QuranCtrlTest, SetDisplayModeKeepsThePageAndStoresTheIndex) {
    QuranCtrl &q = makeCtrl(false);
    q.jumpToPage(36);
    const auto stored = fixture.box().getInt(StorageConstants::lastPage);
    ChannelLog log(q);
    q.setDisplayMode(QuranDisplayMode::dualPage);
    EXPECT_EQ(q.state.currentPageNumber.value(), 37);
    EXPECT_EQ(q.currentDisplayMode(), QuranDisplayMode::dualPage);
    // Only a page a view settled on is stored, by the view's report.
    EXPECT_EQ(fixture.box().getInt(StorageConstants::lastPage), stored);
    EXPECT_EQ(fixture.box().getInt(StorageConstants::displayMode), 2);
    EXPECT_EQ(log.channels, (QStringList{"display_mode", "quran_display_content"}));
    EXPECT_EQ(q.quranPagesController()->initialPage(), 36);

    log.channels.clear();
    q.setDisplayMode(QuranDisplayMode::dualPage);
    EXPECT_TRUE(log.channels.isEmpty());
}

TEST_F(QuranCtrlTest, SetDisplayModeTakesTheShownPageClamped) {
    QuranCtrl &q = makeCtrl(false);
    struct Case {
        double viewPage;
        int expectedPage;
    };
    QuranDisplayMode modes[] = {QuranDisplayMode::singleScrollable, QuranDisplayMode::ayahWithTafsirInline};
    const auto stored = fixture.box().getInt(StorageConstants::lastPage);
    int i = 0;
    for (Case c : {Case{40.6, 42}, Case{900.0, 604}}) {
        PageController *pc = q.quranPagesController();
        pc->attach();
        pc->setViewPage(c.viewPage);
        q.setDisplayMode(modes[i++]);
        EXPECT_EQ(q.state.currentPageNumber.value(), c.expectedPage) << c.viewPage;
        EXPECT_EQ(fixture.box().getInt(StorageConstants::lastPage), stored);
    }
}

struct StoredModeCase {
    std::optional<int> stored;
    QuranDisplayMode expected;
    // After the application's start restored it (the single scrollable mode on a first start).
    QuranDisplayMode restored;
};

class StoredModeTest : public QuranCtrlTest, public ::testing::WithParamInterface<StoredModeCase> {};

TEST_P(StoredModeTest, StartsInTheStoredMode) {
    if (GetParam().stored)
        fixture.box().setInt(StorageConstants::displayMode, *GetParam().stored);
    QuranCtrl &q = makeCtrl(false);
    EXPECT_EQ(q.currentDisplayMode(), GetParam().expected);
    q.restoreDisplayMode(QuranDisplayMode::singleScrollable);
    EXPECT_EQ(q.currentDisplayMode(), GetParam().restored);
    EXPECT_EQ(fixture.box().getInt(StorageConstants::displayMode), displayModeIndex(GetParam().restored));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StoredModeTest,
    ::testing::Values(
        StoredModeCase{std::nullopt, QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable},
        StoredModeCase{7, QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable},
        StoredModeCase{-1, QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable},
        StoredModeCase{0, QuranDisplayMode::defaultMode, QuranDisplayMode::defaultMode},
        StoredModeCase{2, QuranDisplayMode::dualPage, QuranDisplayMode::dualPage},
        StoredModeCase{4, QuranDisplayMode::ayahWithTafsirInline, QuranDisplayMode::ayahWithTafsirInline}));

TEST_F(QuranCtrlTest, StartsOnTheStoredLastPageClamped) {
    struct Case {
        std::optional<int> stored;
        int page;
    };
    for (Case c : {Case{std::nullopt, 1}, Case{250, 250}, Case{9999, 604}, Case{-4, 1}}) {
        ControllerRegistry::instance().clear();
        if (c.stored)
            fixture.box().setInt(StorageConstants::lastPage, *c.stored);
        else
            fixture.box().remove(StorageConstants::lastPage);
        QuranCtrl &q = makeCtrl(false);
        EXPECT_EQ(q.state.currentPageNumber.value(), c.page);
        EXPECT_EQ(q.lastPage, c.page);
        EXPECT_EQ(q.quranPagesController()->initialPage(), c.page - 1);
    }
}

struct ScaleCase {
    double base, gesture;
    bool manualScroll;
    double expected;
};

class ScaleTest : public QuranCtrlTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleTest, PinchIsClamped) {
    const ScaleCase &c = GetParam();
    QuranCtrl &q = makeCtrl(false);
    auto *autoScroll = ControllerRegistry::instance().put(std::make_unique<FakeAutoScroll>());
    autoScroll->manual = c.manualScroll;
    q.state.baseScaleFactor.set(c.base);
    ChannelLog log(q);
    q.updateTextScale(c.gesture);
    EXPECT_DOUBLE_EQ(q.state.scaleFactor.value(), c.expected);
    EXPECT_EQ(log.channels, QStringList{"_pageViewBuild"});
}

INSTANTIATE_TEST_SUITE_P(Clamps, ScaleTest,
                         ::testing::Values(ScaleCase{1.0, 5.0, false, 4.0}, ScaleCase{1.0, 0.7, false, 1.0},
                                           ScaleCase{1.0, 0.7, true, 0.7}, ScaleCase{1.0, 0.2, true, 0.4},
                                           ScaleCase{2.0, 1.5, false, 3.0}));

struct KeyCase {
    const char *name;
    double fraction;
    int page;
    int key;
    bool handled;
    std::optional<int> target;
};

class KeyboardTest : public QuranCtrlTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyboardTest, ArrowsStepAndStopAtTheEnds) {
    const KeyCase &c = GetParam();
    QuranCtrl &q = makeCtrl(false);
    auto *pc = new PageController(c.page, true, c.fraction, &q);
    q.setQuranPagesController(pc);
    pc->attach();
    pc->setViewPage(c.page);
    std::optional<int> animatedTo;
    QObject::connect(pc, &PageController::animateRequested, [&](int page, int ms, QEasingCurve::Type) {
        animatedTo = page;
        EXPECT_EQ(ms, 600);
    });
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    EXPECT_EQ(q.controlRLByKeyboard(&press), c.handled);
    EXPECT_EQ(animatedTo, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardTest,
    ::testing::Values(KeyCase{"leftAtLastPage", 1.0, 603, Qt::Key_Left, true, std::nullopt},
                      KeyCase{"rightAtFirstPage", 1.0, 0, Qt::Key_Right, true, std::nullopt},
                      KeyCase{"leftIsNext", 1.0, 5, Qt::Key_Left, true, 6},
                      KeyCase{"rightIsPrevious", 1.0, 5, Qt::Key_Right, true, 4},
                      KeyCase{"twoPagesStepTwo", 0.5, 10, Qt::Key_Left, true, 12},
                      KeyCase{"twoPagesBackBelowZero", 0.5, 1, Qt::Key_Right, true, std::nullopt},
                      KeyCase{"otherKeyIgnored", 1.0, 5, Qt::Key_Up, false, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(QuranCtrlTest, KeysWithoutAnAttachedViewOrOnReleaseAreIgnored) {
    QuranCtrl &q = makeCtrl(false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(q.controlRLByKeyboard(&press));
    q.quranPagesController()->attach();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(q.controlRLByKeyboard(&release));
}

struct JumpCase {
    const char *name;
    double fraction;
    bool attached;
    int request;
    int currentPage;
    int target;
};

class JumpTest : public QuranCtrlTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTest, JumpsToEvenPagesInTwoPageModeAndClamps) {
    const JumpCase &c = GetParam();
    QuranCtrl &q = makeCtrl(false);
    auto *pc = new PageController(0, true, c.fraction, &q);
    q.setQuranPagesController(pc);
    std::optional<int> jumpedTo;
    if (c.attached) {
        pc->attach();
        QObject::connect(pc, &PageController::jumpRequested, [&](int page) { jumpedTo = page; });
    }
    q.jumpToPage(c.request);
    EXPECT_EQ(q.state.currentPageNumber.value(), c.currentPage);
    if (c.attached)
        EXPECT_EQ(jumpedTo, c.target);
    else
        EXPECT_EQ(q.quranPagesController()->initialPage(), c.target);
}

INSTANTIATE_TEST_SUITE_P(Jumps, JumpTest,
                         ::testing::Values(JumpCase{"twoPagesOddGoesEven", 0.5, true, 5, 6, 4},
                                           JumpCase{"onePage", 1.0, true, 5, 6, 5},
                                           JumpCase{"detachedMakesNewController", 1.0, false, 5, 6, 5},
                                           JumpCase{"belowRange", 1.0, true, -3, 1, 0},
                                           JumpCase{"aboveRange", 1.0, true, 1000, 604, 603}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(QuranCtrlTest, JumpInTheHandScrolledListGoesThroughAutoScroll) {
    QuranCtrl &q = makeCtrl(false);
    auto *autoScroll = ControllerRegistry::instance().put(std::make_unique<FakeAutoScroll>());
    autoScroll->active = autoScroll->manual = true;
    q.jumpToPage(99);
    EXPECT_EQ(autoScroll->manualJumps, QList<int>{100});
    EXPECT_EQ(q.state.currentPageNumber.value(), 100);
}

TEST_F(QuranCtrlTest, WideDefaultModeGetsATwoPageControllerOnAnEvenPage) {
    fixture.box().setInt(StorageConstants::lastPage, 8);
    QuranCtrl &q = makeCtrl(false);
    PageController *narrow = q.getPageController(QSize(800, 600));
    EXPECT_EQ(narrow->viewportFraction(), 1.0);
    EXPECT_EQ(q.getPageController(QSize(800, 600)), narrow);
    PageController *wide = q.getPageController(QSize(1400, 900));
    EXPECT_EQ(wide->viewportFraction(), 0.5);
    EXPECT_EQ(wide->initialPage(), 6);
    EXPECT_EQ(q.quranPagesController(), wide);
}

TEST_F(QuranCtrlTest, CoreLoadRunsOnceForEveryCaller) {
    QuranCtrl &q = makeCtrl(false);
    ChannelLog log(q);
    auto first = q.ensureCoreDataLoaded();
    auto second = q.ensureCoreDataLoaded();
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    EXPECT_EQ(source->textLoads, 1);
    EXPECT_EQ(q.state.allAyahs.size(), 6236);
    EXPECT_EQ(q.state.pages.size(), 604);
    EXPECT_EQ(q.surahsNames.value().size(), 114);
    EXPECT_TRUE(log.channels.contains(QString()));
    EXPECT_TRUE(log.channels.contains("_pageViewBuild"));
    EXPECT_EQ(q.resolveAyahUq(255, 2), 262);
}

// The application's tajweed choice and text scale hold from the first paint
// on and are followed when they change; nothing the package's own box holds
// overrides them.
TEST_F(QuranCtrlTest, TajweedAndScaleFollowTheApplicationsPreferencesFromTheStart) {
    FakeReadingPrefs prefs;
    prefs.tajweed = true;
    prefs.scale = 1.5;
    ReadingPrefs::install(&prefs);
    fixture.box().setBool(QStringLiteral("isTajweed"), false);
    QuranCtrl &q = makeCtrl(false);
    EXPECT_TRUE(q.state.isTajweedEnabled.value());
    EXPECT_DOUBLE_EQ(q.state.scaleFactor.value(), 1.5);
    QCoro::waitFor(q.ensureCoreDataLoaded());
    EXPECT_TRUE(q.state.isTajweedEnabled.value());

    ChannelLog log(q);
    prefs.setTajweed(false);
    EXPECT_FALSE(q.state.isTajweedEnabled.value());
    EXPECT_TRUE(log.channels.contains("_pageViewBuild"));
    log.channels.clear();
    prefs.setScale(2.0);
    EXPECT_DOUBLE_EQ(q.state.scaleFactor.value(), 2.0);
    EXPECT_DOUBLE_EQ(q.state.baseScaleFactor.value(), 2.0); // the next pinch starts there
    EXPECT_EQ(log.channels, QStringList{QStringLiteral("_pageViewBuild")});
    // The same scale again rebuilds nothing.
    log.channels.clear();
    prefs.setScale(2.0);
    EXPECT_TRUE(log.channels.isEmpty());

    // Other preferences installed while running take over at once.
    FakeReadingPrefs other;
    other.tajweed = true;
    other.scale = 1.0;
    ReadingPrefs::install(&other);
    EXPECT_TRUE(q.state.isTajweedEnabled.value());
    EXPECT_DOUBLE_EQ(q.state.scaleFactor.value(), 1.0);
    prefs.setTajweed(false);
    prefs.setScale(3.0);
    EXPECT_TRUE(q.state.isTajweedEnabled.value());
    EXPECT_DOUBLE_EQ(q.state.scaleFactor.value(), 1.0);
    ReadingPrefs::install(nullptr);
    EXPECT_FALSE(q.state.isTajweedEnabled.value());
}

TEST_F(QuranCtrlTest, FailedCoreLoadIsLoggedAndNotRetried) {
    QuranCtrl &q = makeCtrl(false);
    source->failText = true;
    ChannelLog log(q);
    QCoro::waitFor(q.ensureCoreDataLoaded());
    QCoro::waitFor(q.ensureCoreDataLoaded());
    EXPECT_EQ(source->textLoads, 1);
    EXPECT_TRUE(q.state.pages.isEmpty());
    EXPECT_TRUE(log.channels.contains("_pageViewBuild"));
    EXPECT_EQ(q.getAyahByUq(5).ayahUQNumber, 0);
}

TEST_F(QuranCtrlTest, CentringFindsTheLineOfAWordOrAnAyah) {
    QuranCtrl &q = makeCtrl(false);
    QList<std::pair<int, int>> requests;
    QObject::connect(&q, &QuranCtrl::centerLineRequested, [&](int anchor, int ms) {
        requests.append({anchor, ms});
    });
    const int lineKey = 2255001;
    q.registerLineWords(lineKey, {2255001, 2255002, 2255003});
    q.bindAyahAnchorToLine(262, lineKey);
    const int anchor = q.lineAnchorKey(lineKey);
    q.centerWord(2, 255, 3);
    q.centerAyah(262);
    q.centerWord(2, 255, 9); // never built: nothing
    q.centerAyah(263);
    EXPECT_EQ(requests, (QList<std::pair<int, int>>{{anchor, 300}, {anchor, 350}}));
}

TEST(QuranDisplayModeTest, AvailableModesFollowOrientation) {
    EXPECT_EQ(availableModes(800, 600).size(), 5);
    EXPECT_EQ(availableModes(1600, 900).size(), 5);
    EXPECT_EQ(availableModes(600, 800), (QList<QuranDisplayMode>{QuranDisplayMode::defaultMode,
                                                                 QuranDisplayMode::ayahWithTafsirInline}));
}

} // namespace
