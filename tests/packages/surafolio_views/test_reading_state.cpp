// The reading state has one owner: a user action in a view calls the
// controller's operation, the controller stores and announces it once, and
// the views read the result back from it.
#include "core/theme/screen_scale.h"
#include "core/utils/host_language.h"
#include "packages/surafolio/demo/sample_pages.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "tests/packages/fake_reading_prefs.h"
#include "tests/packages/surafolio_views/views_fakes.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace surafolio;
using namespace surafolio::testing;

namespace {

// Key of the stored reading page. The stored value counts from 1, while the pager and the host
// reports count from 0, so index 1 is stored as 2.
const QString kLastPage = QStringLiteral("last_page");

// Google Test builds a new fixture for each test, so the page source, reading state and clock
// start afresh. What a test checks is mostly what rs recorded (stored keys in writes,
// announcements in channels) since the last rs.resetCounts(), so where that call stands decides
// which actions are counted.
class ReadingStateTest : public ::testing::Test {
  protected:
    // The pixmap cache is shared by the whole process; clearing it keeps a page drawn by an
    // earlier test from being served here. The two counters are hooked up last, after the controls
    // are switched on.
    void SetUp() override {
        ScreenScale::setWindowSize({420, 860});
        demo::loadSamplePages(src);
        PagePixmapCache::instance().clear();
        rs.quran.isShowControl.set(true);
        connect(&rs.quran.state.currentPageNumber, [this] { ++pageChanges; });
        connect(&rs.quran.selectedAyahs, [this] { ++selectionChanges; });
    }
    // canvas() installs a factory that belongs to this fixture's clock, but the setting is static
    // and would outlive it. Clearing it keeps a later test from building timers on a clock that is
    // gone.
    void TearDown() override { PageCanvasBase::setPressTimerFactory(nullptr); }

    // The observable is also the context object of the connection, so the callback is dropped
    // together with the observable it listens to.
    void connect(ObservableBase *o, std::function<void()> f) {
        QObject::connect(o, &ObservableBase::changed, o, std::move(f));
    }
    // The scale is set before the screen is built, so its first layout already uses the right
    // window size. The screen gets plain pointers to src and rs.port, so it must be destroyed
    // before the fixture; a local in the test body is.
    std::unique_ptr<SurafolioScreen> open(QSize size, SurafolioScreenParams p = {}) {
        ScreenScale::setWindowSize(size);
        auto s = std::make_unique<SurafolioScreen>(&src, &rs.port, nullptr, std::move(p));
        s->resize(size);
        s->show();
        return s;
    }
    // A page canvas of page 2 with a press clock the test drives.
    std::unique_ptr<PageBuild> canvas(PageInputs in = {}) {
        // Installed before the page is built, so that its press timing runs on the manual clock
        // from the start.
        PageCanvasBase::setPressTimerFactory(clock.factory());
        auto page = std::make_unique<PageBuild>(&src, &rs.port, 1, in);
        page->resize(400, 700);
        page->show();
        // Grabbing renders the page at once, without a turn of the event loop. wordOf() reads
        // geometry() without a null check, so the page has to be drawn first.
        page->grab();
        return page;
    }
    // Finds the first word of an ayah and returns its centre in widget coordinates: the geometry
    // is kept in page coordinates, and pageToWidget() converts it for the mouse events.
    static QPoint wordOf(const PageBuild &page, int uq) {
        for (const auto &row : page.geometry()->rows)
            for (const auto &w : row.words)
                if (w.word.ayahUq == uq && w.word.word == 1)
                    return page.pageToWidget().map(w.glyph.center()).toPoint();
        // An ayah that is not on the page gives a null point, which as a press position would be
        // the widget's top left corner; check isNull() where that matters.
        return {};
    }
    // The hold passes on the manual clock between press and release, so it costs no real time. The
    // tests use 600 ms for a long press and 20 ms for a click.
    void press(PageBuild &page, QPoint at, qint64 holdMs) {
        QTest::mousePress(&page, Qt::LeftButton, {}, at);
        clock.advance(holdMs);
        QTest::mouseRelease(&page, Qt::LeftButton, {}, at);
    }
    // Page reports arrive after the frame: wait for the first, then for any straggler.
    static void settle(const std::function<bool()> &arrived) {
        // The result of the wait is dropped: if nothing arrives within ten seconds, the
        // comparisons that follow in the caller fail instead.
        QTest::qWaitFor(arrived, 10000);
        QTest::qWait(50);
    }
    // The channels of the reading state (a held word marks itself on its own channel).
    QStringList stateChannels() const {
        QStringList out = rs.channels;
        out.removeAll(QStringLiteral("word_info_data"));
        return out;
    }
    int writesOf(const QString &key) const { return int(rs.writes.count(key)); }

