// The road of one reading in the real application: the mushaf that ships,
// the home with its desktop shell, the reader with its sheets and the pages
// pushed over it. After every step the page shown, the controller's page,
// the stored last page and the stored last read ayah name the same page.
#include "app/nuravo_app.h"
#include "audio/audio_ctrl.h"
#include "audio/readers_constants.h"
#include "audio/recitation_download.h"
#include "audio/views/ayah_audio_widget.h"
#include "audio/views/ayah_change_reader.h"
#include "audio/views/recitation_modal.h"
#include "core/settings/app_settings.h"
#include "core/ui/screen_awake.h"
#include "core/utils/internet_connection.h"
#include "features/onboarding/splash_screen.h"
#include "features/reader/navigation/quran_index.h"
#include "features/reader/navigation/quran_search_screen.h"
#include "features/reader/navigation/reader_navigation.h"
#include "features/reader/quran_reader_screen.h"
#include "features/reader/sheets/reader_tools_sheet.h"
#include "features/shell/home_screen.h"
#include "features/shell/wide_shell.h"
#include "preference_store.h"
#include "tests/features/reader/ayah_menu_tap.h"
#include "widgets/feature_screens.h"
#include "widgets/focus_ring.h"
#include "widgets/root_navigator.h"

#include "pages/surafolio_screen.h"
#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/widgets/display_mode_bar.h"
#include "quran/presentation/widgets/mode_views.h"
#include "quran/presentation/widgets/preload_page_view.h"
#include "quran/presentation/widgets/quran_page.h"
#include "surafolio_facade.h"
#include "tafsir/widgets/tafsir_modes.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/backend/test_certificate.h"
#include "tests/support/loopback_tafsir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <gtest/gtest.h>

using namespace surafolio;

namespace {

// Generous: the first load of the mushaf on a busy machine takes a while.
constexpr int kSettleMs = 30000;
constexpr int kStayMs = 500;

// Ya-Sin 1, deep in the mushaf.
constexpr int kStartSurah = 36;
constexpr int kStartAyah = 1;

QuranCtrl &ctrl() {
    return Surafolio::quranCtrl();
}

int pageOf(int surah, int ayah) {
    return ctrl().getPageNumberByAyahAndSurahNumber(ayah, surah);
}

// What each owner of the place says.
struct Place {
    int shown = 0;      // the page at the top of the reader's view; -1 while it is hidden
    int controller = 0; // QuranCtrl's current page
    int lastPage = 0;   // QuranCtrl's last page
    int stored = 0;     // the last page in the package's store
    int lastRead = 0;   // the page of the stored last read ayah
    int reader = 0;     // the reader's own idea of its page

    bool all(int page) const {
        return (shown == page || shown == -1) && controller == page && lastPage == page && stored == page &&
               lastRead == page && reader == page;
    }
    std::string text() const {
        return QStringLiteral("shown %1, controller %2, last page %3, stored %4, last read %5, reader %6")
            .arg(shown)
            .arg(controller)
            .arg(lastPage)
            .arg(stored)
            .arg(lastRead)
            .arg(reader)
            .toStdString();
    }
};

// The page whose drawing covers the top line of the view; 0 when none does
// (an empty band above the page).
int shownPage(QuranReaderScreen *reader) {
    auto *screen = reader ? reader->findChild<SurafolioScreen *>() : nullptr;
    if (!screen || !screen->pageArea())
        return 0;
    if (auto *list = qobject_cast<AutoScrollPageView *>(screen->pageArea())) {
        const QPoint top(list->viewport()->width() / 2, 1);
        for (QWidget *item : list->viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (item->isVisibleTo(list) && item->geometry().contains(top))
                return item->objectName().section(QLatin1Char('_'), -1).toInt();
        return 0;
    }
    surafolio::PageController *pages = screen->pageController();
    if (!pages)
        return 0;
    const int index = pages->page();
    // Two pages side by side show the controller's page when it is one of the pair.
    if (pages->viewportFraction() < 1.0 && ctrl().state.currentPageNumber.value() == index + 2)
        return index + 2;
    return index + 1;
}

struct Wifi : ConnectivityMonitor {
    QStringList checkConnectivity() override { return {QStringLiteral("wifi")}; }
};

// Recitations come from the loopback backend and play on mpv's null output; the
// tafsir's content host is the same backend's.
TestBackend &audioHost() {
    static TestBackend *backend = [] {
        ScreenAwake::apply = [](bool) -> QCoro::Task<> { co_return; };
        static Wifi monitor;
        static InternetConnectionService net(&monitor);
        net.init();
        InternetConnectionService::setInstance(&net);
        static QTemporaryDir docs;
        AudioCtrl::setEnvironmentFactory([] {
            AudioEnvironment e;
            const QString dir = docs.path();
            e.documentsDirectory = [dir] { return dir; };
            e.playerOptions.extra = {{QStringLiteral("ao"), QStringLiteral("null")}};
            return e;
        });
        auto *b = new TestBackend;
        EXPECT_TRUE(b->start());
        AudioNetwork::setTestCertificates({TestCertificate::trusted().certificate});
        useLoopbackContentHost(*b);
        return b;
    }();
    return *backend;
}

class RoadTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        audioHost();
        ReaderNavigation::install();
        QCoro::waitFor(Surafolio::init());
        ReadersConstants::applyOverrides(
            QStringLiteral(R"({"hosts": {"ayah": "%1"}})").arg(audioHost().fileUrl()).toUtf8());
    }

    void SetUp() override {
        ASSERT_EQ(ctrl().surahs.size(), 114) << "the mushaf text did not load";
        PreferenceStore::instance().setBool(QStringLiteral("app_language_chosen"), true);
        settings = std::make_unique<AppSettings>(&PreferenceStore::instance());
        settings->load();
        settings->markOnboardingDone();
        settings->setAppLocale(QStringLiteral("ar"));
        settings->setThemeMode(ThemeMode::Light);
        settings->setQuranBg(0);
        settings->saveLastRead(kStartSurah, kStartAyah);
        start = pageOf(kStartSurah, kStartAyah);
        ASSERT_GT(start, 400);
    }

    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The application at a size, in a stored display mode, on the home's
    // reader: the shell's, or in a narrow window the one its Mushaf tab opens.
    void open(QSize size, QuranDisplayMode mode) {
        ctrl().setDisplayMode(mode);
        window = std::make_unique<NuravoApp>(settings.get(), nullptr, nullptr);
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto *splash = qobject_cast<SplashScreen *>(nav()->top());
        ASSERT_NE(splash, nullptr);
        splash->controller()->setCurrentTime(SplashScreen::kDurationMs);
        const bool narrow = size.width() < 1100;
        ASSERT_TRUE(QTest::qWaitFor([&] { return home() && (shell() || narrow); }, kSettleMs));
        if (!shell())
            home()->openReader();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader() && reader()->isSettled(); }, kSettleMs));
    }

    RootNavigator *nav() const { return window->navigator(); }
    HomeScreen *home() const {
        return nav()->count() ? qobject_cast<HomeScreen *>(nav()->widget(0)) : nullptr;
    }
    DesktopShell *shell() const { return home() ? home()->desktopShell() : nullptr; }
    // The reader the user looks at: a pushed one, else the shell's.
    QuranReaderScreen *reader() const {
        if (auto *pushed = qobject_cast<QuranReaderScreen *>(nav()->top()))
            return pushed;
        // The narrow home's Mushaf tab opens the reader in a page of its own.
        if (QWidget *top = nav()->top(); top && !qobject_cast<HomeScreen *>(top))
            if (auto *framed = top->findChild<QuranReaderScreen *>())
                return framed;
        return shell() ? qobject_cast<QuranReaderScreen *>(shell()->reader()) : nullptr;
    }

    Place place() const {
        Place p;
        p.shown = reader() && reader()->isVisible() ? shownPage(reader()) : -1;
        p.controller = ctrl().state.currentPageNumber.value();
        p.lastPage = ctrl().lastPage;
        p.stored = int(PreferenceStore::boxInstance().getInt(StorageConstants::lastPage).value_or(0));
        p.lastRead = pageOf(settings->lastSurah(), settings->lastAyah());
        p.reader = reader() ? reader()->page() : 0;
        return p;
    }

    // Tab on what holds the keyboard, until the keyboard moves: from the
    // page of a narrow reader, it moves once the bars have come.
    static void tab() {
        QPointer<QWidget> from = QApplication::focusWidget();
        if (!from)
            return;
        QTest::keyClick(from, Qt::Key_Tab);
        (void)QTest::qWaitFor([&] { return !from || QApplication::focusWidget() != from; }, 5000);
    }

    // Everything settles on the page (the last read ayah is captured once a
    // second) and stays there while late layouts and re-jumps run.
    ::testing::AssertionResult holds(int page) {
        if (QTest::qWaitFor([&] { return place().all(page); }, kSettleMs)) {
            QTest::qWait(kStayMs);
            if (place().all(page))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "expected page " << page << ": " << place().text();
    }

    // The rail's or the toolbar's button with this label.
    QAbstractButton *control(const QString &label) const {
        for (auto *b : reader()->findChildren<QAbstractButton *>())
            if (b->isVisible() && (b->accessibleName() == label || b->text() == label))
                return b;
        return nullptr;
    }
    template <class T> T *overWindow() const { return window->findChild<T *>(); }

    void openToolsAndIndex() {
        // The rail's tile on a wide reader, the top bar's button on a narrow one (its bars shown by a tap).
        QAbstractButton *tools = control(QStringLiteral("الأدوات والعرض"));
        if (!tools && !reader()->controlsVisible())
            tapBesideText();
        if (!tools)
            tools = control(QStringLiteral("أدوات القارئ"));
        ASSERT_NE(tools, nullptr) << "no reader tools control";
        tools->click();
        QWidget *sheet = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (sheet = window->findChild<QWidget *>("readerToolsSheet")); }, 20000));
        // A wide window's hand-scrolled list is not a running auto-scroll.
        auto *toolsSheet = window->findChild<ReaderToolsSheet *>();
        ASSERT_NE(toolsSheet, nullptr);
        EXPECT_FALSE(toolsSheet->autoScroll());
        auto *index = sheet->findChild<QAbstractButton *>("toolsIndex");
        ASSERT_NE(index, nullptr);
        index->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return overWindow<QuranIndexSheet>() != nullptr; }, 20000));
    }

    // Reader tools, "Index & Navigation", a tab and its row n.
    void jumpFromIndex(QuranIndexSheet::Tab tab, int n) {
        openToolsAndIndex();
        QuranIndexSheet *sheet = overWindow<QuranIndexSheet>();
        ASSERT_NE(sheet, nullptr);
        sheet->tabBar()->setCurrentIndex(tab);
        const QList<QAbstractButton *> rows = sheet->rows(tab);
        ASSERT_GE(rows.size(), n);
        rows.at(n - 1)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return overWindow<QuranIndexSheet>() == nullptr; }, 20000));
    }
    static int startPageOf(QuranIndexSheet::Tab tab, int n) {
        switch (tab) {
        case QuranIndexSheet::Surahs:
            return ctrl().surahs.at(n - 1).ayahs.first().page;
        case QuranIndexSheet::Juz:
            return ctrl().getJuzStartPage(n).page;
        case QuranIndexSheet::Hizb:
            return ctrl().getHizbStartPage(n * 4 - 3).page;
        }
        return 0;
    }

    int settingsIndex() { return shell()->indexOf(QStringLiteral("settings")); }

    // A tap on the page beside the text, as the user shows or hides the controls.
    void tapBesideText() {
        QuranReaderScreen *r = reader();
        auto *screen = r->findChild<SurafolioScreen *>();
        const bool before = r->controlsVisible();
        QWidget *area = screen->pageArea();
        const QPoint spot(4, area->height() / 2);
        QWidget *target = area->childAt(spot);
        if (auto *list = qobject_cast<AutoScrollPageView *>(area))
            target = list->viewport()->childAt(spot);
        for (QWidget *w = target; w && w != area; w = w->parentWidget())
            if (auto *canvas = qobject_cast<PageCanvasBase *>(w)) {
                QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->mapFrom(area, spot));
                break;
            }
        // The tafsir layouts have no page drawing to tap: the reader's own tap handler stands in.
        if (r->controlsVisible() == before)
            r->_onPageTap();
    }

    // The application in a narrow window, a reader pushed over its home (a
    // narrow window has no shell), in a stored display mode.
    void openNarrowReader(QuranDisplayMode mode) {
        ctrl().setDisplayMode(mode);
        window = std::make_unique<NuravoApp>(settings.get(), nullptr, nullptr);
        window->resize(420, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto *splash = qobject_cast<SplashScreen *>(nav()->top());
        ASSERT_NE(splash, nullptr);
        splash->controller()->setCurrentTime(SplashScreen::kDurationMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return home() != nullptr; }, kSettleMs));
        ReaderTarget target;
        target.surah = 2;
        target.ayah = 255;
        ReaderNavigation::openReader(home(), target);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader() && reader()->isSettled(); }, kSettleMs));
    }

    // A reader of its own over the window, at the Throne verse, as a search result opens it.
    void pushReader() {
        ReaderTarget target;
        target.surah = 2;
        target.ayah = 255;
        ReaderNavigation::openReader(home(), target);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto *top = qobject_cast<QuranReaderScreen *>(nav()->top());
                return top && top->isSettled();
            },
            kSettleMs));
    }

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<NuravoApp> window;
    int start = 0;
};