    TextPageSource src;
    ReadingState rs;
    ManualClock clock;
    // Counts announcements, not distinct pages. rs.resetCounts() does not touch it or
    // selectionChanges, so a test that needs a fresh count sets it to 0 itself.
    int pageChanges = 0;
    int selectionChanges = 0;
};

} // namespace

TEST_F(ReadingStateTest, APageTurnIsStoredOnceInEveryLayout) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        rs.quran.state.displayMode.set(QuranDisplayMode(mode));
        rs.quran.state.currentPageNumber.set(1);
        // Makes page 1 the stored page before the screen opens, so that opening has nothing new to
        // settle and the turn is the only change.
        rs.quran.saveLastPage(1);
        QVector<int> hostReports;
        SurafolioScreenParams p;
        p.onPageChanged = [&](int i) { hostReports << i; };
        auto screen = open(mode == 2 ? QSize(1440, 900) : QSize(420, 860), p);
        rs.resetCounts();
        pageChanges = 0;
        // One swipe: the view passes through fractions and settles on the next page (pair).
        const int to = mode == 2 ? 2 : 1;
        // The pager position counts single pages in the pair layout too. There the steps are 0.6,
        // 1.2, 1.8 and 2.0, so the swipe passes over index 1, which must not be reported; only the
        // resting index 2 may be.
        for (qreal f : {0.3, 0.6, 0.9, 1.0})
            screen->pageController()->setPosition(to * f);
        settle([&] { return !hostReports.isEmpty(); });
        EXPECT_EQ(hostReports, QVector<int>{to});
        EXPECT_EQ(rs.quran.state.currentPageNumber.value(), to + 1);
        EXPECT_EQ(pageChanges, 1);
        EXPECT_EQ(rs.writes, QStringList{kLastPage});
        EXPECT_EQ(rs.box.getInt(kLastPage), to + 1);
        // A page turn is announced by the currentPageNumber observable alone; a named channel here
        // would mean extra work for its listeners on each turn.
        EXPECT_TRUE(rs.channels.isEmpty()) << rs.channels.join(',').toStdString();
    }
}

TEST_F(ReadingStateTest, ATwentyPageSwipeWritesEachSettledPageOnce) {
    rs.box.setInt(kLastPage, 1);
    auto screen = open({420, 860});
    rs.resetCounts();
    QVector<qint64> stored;
    // Records the value at the moment of each change, so a page written twice or out of order
    // shows up in the list, which a final read of the store would hide.
    QObject::connect(&rs.box, &PreferenceStore::valueChanged, &rs.box, [&](const QString &key) {
        if (key == kLastPage)
            stored << *rs.box.getInt(kLastPage);
    });
    for (int page = 1; page <= 20; ++page) {
        for (qreal f : {0.25, 0.5, 0.75, 1.0})
            screen->pageController()->setPosition(page - 1 + f);
        // Reports come after the frame, so each page must settle before the next swipe starts;
        // otherwise pages could be passed over unsettled.
        settle([&] { return stored.size() >= page; });
    }
    QVector<qint64> expected;
    // The twenty swipes end on indexes 1 to 20, which are stored as pages 2 to 21.
    for (int page = 2; page <= 21; ++page)
        expected << page;
    EXPECT_EQ(stored, expected);
    // The counter has been running since SetUp, so this also shows that opening the screen
    // announced no page.
    EXPECT_EQ(pageChanges, 20);
    // Coming back to a page already stored writes nothing.
    rs.quran.saveLastPage(21);
    EXPECT_EQ(stored.size(), 20);
}

TEST_F(ReadingStateTest, AJumpInTheControllerMovesTheViewAndIsStoredOnce) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        rs.quran.state.displayMode.set(QuranDisplayMode(mode));
        rs.quran.state.currentPageNumber.set(1);
        rs.quran.saveLastPage(1);
        auto screen = open(mode == 2 ? QSize(1440, 900) : QSize(420, 860));
        rs.resetCounts();
        pageChanges = 0;
        // The argument is an index from 0, so 9 means page 10.
        rs.quran.jumpToPage(9);
        settle([&] { return rs.box.getInt(kLastPage) != 1; });
        // In pairs, index 9 shares its spread with index 8, and the pager rests on the first of
        // the two. The state must still hold page 10, the page asked for, and not page 9, where
        // the pager stands.
        EXPECT_EQ(screen->pageController()->page(), mode == 2 ? 8 : 9);
        EXPECT_EQ(rs.quran.state.currentPageNumber.value(), 10);
        EXPECT_EQ(pageChanges, 1);
        EXPECT_EQ(rs.writes, QStringList{kLastPage});
        EXPECT_EQ(rs.box.getInt(kLastPage), 10);
    }
}