// A widget's rectangle in the coordinates of `to`.
QRect rectIn(QWidget *w, const QRect &r, QWidget *to) {
    return QRect(w->mapTo(to, r.topLeft()), r.size());
}

// Opens a reader at the ayah as a search result (or a bookmark, or voice search) does.
void openAsSearchResult(RoadTest &t, const AyahModel &a) {
    ReaderTarget target;
    target.surah = a.surahNumber;
    target.ayah = a.ayahNumber;
    ReaderNavigation::openReader(t.home(), target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QuranReaderScreen *>(t.nav()->top()); }, 3000));
}

// ---------------------------------------------------------------- the place

struct Change {
    const char *name;
    std::function<void(RoadTest &)> apply;
};

class PlaceTest : public RoadTest, public ::testing::WithParamInterface<QuranDisplayMode> {};

TEST_P(PlaceTest, StaysThroughEveryChangeOfTheWindowAndTheLook) {
    const QuranDisplayMode mode = GetParam();
    open({1200, 800}, mode);
    ASSERT_TRUE(holds(start)) << "opening";
    const QuranDisplayMode other = mode == QuranDisplayMode::ayahWithTafsirInline
                                       ? QuranDisplayMode::defaultMode
                                       : QuranDisplayMode::ayahWithTafsirInline;
    const Change changes[] = {
        {"show the controls", [](RoadTest &t) { t.tapBesideText(); }},
        {"hide the controls", [](RoadTest &t) { t.tapBesideText(); }},
        {"resize", [](RoadTest &t) { t.window->resize(1400, 900); }},
        {"resize back", [](RoadTest &t) { t.window->resize(1200, 800); }},
        {"maximise", [](RoadTest &t) { t.window->resize(1920, 1080); }},
        {"restore", [](RoadTest &t) { t.window->resize(1200, 800); }},
        {"another display mode", [other](RoadTest &) { ctrl().setDisplayMode(other); }},
        {"the display mode again", [mode](RoadTest &) { ctrl().setDisplayMode(mode); }},
        {"dark theme", [](RoadTest &t) { t.settings->setThemeMode(ThemeMode::Dark); }},
        {"light theme", [](RoadTest &t) { t.settings->setThemeMode(ThemeMode::Light); }},
        {"night background", [](RoadTest &t) { t.settings->setQuranBg(3); }},
        {"cream background", [](RoadTest &t) { t.settings->setQuranBg(0); }},
        {"English", [](RoadTest &t) { t.settings->setAppLocale(QStringLiteral("en")); }},
        {"Arabic", [](RoadTest &t) { t.settings->setAppLocale(QStringLiteral("ar")); }},
        {"another destination", [](RoadTest &t) { t.shell()->select(t.settingsIndex()); }},
        {"the reader again", [](RoadTest &t) { t.shell()->select(0); }},
    };
    for (const Change &c : changes) {
        c.apply(*this);
        QTest::qWait(50);
        EXPECT_TRUE(holds(start)) << "after: " << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDisplayMode, PlaceTest,
                         ::testing::Values(QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable,
                                           QuranDisplayMode::dualPage, QuranDisplayMode::quranWithTafsirSide,
                                           QuranDisplayMode::ayahWithTafsirInline),
                         [](const auto &info) { return std::to_string(int(info.param)); });

// A page read down by hand in the scrolled list: showing the controls or
// resizing the window builds the list again, and the line being read stays
// in view instead of the list going back to the top of the page.
TEST_F(RoadTest, TheLineReadInTheListStaysWhenTheControlsShowOrTheWindowChanges) {
    open({1200, 800}, QuranDisplayMode::defaultMode);
    ASSERT_TRUE(holds(start));
    const auto list = [&] {
        auto *screen = reader()->findChild<SurafolioScreen *>();
        return screen ? qobject_cast<AutoScrollPageView *>(screen->pageArea()) : nullptr;
    };
    ASSERT_NE(list(), nullptr) << "a wide window reads in the scrolled list";
    // A third of a page down: the page at the centre is still the one read.
    list()->setPosition(list()->position() + 0.3);
    QTest::qWait(50);
    const qreal read = list()->position();
    ASSERT_GT(read - int(read), 0.2);
    const Change changes[] = {
        {"show the controls", [](RoadTest &t) { t.tapBesideText(); }},
        {"hide the controls", [](RoadTest &t) { t.tapBesideText(); }},
        {"resize", [](RoadTest &t) { t.window->resize(1260, 860); }},
    };
    for (const Change &c : changes) {
        QPointer<AutoScrollPageView> before = list();
        const bool rebuilt = std::string(c.name) != "resize";
        c.apply(*this);
        (void)QTest::qWaitFor(
            [&] {
                return list() && (!rebuilt || list() != before.data()) &&
                       std::abs(list()->position() - read) <= 0.02;
            },
            kSettleMs);
        ASSERT_NE(list(), nullptr) << c.name;
        if (std::string(c.name) != "resize")
            EXPECT_NE(list(), before.data()) << c.name << ": the list was not built again";
        EXPECT_NEAR(list()->position(), read, 0.02) << "after: " << c.name;
        EXPECT_EQ(ctrl().state.currentPageNumber.value(), start) << "after: " << c.name;
    }
}

// A wide window reads in the scrolled list, and the tools sheet says so; the
// pages chosen there show the pages at the place read, and the vertical
// scroll brings the list back.
TEST_F(RoadTest, AWideWindowShowsTheDisplayModeChosenInTheTools) {
    open({1440, 900}, QuranDisplayMode::defaultMode);
    ASSERT_TRUE(holds(start));
    const auto area = [&] {
        auto *screen = reader()->findChild<SurafolioScreen *>();
        return screen ? screen->pageArea() : nullptr;
    };
    ASSERT_TRUE(qobject_cast<AutoScrollPageView *>(area())) << "a wide window reads in the scrolled list";
    QAbstractButton *tools = control(QStringLiteral("الأدوات والعرض"));
    ASSERT_NE(tools, nullptr);
    tools->click();
    ReaderToolsSheet *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = overWindow<ReaderToolsSheet>()); }, 20000));
    const QList<QPushButton *> modes =
        sheet->findChild<QWidget *>("toolsModeCard")->findChildren<QPushButton *>();
    ASSERT_EQ(modes.size(), 3); // mushaf page, vertical scroll, ayah with its tafsir
    EXPECT_TRUE(modes[1]->isChecked()) << "the sheet marks what shows";
    modes[0]->click();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return area() && area()->objectName() == "defaultPageView"; }, kSettleMs))
        << "still " << (area() ? area()->metaObject()->className() : "nothing");
    EXPECT_TRUE(modes[0]->isChecked());
    EXPECT_TRUE(holds(start));
    modes[1]->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<AutoScrollPageView *>(area()); }, kSettleMs));
    EXPECT_TRUE(holds(start));
}