TEST_F(ReadingStateTest, PagesBuiltWhereAJumpLandedUnseenSettleThatPageOnce) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        rs.quran.state.displayMode.set(QuranDisplayMode(mode));
        rs.quran.saveLastPage(1);
        // The counts are reset before the screen opens, unlike in the tests above, because here
        // opening it is what has to store the page.
        rs.resetCounts();
        rs.quran.state.currentPageNumber.set(12); // no view was there to see it
        QVector<int> hostReports;
        SurafolioScreenParams p;
        p.onPageChanged = [&](int i) { hostReports << i; };
        auto screen = open(mode == 2 ? QSize(1440, 900) : QSize(420, 860), p);
        settle([&] { return !hostReports.isEmpty(); });
        // Page 12 is index 11. In the pair layout the spread starts at index 10, yet the report
        // names the page itself.
        EXPECT_EQ(hostReports, QVector<int>{11});
        EXPECT_EQ(rs.writes, QStringList{kLastPage});
        EXPECT_EQ(rs.box.getInt(kLastPage), 12);
        // Built again on the same page (a new size): nothing more.
        screen->resize(mode == 2 ? QSize(1200, 800) : QSize(400, 800));
        // Nothing is expected to arrive, so there is no condition to wait for; the fixed pause
        // gives an unwanted second report time to show.
        QTest::qWait(50);
        EXPECT_EQ(hostReports.size(), 1);
        EXPECT_EQ(rs.writes.size(), 1);
    }
}

TEST_F(ReadingStateTest, LongPressSelectsByTheControllersRuleAndATapClearsFirst) {
    int menus = 0;
    PageInputs in;
    // Stands in for the real menu, so each request to open it is only counted.
    in.showAyahMenu = [&](const MenuAyah &, QWidget *, int, QPointF) { ++menus; };
    auto page = canvas(in);
    const QPoint ayah12 = wordOf(*page, 12), ayah11 = wordOf(*page, 11);
    ASSERT_FALSE(ayah12.isNull());
    rs.resetCounts();

    press(*page, ayah12, 600);
    EXPECT_EQ(rs.quran.selectedAyahs.value(), QList<int>{12});
    EXPECT_EQ(selectionChanges, 1);
    EXPECT_EQ(stateChannels(), QStringList{QString()});
    EXPECT_TRUE(rs.writes.isEmpty());
    EXPECT_EQ(menus, 1);

    // The sole selected ayah stays selected when pressed again.
    press(*page, ayah12, 600);
    EXPECT_EQ(rs.quran.selectedAyahs.value(), QList<int>{12});
    // Another ayah replaces it.
    press(*page, ayah11, 600);
    EXPECT_EQ(rs.quran.selectedAyahs.value(), QList<int>{11});
    // Each of the three long presses asked for the menu, including the one on an ayah that was
    // already selected.
    EXPECT_EQ(menus, 3);

    // A click clears the selection and leaves the controls; the next one toggles them.
    rs.resetCounts();
    press(*page, ayah11, 20);
    EXPECT_TRUE(rs.quran.selectedAyahs.value().isEmpty());
    EXPECT_TRUE(rs.quran.isShowControl.value());
    EXPECT_EQ(stateChannels(), QStringList{QString()});
    // The same click on the same spot now finds no selection to clear, so it reaches the controls
    // and hides them.
    press(*page, ayah11, 20);
    EXPECT_FALSE(rs.quran.isShowControl.value());
    EXPECT_TRUE(rs.writes.isEmpty());
}