// The recitation bar lies over the foot of the reader: in the tafsir layouts
// neither the page nor its tafsir runs under it, in the shell's reader and in
// one pushed over the shell.
TEST_F(RoadTest, NothingOfThePageOrItsTafsirLiesUnderTheRecitationBar) {
    for (const QuranDisplayMode mode :
         {QuranDisplayMode::quranWithTafsirSide, QuranDisplayMode::ayahWithTafsirInline}) {
        open({1440, 900}, mode);
        for (const bool pushed : {false, true}) {
            SCOPED_TRACE(std::string(pushed ? "pushed reader, mode " : "shell's reader, mode ") +
                         std::to_string(int(mode)));
            if (pushed) {
                ReaderTarget target;
                target.surah = 2;
                target.ayah = 255;
                ReaderNavigation::openReader(home(), target);
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return qobject_cast<QuranReaderScreen *>(nav()->top()); }, 20000));
                ASSERT_TRUE(holds(pageOf(2, 255)));
            }
            auto *screen = reader()->findChild<SurafolioScreen *>();
            ASSERT_NE(screen, nullptr);
            auto *bar = screen->findChild<AyahsAudioWidget *>();
            ASSERT_TRUE(bar && bar->isVisible());
            ASSERT_FALSE(bar->isExpanded());
            QWidget *area = screen->pageArea();
            ASSERT_NE(area, nullptr);
            const int areaBottom = area->mapTo(screen, QPoint(0, area->height())).y();
            EXPECT_LE(areaBottom, bar->y())
                << "the area ends " << areaBottom - bar->y() << " px under the bar";
        }
    }
}

// In a narrow window with the reader's bars shown, nothing of the page or its
// tafsir cards lies under the display-mode bar.
TEST_F(RoadTest, NothingOfThePageOrItsTafsirLiesUnderTheModeBar) {
    for (const QuranDisplayMode mode : {QuranDisplayMode::defaultMode, QuranDisplayMode::quranWithTafsirSide,
                                        QuranDisplayMode::ayahWithTafsirInline}) {
        SCOPED_TRACE(int(mode));
        ASSERT_NO_FATAL_FAILURE(openNarrowReader(mode));
        auto *screen = reader()->findChild<SurafolioScreen *>();
        ASSERT_NE(screen, nullptr);
        auto *overlay = screen->findChild<ControlOverlay *>();
        ASSERT_NE(overlay, nullptr);
        DisplayModeBar *bar = overlay->modeBar();
        // The bars come and go together with a tap beside the text.
        for (int i = 0; i < 2 && !(reader()->controlsVisible() && overlay->isShown()); ++i)
            tapBesideText();
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isShown() && bar->isVisible(); }, kSettleMs));
        const auto under = [&] {
            QWidget *area = screen->pageArea();
            return area ? QRect(area->mapTo(screen, QPoint(0, 0)), area->size())
                              .intersected(QRect(bar->mapTo(screen, QPoint(0, 0)), bar->size()))
                        : QRect();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->pageArea() && under().isEmpty(); }, kSettleMs))
            << under().width() << " px of the page under the bar";
    }
}

// In a narrow window one tap on the page shows the reader's bars and the
// page's own controls (the display-mode bar and the readings tab) together,
// and the next tap hides them together.
TEST_F(RoadTest, TheBarsAndThePageControlsShowAndHideTogether) {
    ASSERT_NO_FATAL_FAILURE(openNarrowReader(QuranDisplayMode::defaultMode));
    ASSERT_FALSE(HasFatalFailure());
    auto *overlay = reader()->findChild<ControlOverlay *>();
    ASSERT_NE(overlay, nullptr);
    const auto together = [&](bool shown) {
        return QTest::qWaitFor(
            [&] { return reader()->controlBar()->isVisible() == shown && overlay->isShown() == shown; },
            kSettleMs);
    };
    EXPECT_TRUE(together(true)) << "on opening: bars " << reader()->controlBar()->isVisible() << ", mode bar "
                                << overlay->isShown();
    for (const bool shown : {false, true, false}) {
        tapBesideText();
        EXPECT_TRUE(together(shown)) << "after a tap: bars " << reader()->controlBar()->isVisible()
                                     << ", mode bar " << overlay->isShown();
    }
}

// The reader's own idea of its controls, the package's flag, its bars (in a
// narrow window) and the page's controls agree. The hand-scrolled list keeps
// the page's controls away while it runs, whatever the flag.
::testing::AssertionResult controlsInStep(QuranReaderScreen *r) {
    auto *screen = r ? r->findChild<SurafolioScreen *>() : nullptr;
    if (!screen || !screen->pageArea())
        return ::testing::AssertionFailure() << "no page";
    const bool own = r->controlsVisible();
    const bool flag = ctrl().isShowControl.value();
    const bool bars = r->isWideLayout() ? own : r->controlBar()->isVisible();
    const bool page =
        qobject_cast<AutoScrollPageView *>(screen->pageArea()) ? own : screen->overlay()->isShown();
    if (flag == own && bars == own && page == own)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "reader " << own << ", package " << flag << ", bars " << bars << ", page controls " << page;
}

// Each reader starts with its controls in step with what it shows, whichever
// reader came before it in the process, and keeps its own under a reader
// pushed over it; one tap then shows or hides everything together.
TEST_F(RoadTest, EachReaderKeepsItsControlsInStepWithWhatItShows) {
    open({1440, 900}, QuranDisplayMode::defaultMode);
    ASSERT_FALSE(HasFatalFailure());
    const auto inStepThroughATap = [&](const char *step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(controlsInStep(reader())); }, kSettleMs))
            << controlsInStep(reader()).message();
        const bool before = reader()->controlsVisible();
        tapBesideText();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return reader()->controlsVisible() != before && controlsInStep(reader()); }, kSettleMs))
            << "after a tap: " << controlsInStep(reader()).message();
    };
    const auto list = [&] {
        auto *screen = reader()->findChild<SurafolioScreen *>();
        return screen && qobject_cast<AutoScrollPageView *>(screen->pageArea());
    };
    inStepThroughATap("the shell's reader");
    // As the tools sheet chooses them, with the controls shown: the pages, the
    // vertical scroll, the pages again.
    ASSERT_TRUE(reader()->controlsVisible());
    for (const bool chosen : {false, true, false}) {
        reader()->_onDisplayModeChosen(chosen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list() == chosen; }, kSettleMs));
    }
    inStepThroughATap("the pages chosen after the list");
    QPointer<QuranReaderScreen> shells = reader();
    const bool shellsOwn = shells->controlsVisible();
    ASSERT_NO_FATAL_FAILURE(pushReader());
    inStepThroughATap("a reader pushed over the shell's");
    ASSERT_TRUE(nav()->goBack());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader() == shells.data() && shells->isVisible(); }, kSettleMs));
    EXPECT_EQ(shells->controlsVisible(), shellsOwn) << "the shell's reader took the pushed reader's controls";
    inStepThroughATap("the shell's reader again");
    window->resize(420, 860);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home() && !shell(); }, kSettleMs));
    ASSERT_NO_FATAL_FAILURE(pushReader());
    inStepThroughATap("a narrow reader after the wide one");
}

// The readings tab heads the page: while it shows, neither the page area nor
// any line of the page lies under it, in both languages, in the display
// modes of a narrow window and in those a wide one shows once chosen in the
// reader's tools.
TEST_F(RoadTest, NothingOfThePageLiesUnderTheReadingsTab) {
    settings->setQuranTajweed(false); // tajweed takes the tab away
    const struct {
        QSize size;
        QList<QuranDisplayMode> modes;
    } windows[] = {
        {{420, 860}, {QuranDisplayMode::defaultMode, QuranDisplayMode::ayahWithTafsirInline}},
        {{1440, 900},
         {QuranDisplayMode::defaultMode, QuranDisplayMode::dualPage, QuranDisplayMode::quranWithTafsirSide,
          QuranDisplayMode::ayahWithTafsirInline}},
    };
    for (const auto &w : windows) {
        const bool narrow = w.size.width() < w.size.height();
        if (narrow)
            ASSERT_NO_FATAL_FAILURE(openNarrowReader(w.modes.first()));
        else
            open(w.size, w.modes.first());
        ASSERT_FALSE(HasFatalFailure());
        for (const QuranDisplayMode mode : w.modes)
            for (const char *lang : {"ar", "en"}) {
                SCOPED_TRACE(QStringLiteral("%1x%2, mode %3, %4")
                                 .arg(w.size.width())
                                 .arg(w.size.height())
                                 .arg(int(mode))
                                 .arg(QLatin1String(lang))
                                 .toStdString());
                settings->setAppLocale(QString::fromLatin1(lang));
                // As the tools sheet chooses it: a wide window leaves its scrolled list.
                ctrl().setDisplayMode(mode);
                reader()->_onDisplayModeChosen(false);
                // A wide window hides the controls until the page is tapped.
                if (!reader()->controlsVisible())
                    tapBesideText();
                auto *screen = reader()->findChild<SurafolioScreen *>();
                ASSERT_NE(screen, nullptr);
                QWidget *tab = screen->overlay()->readingsTabBar();
                ASSERT_NE(tab, nullptr);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return screen->overlay()->isShown() && tab->isVisible() && tab->height() > 0; },
                    kSettleMs))
                    << "controls " << reader()->controlsVisible() << ", page controls "
                    << screen->overlay()->isShown();
                const QRect tabRect = rectIn(tab, tab->rect(), screen);
                const auto areaRect = [&] {
                    QWidget *area = screen->pageArea();
                    return area ? rectIn(area, area->rect(), screen) : QRect();
                };
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return !areaRect().isEmpty() && !areaRect().intersects(tabRect); }, kSettleMs))
                    << areaRect().intersected(tabRect).height() << " px of the page area under the tab";
                // Every line of the pages shown, as far as the page area shows it.
                const auto lines = [&] {
                    QList<QRect> out;
                    for (auto *canvas : screen->pageArea()->findChildren<PageCanvasBase *>()) {
                        const PageGeometry *g = canvas->isVisible() ? canvas->layoutNow() : nullptr;
                        for (const RowGeom &row : g ? g->rows : QVector<RowGeom>()) {
                            const QRect r = canvas->layoutToWidget().mapRect(row.rect).toAlignedRect();
                            if (const QRect seen = rectIn(canvas, r, screen) & areaRect(); !seen.isEmpty())
                                out << seen;
                        }
                    }
                    return out;
                };
                const bool paged = mode != QuranDisplayMode::ayahWithTafsirInline;
                EXPECT_TRUE(!paged || QTest::qWaitFor([&] { return !lines().isEmpty(); }, kSettleMs))
                    << "no line of the page seen";
                for (const QRect &line : lines())
                    EXPECT_FALSE(line.intersects(tabRect))
                        << "a line at " << line.top() << ".." << line.bottom() << " under the tab at "
                        << tabRect.top() << ".." << tabRect.bottom();
            }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// On the ayah-with-tafsir layout the page's controls lie beside the cards'
// heads, never over them: neither the readings tab nor the display-mode bar
// covers the strip above the cards, a card's header row or a surah's banner,
// in a narrow window, beside the shell's sidebar and in a wide one, in both
// languages.
TEST_F(RoadTest, NothingOfTheTafsirCardsHeadsLiesUnderThePageControls) {
    settings->setQuranTajweed(false); // tajweed takes the tab away
    for (const QSize size : {QSize(420, 860), QSize(1200, 800), QSize(1440, 900)}) {
        open(size, QuranDisplayMode::ayahWithTafsirInline);
        ASSERT_FALSE(HasFatalFailure());
        for (const char *lang : {"ar", "en"}) {
            SCOPED_TRACE(QStringLiteral("%1x%2, %3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(QLatin1String(lang))
                             .toStdString());
            settings->setAppLocale(QString::fromLatin1(lang));
            if (!reader()->controlsVisible())
                tapBesideText();
            auto *screen = reader()->findChild<SurafolioScreen *>();
            ASSERT_NE(screen, nullptr);
            ControlOverlay *overlay = screen->overlay();
            QWidget *tab = overlay->readingsTabBar();
            QWidget *modes = overlay->modeBar();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return overlay->isShown() && tab->isVisible() && modes->isVisible(); }, kSettleMs))
                << "reader's controls " << reader()->controlsVisible() << ", page controls "
                << overlay->isShown() << ", tab " << tab->isVisible() << ", modes " << modes->isVisible();
            const QList<QRect> controls{rectIn(tab, tab->rect(), screen),
                                        rectIn(modes, modes->rect(), screen)};
            // The heads in sight: the strip, each card's header row, the surah's banner.
            const auto heads = [&] {
                QList<std::pair<QString, QRect>> out;
                QWidget *area = screen->pageArea();
                if (!area)
                    return out;
                const QRect seen = rectIn(area, area->rect(), screen);
                for (const char *name : {"inline_tafsir_header", "inline_header_row", "inline_surah_banner"})
                    for (QWidget *w : area->findChildren<QWidget *>(QLatin1String(name)))
                        if (w->isVisible())
                            if (const QRect r = rectIn(w, w->rect(), screen) & seen; !r.isEmpty())
                                out.append({QLatin1String(name), r});
                return out;
            };
            const auto underControls = [&] {
                QStringList out;
                for (const auto &[name, r] : heads())
                    for (const QRect &c : controls)
                        if (r.intersects(c))
                            out << QStringLiteral("%1 at %2,%3 %4x%5 under a control at %6,%7 %8x%9")
                                       .arg(name)
                                       .arg(r.x())
                                       .arg(r.y())
                                       .arg(r.width())
                                       .arg(r.height())
                                       .arg(c.x())
                                       .arg(c.y())
                                       .arg(c.width())
                                       .arg(c.height());
                return out;
            };
            const auto headerRow = [&] {
                for (const auto &[name, r] : heads())
                    if (name == QLatin1String("inline_header_row"))
                        return true;
                return false;
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return headerRow() && underControls().isEmpty(); }, kSettleMs))
                << (headerRow() ? "" : "no card's header row in sight; ")
                << underControls().join(QStringLiteral("; ")).toStdString();
            // The cards' ayah numbers are labels of the interface, in its digits.
            const bool english = QLatin1String(lang) == QLatin1String("en");
            const auto numbers = [&] {
                QStringList out;
                QWidget *area = screen->pageArea();
                for (QWidget *row :
                     area ? area->findChildren<QWidget *>("inline_header_row") : QList<QWidget *>())
                    if (auto *number = row->isVisible() ? row->findChild<QLabel *>() : nullptr)
                        out << number->text();
                return out;
            };
            const auto inInterfaceDigits = [&] {
                const QStringList all = numbers();
                return !all.isEmpty() && std::all_of(all.begin(), all.end(), [&](const QString &n) {
                    return std::all_of(n.begin(), n.end(), [&](QChar c) {
                        return english ? (c >= u'0' && c <= u'9')
                                       : (c.unicode() >= 0x0660 && c.unicode() <= 0x0669);
                    });
                });
            };
            EXPECT_TRUE(QTest::qWaitFor(inInterfaceDigits, kSettleMs))
                << "the cards' numbers read " << numbers().join(QStringLiteral(", ")).toStdString();
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The height a line of the page is drawn at in the reader (the middle one of
// its lines); 0 while that page is not laid out in sight.
qreal lineHeight(QuranReaderScreen *r, int page) {
    auto *screen = r->findChild<SurafolioScreen *>();
    QWidget *area = screen ? screen->pageArea() : nullptr;
    for (auto *canvas : area ? area->findChildren<PageCanvasBase *>() : QList<PageCanvasBase *>()) {
        if (canvas->pageNumber() != page || !canvas->isVisible())
            continue;
        // Painted, as the window shows it: a page asks for its font when it is drawn.
        (void)canvas->grab();
        const PageGeometry *g = canvas->layoutNow();
        QList<qreal> heights;
        for (const RowGeom &row : g ? g->rows : QVector<RowGeom>())
            if (row.row.kind == PageRow::Kind::line)
                heights << canvas->layoutToWidget().mapRect(row.rect).height();
        std::sort(heights.begin(), heights.end());
        if (!heights.isEmpty())
            return heights.at(heights.size() / 2);
    }
    return 0;
}

// The opening pages are drawn in the hand of the others, and the shell's
// reader beside the sidebar draws its pages in the hand of a reader pushed
// over the same window, in the scrolled list and on the pages alike. After
// the tests before it, page 1 at the top of the list left its centre on
// page 2, and the list's reports and the resets they asked for took turns
// without end: the page was never drawn.
TEST_F(RoadTest, TheOpeningPagesAndEveryReaderOfAWindowShareOneHand) {
    for (const QSize size : {QSize(1440, 900), QSize(1920, 1080)}) {
        open(size, QuranDisplayMode::defaultMode);
        ASSERT_FALSE(HasFatalFailure());
        QMap<QString, qreal> hands; // by reader, view and page
        for (const bool pushed : {false, true}) {
            if (pushed)
                ASSERT_NO_FATAL_FAILURE(pushReader());
            for (const bool list : {true, false}) {
                const QString view =
                    QLatin1String(pushed ? "pushed" : "shell") + QLatin1String(list ? " list" : " pages");
                SCOPED_TRACE(
                    QStringLiteral("%1x%2, %3").arg(size.width()).arg(size.height()).arg(view).toStdString());
                reader()->_onDisplayModeChosen(list);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        auto *screen = reader()->findChild<SurafolioScreen *>();
                        return screen && bool(qobject_cast<AutoScrollPageView *>(screen->pageArea())) == list;
                    },
                    kSettleMs));
                for (const int page : {1, 3}) {
                    reader()->mushaf()->jumpToPage(page);
                    qreal h = 0;
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] {
                            return ctrl().state.currentPageNumber.value() == page &&
                                   (h = lineHeight(reader(), page)) > 0;
                        },
                        kSettleMs))
                        << "page " << page << " not drawn (the reader is at page "
                        << ctrl().state.currentPageNumber.value() << ")";
                    hands[view + QString::number(page)] = h;
                }
                EXPECT_NEAR(hands[view + QLatin1String("1")] / hands[view + QLatin1String("3")], 1.0, 0.05)
                    << "page 1 lines " << hands[view + QLatin1String("1")] << " px, page 3 lines "
                    << hands[view + QLatin1String("3")] << " px";
            }
        }
        for (const char *view : {" list3", " pages3"})
            EXPECT_NEAR(hands[QStringLiteral("shell") + view] / hands[QStringLiteral("pushed") + view], 1.0,
                        0.05)
                << size.width() << "x" << size.height() << view << ": shell's reader "
                << hands[QStringLiteral("shell") + view] << " px, pushed reader "
                << hands[QStringLiteral("pushed") + view] << " px";
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---------------------------------------------------------------- the index