TEST_F(ReadingStateTest, ModeBarChoiceGoesThroughTheController) {
    rs.quran.state.currentPageNumber.set(37);
    rs.quran.saveLastPage(37); // settled before
    auto screen = open({1440, 900});
    screen->overlay()->fadeMs = 0;
    // A QPointer turns null when its object is deleted, which is how the test later sees that the
    // old pager was replaced and not just moved.
    QPointer<PatchedPreloadPageView> before = screen->pager();
    rs.resetCounts();
    DisplayModeBar *bar = screen->overlay()->modeBar();
    DisplayModeButton *dual = nullptr;
    for (auto *b : bar->buttons())
        if (b->mode() == QuranDisplayMode::dualPage)
            dual = b;
    ASSERT_NE(dual, nullptr);
    QTest::mouseClick(dual, Qt::LeftButton);
    EXPECT_EQ(rs.quran.currentDisplayMode(), QuranDisplayMode::dualPage);
    EXPECT_EQ(rs.box.getInt(QStringLiteral("DISPLAY_MODE")), 2);
    EXPECT_EQ(rs.box.getInt(kLastPage), 37);
    EXPECT_EQ(writesOf(QStringLiteral("DISPLAY_MODE")), 1);
    // The page stays: only a settled page writes it.
    EXPECT_EQ(writesOf(kLastPage), 0);
    EXPECT_EQ(rs.channels, (QStringList{QStringLiteral("display_mode"), QStringLiteral("quran_display_content")}));
    // The page area was rebuilt once, on the pair holding page 37.
    EXPECT_TRUE(before.isNull());
    ASSERT_EQ(screen->pager()->objectName(), QStringLiteral("dualPageView"));
    // Page 37 is index 36, an even index and so the first of its pair; the pager rests exactly on
    // it.
    EXPECT_EQ(screen->pager()->controller()->page(), 36);
    // The bar pointer was taken before the click, so this also relies on the bar outliving the
    // rebuild of the page area.
    for (auto *b : bar->buttons())
        EXPECT_EQ(b->isCurrent, b == dual);
}