class IndexTest : public RoadTest, public ::testing::WithParamInterface<QuranDisplayMode> {};

TEST_P(IndexTest, MovesTheShellsReaderAndAPushedReaderInEveryDisplayMode) {
    open({1200, 800}, GetParam());
    ASSERT_TRUE(holds(start));
    struct Jump {
        QuranIndexSheet::Tab tab;
        int n;
    };
    const Jump jumps[] = {
        {QuranIndexSheet::Surahs, 18}, {QuranIndexSheet::Juz, 30}, {QuranIndexSheet::Hizb, 10}};
    for (const bool pushed : {false, true}) {
        if (pushed) {
            ReaderTarget target;
            target.surah = 2;
            target.ayah = 255;
            ReaderNavigation::openReader(home(), target);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return qobject_cast<QuranReaderScreen *>(nav()->top()); }, 20000));
            ASSERT_TRUE(holds(pageOf(2, 255))) << "opening the pushed reader";
        }
        for (const Jump &j : jumps) {
            jumpFromIndex(j.tab, j.n);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_TRUE(holds(startPageOf(j.tab, j.n)))
                << (pushed ? "pushed reader, " : "shell's reader, ") << "tab " << j.tab << " row " << j.n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDisplayMode, IndexTest,
                         ::testing::Values(QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable,
                                           QuranDisplayMode::dualPage, QuranDisplayMode::quranWithTafsirSide,
                                           QuranDisplayMode::ayahWithTafsirInline),
                         [](const auto &info) { return std::to_string(int(info.param)); });

// ---------------------------------------------------------------- the keys

// The keyboard turns pages in every display mode, on the keyboard the reader
// holds: the arrows in the reading direction (left is the next page of the
// right-to-left mushaf), Space and Shift+Space a screen on and back, Home and
// End within the page, Ctrl+Home and Ctrl+End the first and the last page.
class PageKeysTest : public RoadTest, public ::testing::WithParamInterface<QuranDisplayMode> {
  public:
    // Presses the key on what holds the keyboard until the page is no longer
    // `from`. A key that turns the page at once is pressed once and waited
    // for: pressed again on a busy core before its turn shows, it would turn
    // twice.
    int pressUntilTurned(Qt::Key key, Qt::KeyboardModifiers mods, int from, bool turnsAtOnce = false) {
        for (int i = 0; i < 12 && ctrl().state.currentPageNumber.value() == from; ++i) {
            QWidget *focused = QApplication::focusWidget();
            EXPECT_TRUE(focused && reader()->isAncestorOf(focused)) << "the reader lost the keyboard";
            if (!focused)
                break;
            QTest::keyClick(focused, key, mods);
            QTest::qWaitFor([&] { return ctrl().state.currentPageNumber.value() != from; },
                            turnsAtOnce ? kSettleMs : 700);
            if (turnsAtOnce)
                break;
        }
        return ctrl().state.currentPageNumber.value();
    }
};

TEST_P(PageKeysTest, TurnPagesInTheReadingDirectionAndMoveWithinThePage) {
    open({1200, 800}, GetParam());
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(holds(start));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader()->isAncestorOf(QApplication::focusWidget()); }, 3000))
        << "the page does not hold the keyboard";
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int expected;     // from the page before the key
        bool turnsAtOnce; // else it may move within the page first
    } turns[] = {
        {"left: next", Qt::Key_Left, {}, +1, true},
        {"right: previous", Qt::Key_Right, {}, -1, true},
        {"space: on", Qt::Key_Space, {}, +1, false},
        {"shift+space: back", Qt::Key_Space, Qt::ShiftModifier, -1, false},
        {"page down: on", Qt::Key_PageDown, {}, +1, false},
        {"page up: back", Qt::Key_PageUp, {}, -1, false},
    };
    for (const auto &t : turns) {
        const int from = ctrl().state.currentPageNumber.value();
        const int to = pressUntilTurned(t.key, t.mods, from, t.turnsAtOnce);
        EXPECT_EQ(to, from + t.expected) << t.name;
        ASSERT_TRUE(holds(to)) << t.name;
    }
    // Home and End stay on the page.
    const int page = ctrl().state.currentPageNumber.value();
    for (Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(holds(page)) << "key " << std::hex << key;
    }
    // The page view runs past the pages between: it rests on the last and the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(holds(604)) << "ctrl+end";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(holds(1)) << "ctrl+home";
}

INSTANTIATE_TEST_SUITE_P(EveryDisplayMode, PageKeysTest,
                         ::testing::Values(QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable,
                                           QuranDisplayMode::dualPage, QuranDisplayMode::quranWithTafsirSide,
                                           QuranDisplayMode::ayahWithTafsirInline),
                         [](const auto &info) { return std::to_string(int(info.param)); });

// The keyboard comes back to the page, without a click, after each road a
// keyboard user takes from it: the tools sheet opened by key and closed, a
// display mode chosen there, a jump from the index; and Tab reaches the page
// from the reader's controls.
TEST_F(RoadTest, TheKeyboardComesBackToThePage) {
    open({1200, 800}, QuranDisplayMode::defaultMode);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(holds(start));
    const auto onPage = [&] {
        auto *screen = reader()->findChild<SurafolioScreen *>();
        QWidget *focused = QApplication::focusWidget();
        return screen && screen->pageArea() && focused &&
               (focused == screen->pageArea() || screen->pageArea()->isAncestorOf(focused));
    };
    ASSERT_TRUE(QTest::qWaitFor(onPage, kSettleMs)) << "when the reader opens";
    // The tools control reached by the keyboard and pressed by Return.
    const auto openTools = [&]() -> ReaderToolsSheet * {
        if (!reader()->controlsVisible())
            tapBesideText();
        QAbstractButton *tools = control(QStringLiteral("أدوات القارئ"));
        if (!tools)
            tools = control(QStringLiteral("الأدوات والعرض"));
        EXPECT_NE(tools, nullptr);
        if (!tools)
            return nullptr;
        tools->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tools, Qt::Key_Return);
        ReaderToolsSheet *sheet = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (sheet = overWindow<ReaderToolsSheet>()); }, 20000));
        return sheet;
    };
    const auto closeByKey = [&](ReaderToolsSheet *sheet) {
        if (!sheet)
            return;
        QPointer<ReaderToolsSheet> alive(sheet);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alive || alive->isClosed(); }, 20000));
    };
    const struct Road {
        const char *name;
        std::function<void()> walk;
    } roads[] = {
        {"the tools sheet closed", [&] { closeByKey(openTools()); }},
        {"a display mode chosen",
         [&] {
             ReaderToolsSheet *sheet = openTools();
             ASSERT_NE(sheet, nullptr);
             QList<QPushButton *> modes =
                 sheet->findChild<QWidget *>("toolsModeCard")->findChildren<QPushButton *>();
             ASSERT_EQ(modes.size(), 3);
             modes[1]->setFocus(Qt::TabFocusReason);
             QTest::keyClick(modes[1], Qt::Key_Space); // the vertical scroll
             closeByKey(sheet);
         }},
        {"a jump from the index",
         [&] {
             ReaderToolsSheet *sheet = openTools();
             ASSERT_NE(sheet, nullptr);
             auto *index = sheet->findChild<QAbstractButton *>("toolsIndex");
             index->setFocus(Qt::TabFocusReason);
             QTest::keyClick(index, Qt::Key_Return);
             QuranIndexSheet *indexSheet = nullptr;
             ASSERT_TRUE(
                 QTest::qWaitFor([&] { return (indexSheet = overWindow<QuranIndexSheet>()); }, 20000));
             QAbstractButton *row = indexSheet->rows(QuranIndexSheet::Surahs).value(17);
             ASSERT_NE(row, nullptr);
             row->setFocus(Qt::TabFocusReason);
             QTest::keyClick(row, Qt::Key_Return);
             ASSERT_TRUE(QTest::qWaitFor([&] { return overWindow<QuranIndexSheet>() == nullptr; }, 20000));
             ASSERT_TRUE(holds(startPageOf(QuranIndexSheet::Surahs, 18)));
         }},
    };
    for (const Road &r : roads) {
        r.walk();
        ASSERT_FALSE(HasFatalFailure()) << r.name;
        EXPECT_TRUE(QTest::qWaitFor(onPage, kSettleMs))
            << "after " << r.name << ", the keyboard is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        const int from = ctrl().state.currentPageNumber.value();
        for (int i = 0; i < 12 && onPage() && ctrl().state.currentPageNumber.value() == from; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
            (void)QTest::qWaitFor([&] { return ctrl().state.currentPageNumber.value() != from; }, 700);
        }
        EXPECT_NE(ctrl().state.currentPageNumber.value(), from) << "the keys after " << r.name;
    }
    // Tab from the reader's controls comes round to the page.
    if (!reader()->controlsVisible())
        tapBesideText();
    QAbstractButton *tools = control(QStringLiteral("أدوات القارئ"));
    ASSERT_NE(tools, nullptr);
    tools->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 80 && !onPage(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(onPage()) << "Tab does not reach the page";
}

// ---------------------------------------------------------------- the Tab order

// Tab from the page goes once round the reader's controls, in the order they
// lie around the page, and comes back to it with the ring; never through the
// mushaf screen around the page nor a page built ahead. Both languages keep
// the one chain, and a page turn or a new layout does not break it up.
class TabOrderTest : public RoadTest, public ::testing::WithParamInterface<std::tuple<QSize, const char *>> {
  public:
    // The part of the reader w lies in; empty outside the reader.
    QString partOf(QWidget *w) const {
        QuranReaderScreen *r = reader();
        auto *screen = r->findChild<SurafolioScreen *>();
        const auto in = [w](QWidget *part) { return part && (w == part || part->isAncestorOf(w)); };
        if (w == screen)
            return QStringLiteral("the mushaf screen");
        if (PatchedPreloadPageView *pager = screen->pager())
            for (int index : pager->builtPages())
                if (!pager->isShownPage(index) && in(pager->cell(index)))
                    return QStringLiteral("a page built ahead");
        const std::pair<QWidget *, const char *> parts[] = {
            {screen->pageArea(), "page"},
            {screen->overlay()->readingsTabBar(), "readings"},
            {screen->overlay()->modeBar(), "modes"},
            {screen->overlay()->speedSlider(), "auto-scroll"},
            {screen->audioBar(), "audio"},
            {r->toolbar(), "top bar"},
            {r->controlBar(), "bottom bar"},
            {r->rail(), "rail"},
        };
        for (const auto &[part, name] : parts)
            if (in(part))
                return QString::fromLatin1(name);
        return in(r) ? QStringLiteral("the reader's %1").arg(w->metaObject()->className()) : QString();
    }
    // Tab from the page until the keyboard is back on it: the parts passed,
    // one entry for each run of stops in one part.
    QStringList tabRound() {
        QStringList runs;
        for (int i = 0; i < 150; ++i) {
            QWidget *focused = QApplication::focusWidget();
            if (!focused) {
                runs << QStringLiteral("nothing");
                break;
            }
            tab();
            QString part = partOf(QApplication::focusWidget());
            // Each of the reader's stops shows where the keyboard is.
            if (!part.isEmpty() && FocusRing::target() != QApplication::focusWidget())
                part += QStringLiteral(" without the ring");
            if (runs.isEmpty() || runs.last() != part)
                runs << part;
            if (part == QLatin1String("page") && runs.size() > 1)
                break;
        }
        // The page's own stops after the one it opened on (a card's tools),
        // and the window's outside the reader before it comes round.
        if (!runs.isEmpty() && runs.first() == QLatin1String("page"))
            runs.removeFirst();
        if (runs.size() >= 2 && runs[runs.size() - 2].isEmpty())
            runs.removeAt(runs.size() - 2);
        return runs;
    }
    bool onPage() const {
        auto *screen = reader()->findChild<SurafolioScreen *>();
        QWidget *focused = QApplication::focusWidget();
        return screen && screen->pageArea() && focused &&
               (focused == screen->pageArea() || screen->pageArea()->isAncestorOf(focused));
    }
};

TEST_P(TabOrderTest, GoesOnceRoundTheReaderFromThePage) {
    const auto &[size, locale] = GetParam();
    settings->setAppLocale(QString::fromLatin1(locale));
    // A reader opens with its bars shown, and the package's controls with
    // them; an earlier reader's hidden controls are not this one's.
    ctrl().isShowControl.set(true);
    open(size, QuranDisplayMode::defaultMode);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(holds(start));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onPage(); }, kSettleMs)) << "the reader opens on its page";
    // A narrow window shows the bars with the controls over the page; beside
    // the sidebar the reader has its bars hidden over a hand-scrolled list,
    // and Tab brings them (the list keeps the page's controls away; the ayah
    // cards, which scroll no list, show them with the bars); a wide reader
    // has the rail.
    const QStringList withPageControls{"top bar", "readings", "modes", "audio", "bottom bar", "page"};
    const QMap<int, QStringList> orders{
        {420, withPageControls},
        {1200, {"top bar", "audio", "bottom bar", "page"}},
        {1440, {"audio", "rail", "page"}},
    };
    const struct Step {
        const char *name;
        std::function<void()> run;
    } steps[] = {
        {"on opening", [] {}},
        {"after a page turn",
         [&] {
             const int from = ctrl().state.currentPageNumber.value();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
             ASSERT_TRUE(
                 QTest::qWaitFor([&] { return ctrl().state.currentPageNumber.value() != from; }, kSettleMs));
             ASSERT_TRUE(holds(ctrl().state.currentPageNumber.value()));
         }},
        {"after a change of layout",
         [&] {
             ctrl().setDisplayMode(QuranDisplayMode::ayahWithTafsirInline);
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] {
                     auto *screen = reader()->findChild<SurafolioScreen *>();
                     return screen->pageArea() &&
                            screen->pageArea()->objectName() == "ayahWithTafsirInline" &&
                            screen->pageArea()->findChild<QWidget *>("inline_card");
                 },
                 kSettleMs));
         }},
    };
    for (const Step &step : steps) {
        step.run();
        ASSERT_FALSE(HasFatalFailure()) << step.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return onPage(); }, kSettleMs)) << step.name;
        auto *screen = reader()->findChild<SurafolioScreen *>();
        const bool list = qobject_cast<AutoScrollPageView *>(screen->pageArea());
        const QStringList expected =
            size.width() == 1200 && !list ? withPageControls : orders.value(size.width());
        EXPECT_EQ(tabRound().join(", "), expected.join(", "))
            << step.name << ", on " << screen->pageArea()->metaObject()->className() << ", controls "
            << (screen->overlay()->isShown() ? "shown" : "hidden");
        EXPECT_TRUE(onPage()) << step.name;
        EXPECT_EQ(FocusRing::target(), QApplication::focusWidget())
            << step.name << ": the page shows no ring";
    }
}

INSTANTIATE_TEST_SUITE_P(NarrowAndWideInBothLanguages, TabOrderTest,
                         ::testing::Combine(::testing::Values(QSize(420, 860), QSize(1200, 800),
                                                              QSize(1440, 900)),
                                            ::testing::Values("ar", "en")),
                         [](const auto &info) {
                             return std::to_string(std::get<0>(info.param).width()) + "_" +
                                    std::get<1>(info.param);
                         });

// On the ayah-with-tafsir layout the cards of a page are one Tab stop (the
// focused card's tools follow it), whatever the number of its ayahs: the
// page that holds the fewest (one long ayah) has as many as the first page.
TEST_F(RoadTest, ThePageOfAyahCardsHasAsManyTabStopsForTheFewestAyahsAsForSeven) {
    int few = 0;
    QMap<int, int> stops;
    for (const int wanted : {1, 0}) {
        if (!wanted) // the mushaf's ayahs are loaded with the first reader
            for (int p = 2; p <= 604; ++p)
                if (!few || ctrl().getAyahsByPage(p).size() < ctrl().getAyahsByPage(few).size())
                    few = p;
        ASSERT_TRUE(wanted || few) << "no page of fewer ayahs";
        const int page = wanted ? wanted : few;
        const AyahModel first = ctrl().getAyahsByPage(page).value(0);
        if (page == 1)
            ASSERT_EQ(ctrl().getAyahsByPage(page).size(), 7);
        else
            ASSERT_LE(ctrl().getAyahsByPage(page).size(), 2);
        window.reset(); // a closing reader saves its place
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settings->saveLastRead(first.surahNumber, first.ayahNumber);
        open({1200, 800}, QuranDisplayMode::ayahWithTafsirInline);
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ctrl().state.currentPageNumber.value() == page && shownPage(reader()) == page; },
            kSettleMs))
            << place().text();
        auto *screen = reader()->findChild<SurafolioScreen *>();
        QWidget *start = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                PatchedPreloadPageView *pager = screen->pager();
                auto *cards = pager ? qobject_cast<AyahTafsirInlinePage *>(pager->cell(page - 1)) : nullptr;
                start = QApplication::focusWidget();
                return cards && cards->cardCount() == ctrl().getAyahsByPage(page).size() && start &&
                       cards->isAncestorOf(start);
            },
            kSettleMs))
            << "page " << page << ": the keyboard is not on its cards";
        // The first Tab brings the bars, which builds the page again: counted from the stop it reaches.
        tab();
        start = QApplication::focusWidget();
        ASSERT_TRUE(start && reader()->isAncestorOf(start));
        int n = 0;
        do {
            tab();
            ++n;
        } while (QApplication::focusWidget() != start && n < 400);
        ASSERT_EQ(QApplication::focusWidget(), start) << "page " << page << ": Tab does not come round";
        stops[page] = n;
    }
    EXPECT_EQ(stops.value(1), stops.value(few)) << "page " << few;
}

// ---------------------------------------------------------------- the stores