TEST_F(ReadingStateTest, ZoomIsOneScaleChangeAndOneStoredScale) {
    FakeReadingPrefs prefs;
    ReadingPrefs::install(&prefs);
    auto screen = open({420, 860});
    rs.resetCounts();
    // An angle delta of 120 is one notch of an ordinary wheel; with Ctrl held it zooms instead of
    // scrolling.
    QWheelEvent zoom(QPointF(200, 400), screen->mapToGlobal(QPointF(200, 400)), {}, QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers the event before it returns, so the results can be read without
    // waiting.
    QApplication::sendEvent(screen.get(), &zoom);
    EXPECT_DOUBLE_EQ(rs.quran.state.scaleFactor.value(), 1.1);
    EXPECT_EQ(prefs.storedScales, QList<qreal>{1.1});
    EXPECT_EQ(rs.channels, QStringList{QStringLiteral("_pageViewBuild")});
    EXPECT_FALSE(rs.quran.state.isScaling.value());
    // The scale is stored through the reading preferences; the state's own store must stay
    // untouched.
    EXPECT_TRUE(rs.writes.isEmpty());
}

// The page colours come from the installed reading preferences and follow
// their change at once, with no page turn, on the page being read.
TEST_F(ReadingStateTest, ThePageFollowsANewBackgroundWithoutAPageTurn) {
    const ReadingPrefs::PageColors cream{false, QColor(0xFFF8F4E9), QColor(Qt::black)};
    const ReadingPrefs::PageColors night{true, QColor(0xFF1B1B1B), QColor(0xFFE8E2D0)};
    FakeReadingPrefs prefs;
    prefs.colors = cream;
    ReadingPrefs::install(&prefs);
    rs.quran.state.currentPageNumber.set(7);
    rs.quran.saveLastPage(7); // settled before
    QVector<int> hostReports;
    SurafolioScreenParams p;
    p.isDark = true; // the host's own colours give way to the preferences
    p.backgroundColor = Qt::red;
    // The colour is left invalid on purpose for the check below: the surah name then takes the
    // text colour of the preferences.
    p.surahNameStyle = {QColor(), 34};
    p.onPageChanged = [&](int i) { hostReports << i; };
    auto screen = open({420, 860}, p);
    EXPECT_FALSE(screen->params().isDark);
    EXPECT_EQ(screen->params().backgroundColor, cream.background);
    QPointer<PatchedPreloadPageView> before = screen->pager();
    rs.resetCounts();

    prefs.setColors(night);
    EXPECT_TRUE(screen->params().isDark);
    EXPECT_EQ(screen->params().backgroundColor, night.background);
    EXPECT_EQ(screen->pageInputs().paper, night.background);
    EXPECT_TRUE(screen->pageInputs().look.isDark);
    EXPECT_EQ(screen->pageInputs().look.surahNameStyle.color, night.text);
    EXPECT_TRUE(before.isNull()) << "the pages were not drawn again";
    ASSERT_NE(screen->pager(), nullptr);
    EXPECT_EQ(screen->pager()->controller()->page(), 6);
    QTest::qWait(20);
    // The list was never cleared, so this covers the opening as well: a page that is already
    // stored is not reported to the host again.
    EXPECT_TRUE(hostReports.isEmpty());
    EXPECT_TRUE(rs.writes.isEmpty());

    // The same colours again rebuild nothing.
    before = screen->pager();
    prefs.setColors(night);
    EXPECT_FALSE(before.isNull());
}

TEST_F(ReadingStateTest, MasksAndBookmarksAreReadFromTheirControllers) {
    auto page = canvas();
    // Asks the painter which glyphs it would draw red from the current state, so the mask is
    // checked without comparing pixels.
    auto redOn = [&](int uq) {
        for (const auto &row : page->geometry()->rows) {
            const LineDecor d = PagePainter::decorFor(row, rs.port, PageLook{});
            for (const auto &w : row.words)
                if (w.word.ayahUq == uq && d.red.contains(w.glyph))
                    return true;
        }
        return false;
    };
    rs.resetCounts();
    rs.quran.hifzStart(std::nullopt, 1.0);
    // Drops whatever starting the session recorded, leaving only the effects of the single mark
    // that follows.
    rs.resetCounts();
    rs.quran.hifzStruggle(8);
    EXPECT_TRUE(redOn(8));
    EXPECT_EQ(rs.channels, (QStringList{QStringLiteral("_pageViewBuild"), QString()}));
    EXPECT_TRUE(rs.writes.isEmpty());

    // A bookmark made from the ayah menu is stored once (with the place of
    // its colour's new group) and shown on the page.
    rs.resetCounts();
    AyahMenuStyle style = AyahMenuStyle::defaults({}, false);
    int dismissed = 0;
    AyahMenuDialog bar({12, 2, 5, 2, QStringLiteral("نص"), {}}, style, &rs.port, false, 1, [&] { ++dismissed; },
                       nullptr);
    // Kept in a local so that begin(), end() and the iterator found all belong to the same list.
    const auto menuSlots = bar.slots_();
    const auto slot = std::find_if(menuSlots.begin(), menuSlots.end(),
                                   [](const auto &s) { return s.item == AyahMenuDialog::Item::bookmark; });
    ASSERT_NE(slot, menuSlots.end());
    bar.trigger(*slot);
    EXPECT_EQ(rs.bookmarks.bookmarksAyahs(), QList<int>{12});
    EXPECT_EQ(rs.writes, (QStringList{QStringLiteral("bookmark:0"), QStringLiteral("bookmark_groups")}));
    EXPECT_EQ(rs.channels, QStringList{QStringLiteral("bookmarks")});
    // Draws the page again so that its inputs are brought up to date with the new bookmark before
    // they are read.
    page->grab();
    EXPECT_TRUE(page->inputs().look.bookmarkedAyahs.contains(12));

    // A long press on it takes it away, once, without selecting.
    rs.resetCounts();
    press(*page, wordOf(*page, 12), 600);
    EXPECT_TRUE(rs.bookmarks.bookmarksAyahs().isEmpty());
    EXPECT_EQ(rs.writes, QStringList{QStringLiteral("bookmark:0")});
    EXPECT_EQ(stateChannels(), QStringList{QStringLiteral("bookmarks")});
    EXPECT_TRUE(rs.quran.selectedAyahs.value().isEmpty());
}

TEST_F(ReadingStateTest, EveryAyahMenuIconNamesItsActionInTheInterfaceLanguage) {
    AyahMenuStyle style = AyahMenuStyle::defaults({}, false);
    AyahMenuDialog bar({12, 2, 5, 2, QStringLiteral("نص"), {}}, style, &rs.port, false, 1, [] {}, nullptr);
    bar.show();
    for (bool arabic : {true, false}) {
        // The flag is captured by value, so the provider stays valid after this round of the loop
        // has ended.
        HostLanguage::setProvider([arabic] { return arabic; });
        QStringList names;
        for (const auto &slot : bar.slots_()) {
            const QPoint at = slot.rect.center().toPoint();
            // Sending the help event directly skips the hover delay, and the slot's centre makes
            // clear which icon is meant.
            QHelpEvent help(QEvent::ToolTip, at, bar.mapToGlobal(at));
            QApplication::sendEvent(&bar, &help);
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), AyahMenuDialog::label(slot.item));
            names << QToolTip::text();
        }
        EXPECT_EQ(names.count(AyahMenuDialog::label(AyahMenuDialog::Item::tafsir)), 1);
        // The check above compares the tooltip with label() itself and would pass in the wrong
        // language too; the literal words tie it to the language in force.
        EXPECT_TRUE(names.contains(arabic ? QStringLiteral("التفسير") : QStringLiteral("Tafsir")));
    }
    // The provider is a static setting, so without this reset later tests would go on in English,
    // the last language set.
    HostLanguage::setProvider(nullptr);
}