class StoreTest : public RoadTest, public ::testing::WithParamInterface<QSize> {
  public:
    // The user turns to the next page: an arrow key on the pages, the
    // keyboard's page down on the continuous list.
    void turnPage() {
        auto *screen = reader()->findChild<SurafolioScreen *>();
        ASSERT_NE(screen, nullptr);
        const int before = ctrl().state.currentPageNumber.value();
        QWidget *area = screen->pageArea();
        // The list settles a page at its centre line; the next page is in view once it reaches the top.
        const auto turned = [&] {
            return ctrl().state.currentPageNumber.value() != before && shownPage(reader()) != before;
        };
        for (int i = 0; i < 10 && !turned(); ++i) {
            QTest::keyClick(area, qobject_cast<AutoScrollPageView *>(area) ? Qt::Key_PageDown : Qt::Key_Left);
            // A key moves a screen at most: another one only once this one has not turned the page.
            (void)QTest::qWaitFor(turned, 2000);
        }
    }
    // Writes to each key of the two stores while fn runs, until each of `keys`
    // has been written, and while the tracker then ticks twice more.
    QMap<QString, int> writesDuring(const std::function<void()> &fn, const QStringList &keys) {
        QMap<QString, int> writes;
        QObject guard;
        for (PreferenceStore *store : {&PreferenceStore::instance(), &PreferenceStore::boxInstance()})
            QObject::connect(store, &PreferenceStore::valueChanged, &guard,
                             [&writes](const QString &key) { ++writes[key]; });
        fn();
        (void)QTest::qWaitFor(
            [&] {
                return std::all_of(keys.begin(), keys.end(),
                                   [&](const QString &k) { return writes.value(k) > 0; });
            },
            kSettleMs);
        QTest::qWait(2500); // no second write
        return writes;
    }
};

TEST_P(StoreTest, APageTurnWritesEachStoreOnceAlsoUnderAPushedReader) {
    open(GetParam(), QuranDisplayMode::defaultMode);
    ASSERT_TRUE(holds(start));
    const QStringList keys{StorageConstants::lastPage,        QStringLiteral("last_surah"),
                           QStringLiteral("last_ayah"),       QStringLiteral("reading_pages_this_khatma"),
                           QStringLiteral("reading_streak"),  QStringLiteral("reading_khatma_count"),
                           QStringLiteral("reading_last_day")};
    for (const bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "a reader pushed over the shell's" : "the shell's reader");
        int page = start;
        if (pushed) {
            ReaderTarget target;
            target.surah = 2;
            target.ayah = 255;
            ReaderNavigation::openReader(home(), target);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return qobject_cast<QuranReaderScreen *>(nav()->top()); }, 20000));
            page = pageOf(2, 255);
            ASSERT_TRUE(holds(page));
        }
        const QMap<QString, int> writes = writesDuring([&] { turnPage(); }, keys);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(holds(page + 1));
        for (const QString &key : keys)
            EXPECT_EQ(writes.value(key), 1) << key.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(PagesAndContinuousList, StoreTest,
                         ::testing::Values(QSize(1150, 1400), QSize(1200, 800)), [](const auto &info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

// ---------------------------------------------------------------- the road

// One step of the road: what the user does and the page it leads to
// (none: the page stays where it was).
struct Step {
    const char *name;
    std::function<void(RoadTest &)> act;
    std::function<int(RoadTest &)> leadsTo;
};

class WalkTest : public RoadTest, public ::testing::WithParamInterface<QSize> {
  public:
    // Opens the search, types a query and opens its first ayah; answers that ayah's page.
    void openSearchResult(const QString &query) {
        FeatureScreens::open(home(), QStringLiteral("quran_search"));
        auto *search = nav()->top()->findChild<QuranSearchScreen *>();
        ASSERT_NE(search, nullptr);
        for (QChar c : query) // typed letter by letter (the test keyboard knows no Arabic keys)
            search->field()->insert(QString(c));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !search->ayahResults().isEmpty(); }, 5000));
        resultPage = search->ayahResults().first().page;
        QListView *list = search->resultList();
        // The first ayah tile follows the surah chips and the count line.
        const int row = search->surahResults().isEmpty() ? 1 : 2;
        // The list lays its rows out in batches on the event loop.
        const QModelIndex first = list->model()->index(row, 0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return list->indexAt(list->visualRect(first).center()) == first; }, 5000));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QuranReaderScreen *>(nav()->top()); }, 20000))
            << "row " << row;
    }

    void escape() {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key_Escape);
    }

    // The ayah the recitation steps play: the first one of the page on
    // screen, served in the first and the sixth reciter's voice.
    void pickFirstAyahOfThePage() {
        const int page = ctrl().state.currentPageNumber.value();
        for (const auto &sura : ctrl().surahs)
            for (const auto &a : sura.ayahs)
                if (a.page == page) {
                    surah = a.surahNumber;
                    ayah = a.ayahNumber;
                    uq = a.ayahUQNumber;
                    for (const int row : {0, 5}) {
                        auto &file = audioHost().files[fileOf(row)];
                        file.body = TestBackend::toneWav(4);
                        file.contentType = "audio/wav";
                    }
                    return;
                }
    }
    QString fileOf(int row) const {
        return ReadersConstants::ayahFileName(ReadersConstants::ayahReader(row), surah, ayah, uq);
    }
    bool asked(int row) const {
        for (const auto &r : audioHost().requests())
            if (r.method == QLatin1String("GET") && r.path == "/files/" + fileOf(row))
                return true;
        return false;
    }
    surafolio::AyahsAudioWidget *bar() const {
        auto *screen = reader()->findChild<SurafolioScreen *>();
        return screen ? screen->audioBar() : nullptr;
    }

    int resultPage = 0;
    int surah = 0, ayah = 0, uq = 0;
};

TEST_P(WalkTest, ThePlaceHoldsFromTheLastReadPageToASearchAndBack) {
    const QSize size = GetParam();
    open(size, QuranDisplayMode::defaultMode);
    const int juz30 = ctrl().getJuzStartPage(30).page;
    AudioCtrl &audio = AudioCtrl::instance();
    QCoro::waitFor(audio.waitForInit());
    // The first reciter, nothing playing.
    audio.state.stopAllAudio();
    PreferenceStore::boxInstance().setInt(AudioKeys::ayahReaderIndex, 0);
    audio.state.ayahReaderIndex.set(0);
    const std::vector<Step> road = {
        {"open at the last read page", [](RoadTest &) {}, [](RoadTest &t) { return t.start; }},
        {"show the controls", [](RoadTest &t) { t.tapBesideText(); }, {}},
        {"hide the controls", [](RoadTest &t) { t.tapBesideText(); }, {}},
        // Narrower than the desktop layout the home shows its tabs instead of the shell.
        {"resize", [size](RoadTest &t) { t.window->resize(size.width() - 80, size.height() - 60); }, {}},
        {"maximise", [](RoadTest &t) { t.window->resize(2560, 1440); }, {}},
        {"restore", [size](RoadTest &t) { t.window->resize(size); }, {}},
        {"open Settings and change the page background",
         [](RoadTest &t) {
             t.shell()->select(t.settingsIndex());
             QAbstractButton *night = nullptr;
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return (night = t.shell()->findChild<QAbstractButton *>(QStringLiteral("bg_3"))); },
                 3000));
             night->click();
         },
         {}},
        {"come back to the reader", [](RoadTest &t) { t.shell()->select(0); }, {}},
        {"jump to juz 30 from the index", [](RoadTest &t) { t.jumpFromIndex(QuranIndexSheet::Juz, 30); },
         [juz30](RoadTest &) { return juz30; }},
        {"open a search result",
         [](RoadTest &t) { static_cast<WalkTest &>(t).openSearchResult(QStringLiteral("الكهف")); },
         [](RoadTest &t) { return static_cast<WalkTest &>(t).resultPage; }},
        {"come back with Escape",
         [](RoadTest &t) {
             auto &w = static_cast<WalkTest &>(t);
             w.escape(); // the reader closes
             ASSERT_TRUE(
                 QTest::qWaitFor([&] { return w.nav()->top()->findChild<QuranSearchScreen *>(); }, 20000));
             w.escape(); // the search closes
             ASSERT_TRUE(QTest::qWaitFor([&] { return w.nav()->count() == 1; }, 20000));
         },
         {}},
        // Recitation of the first ayah on the page: none of it moves the page.
        {"start the page's first ayah from the ayah menu",
         [](RoadTest &t) {
             auto &w = static_cast<WalkTest &>(t);
             w.pickFirstAyahOfThePage();
             tapAyahMenuItem(*w.reader(), w.surah, w.ayah, AyahMenuDialog::Item::play);
             ASSERT_FALSE(w.HasFatalFailure());
             ASSERT_TRUE(
                 QTest::qWaitFor([] { return AudioCtrl::instance().state.audioPlayer->playing(); }, 20000));
             EXPECT_TRUE(w.asked(0));
             ASSERT_TRUE(w.bar() && w.bar()->isOnScreen());
             EXPECT_FALSE(w.bar()->messageLine()->isVisible());
         },
         {}},
        {"pause it in the bar",
         [](RoadTest &t) {
             auto &w = static_cast<WalkTest &>(t);
             PlayAyahWidget *play = w.bar()->playButton();
             ASSERT_TRUE(QTest::qWaitFor([&] { return play->mode() == PlayAyahWidget::Mode::pause; }, 5000));
             QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
             ASSERT_TRUE(
                 QTest::qWaitFor([] { return !AudioCtrl::instance().state.audioPlayer->playing(); }, 5000));
             EXPECT_EQ(play->mode(), PlayAyahWidget::Mode::play);
         },
         {}},
        {"change the reciter and play again",
         [](RoadTest &t) {
             auto &w = static_cast<WalkTest &>(t);
             RecitationModal *picker = w.bar()->readerTitle()->openPicker();
             ASSERT_TRUE(picker);
             auto *dialog = qobject_cast<ReaderPickerDialog *>(picker->panel());
             ASSERT_TRUE(dialog);
             ReaderRow *row = dialog->readerList()->rows().value(5);
             ASSERT_TRUE(row);
             QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return w.bar()->readerTitle()->readerName() == ReadersConstants::ayahReader(5).name; },
                 5000));
             EXPECT_EQ(PreferenceStore::boxInstance().getInt(AudioKeys::ayahReaderIndex), 5);
             // The bar plays the ayah in the new voice.
             PlayAyahWidget *play = w.bar()->playButton();
             if (play->mode() == PlayAyahWidget::Mode::play)
                 QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return w.asked(5) && AudioCtrl::instance().state.audioPlayer->playing(); }, 20000));
         },
         {}},
    };
    int page = start;
    for (const Step &step : road) {
        step.act(*this);
        ASSERT_FALSE(HasFatalFailure()) << "at: " << step.name;
        if (step.leadsTo)
            page = step.leadsTo(*this);
        QTest::qWait(50);
        EXPECT_TRUE(holds(page)) << "after: " << step.name;
    }
}

INSTANTIATE_TEST_SUITE_P(TwoWindowSizes, WalkTest, ::testing::Values(QSize(1200, 800), QSize(1920, 1080)),
                         [](const auto &info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

// ---------------------------------------------------------------- a jump to an ayah

// The places of the reader's view that draw the ayah (its lines on a page,
// its card in a tafsir view), and how many of them show inside the views
// around them (every scroll view and the page area): the whole place, or as
// much of its top as those views can hold.
struct AyahSight {
    int places = 0;
    int inside = 0;
    bool all(int expected) const { return places == expected && inside == places; }
};

AyahSight sightOf(QuranReaderScreen *reader, int uq) {
    AyahSight sight;
    auto *screen = reader && reader->isVisible() ? reader->findChild<SurafolioScreen *>() : nullptr;
    QWidget *area = screen ? screen->pageArea() : nullptr;
    if (!area || !area->isVisible())
        return sight;
    const auto globalRect = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (QWidget *holder : area->findChildren<QWidget *>()) {
        auto *drawn = dynamic_cast<AyahPlaces *>(holder);
        const auto place = drawn && holder->isVisible() ? drawn->ayahPlace(uq) : std::nullopt;
        if (!place || !place->widget)
            continue;
        ++sight.places;
        QWidget *w = place->widget;
        QRect view = globalRect(area);
        for (QWidget *a = w->parentWidget(); a && a != area; a = a->parentWidget())
            if (auto *scroll = qobject_cast<QAbstractScrollArea *>(a);
                scroll && scroll->viewport()->isAncestorOf(w))
                view &= globalRect(scroll->viewport());
        QRect at(w->mapToGlobal(place->rect.topLeft()), place->rect.size());
        at.setHeight(std::min(at.height(), view.height()));
        sight.inside += w->isVisible() && view.contains(at);
    }
    return sight;
}

class AyahJumpTest : public RoadTest,
                     public ::testing::WithParamInterface<std::tuple<QuranDisplayMode, QSize>> {};

// Wherever the reader jumps to an ayah, the ayah comes into sight in every
// display mode, its highlight is on when it does, and it stays in sight
// until the highlight has run: the first, a middle and the last ayah of a
// page, opened as a search result opens them and as "continue reading" does.
TEST_P(AyahJumpTest, TheAyahIsInSightWhileItsHighlightRuns) {
    const auto [mode, size] = GetParam();
    open(size, mode);
    ASSERT_TRUE(holds(start));
    const int page = pageOf(2, 153);
    const QList<AyahModel> ayahs = ctrl().getAyahsByPage(page);
    ASSERT_GE(ayahs.size(), 3);
    // The page beside its tafsir draws the ayah twice: on the page and in the panel.
    const int places = mode == QuranDisplayMode::quranWithTafsirSide ? 2 : 1;
    const struct {
        const char *how;
        AyahModel ayah;
        std::function<void(RoadTest &, const AyahModel &)> open;
    } jumps[] = {
        {"a search result", ayahs.first(), &openAsSearchResult},
        {"a search result", ayahs.at(ayahs.size() / 2), &openAsSearchResult},
        {"a search result", ayahs.last(), &openAsSearchResult},
        {"continue reading", ayahs.last(),
         [](RoadTest &t, const AyahModel &a) { t.home()->openReader(a.surahNumber, a.ayahNumber); }},
    };
    for (const auto &jump : jumps) {
        const int uq = jump.ayah.ayahUQNumber;
        SCOPED_TRACE(QStringLiteral("%1 to %2:%3")
                         .arg(QString::fromLatin1(jump.how))
                         .arg(jump.ayah.surahNumber)
                         .arg(jump.ayah.ayahNumber)
                         .toStdString());
        // Looked at from the jump on by a timer of its own, and by the
        // highlight's own timer just before it puts the highlight out: a
        // polling wait only looks once the pending events run out, and on a
        // busy core they can outlast the whole highlight.
        bool seenLit = false;
        const auto look = std::make_shared<std::function<void()>>([&] {
            if (!seenLit && ctrl().selectedAyahs.value().contains(uq) && reader() &&
                sightOf(reader(), uq).all(places))
                seenLit = true;
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [look] {
            if (*look)
                (*look)();
        });
        watch.start(10);
        Surafolio::setScheduler([look](int ms, QObject *context, std::function<void()> fn) {
            QTimer::singleShot(ms, context, [look, fn = std::move(fn)] {
                if (*look)
                    (*look)();
                fn();
            });
        });
        const auto restore = qScopeGuard([look] {
            *look = nullptr;
            Surafolio::setScheduler({});
        });
        jump.open(*this, jump.ayah);
        ASSERT_FALSE(HasFatalFailure());
        // In sight while its highlight is on: the highlight did not run out before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return seenLit; }, kSettleMs))
            << "in sight: " << sightOf(reader(), uq).inside << " of " << sightOf(reader(), uq).places
            << (ctrl().selectedAyahs.value().contains(uq) ? ", highlighted" : ", not highlighted");
        // Late layouts and the reader's own re-jumps leave it where it is.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ctrl().selectedAyahs.value().contains(uq); }, kSettleMs));
        EXPECT_TRUE(sightOf(reader(), uq).all(places)) << "once the highlight has run";
        if (nav()->count() > 1) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                            Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return nav()->count() == 1; }, 3000));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryDisplayModeAndTwoWindowSizes, AyahJumpTest,
    ::testing::Combine(::testing::Values(QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable,
                                         QuranDisplayMode::dualPage, QuranDisplayMode::quranWithTafsirSide,
                                         QuranDisplayMode::ayahWithTafsirInline),
                       ::testing::Values(QSize(1200, 800), QSize(1920, 1080))),
    [](const auto &info) {
        const QSize size = std::get<1>(info.param);
        return std::to_string(int(std::get<0>(info.param))) + "_" + std::to_string(size.width()) + "x" +
               std::to_string(size.height());
    });

// ---------------------------------------------------------------- the paper

// Every mushaf view lies on one paper: without a choice the theme's own
// (night under the dark theme), a chosen one under either theme, switched
// in place in the shell's reader and a pushed one alike.
TEST_F(RoadTest, EveryMushafViewLiesOnThePaperOfTheThemeOrTheChoice) {
    PreferenceStore::instance().remove(QStringLiteral("quran_bg"));
    settings->load();
    open({1200, 800}, QuranDisplayMode::defaultMode);
    ASSERT_TRUE(holds(start));
    ReaderTarget target;
    target.surah = 2;
    target.ayah = 255;
    ReaderNavigation::openReader(home(), target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QuranReaderScreen *>(nav()->top()); }, 20000));
    const auto papers = [&] {
        QList<QRgb> out;
        for (auto *screen : window->findChildren<SurafolioScreen *>())
            out << screen->params().backgroundColor.rgba();
        return out;
    };
    const struct {
        const char *what;
        std::function<void()> apply;
        QRgb paper;
    } steps[] = {
        {"light theme", [&] { settings->setThemeMode(ThemeMode::Light); }, 0xFFF5F0E6},
        {"dark theme", [&] { settings->setThemeMode(ThemeMode::Dark); }, 0xFF121212},
        {"cream chosen", [&] { settings->setQuranBg(0); }, 0xFFF5F0E6},
        {"light theme again", [&] { settings->setThemeMode(ThemeMode::Light); }, 0xFFF5F0E6},
    };
    for (const auto &step : steps) {
        step.apply();
        QCoreApplication::processEvents();
        const QList<QRgb> shown = papers();
        ASSERT_EQ(shown.size(), 2) << step.what;
        for (QRgb paper : shown)
            EXPECT_EQ(paper, step.paper) << step.what;
    }
}

// A closed reader lets go of the shared ayah highlight when it is closed: its
// deletion, which comes round later, leaves the highlight of the next jump.
TEST_F(RoadTest, AClosedReaderLeavesTheNextJumpsHighlight) {
    open({1200, 800}, QuranDisplayMode::defaultMode);
    ASSERT_TRUE(holds(start));
    // The readers' own jumps and their highlights are over first.
    const auto unlit = [&] {
        return QTest::qWaitFor([&] { return ctrl().selectedAyahs.value().isEmpty(); }, kSettleMs);
    };
    ASSERT_TRUE(unlit());
    ReaderTarget target;
    target.surah = 2;
    target.ayah = 255;
    ReaderNavigation::openReader(home(), target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QuranReaderScreen *>(nav()->top()); }, 20000));
    ASSERT_TRUE(holds(pageOf(2, 255)));
    ASSERT_TRUE(unlit());
    QPointer<QWidget> closed = nav()->top();
    ASSERT_TRUE(nav()->goBack());
    const int uq = ctrl().resolveAyahUq(10, 18);
    ctrl().toggleAyahSelection(uq, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closed; }, 20000));
    EXPECT_EQ(ctrl().selectedAyahs.value(), QList<int>{uq});
}

} // namespace
