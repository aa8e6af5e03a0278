#include "core/api/api_client.h"
#include "core/l10n/l10n.h"
#include "core/reminders/reminders.h"
#include "core/settings/app_settings.h"
#include "core/ui/screen_awake.h"
#include "features/shell/home_screen.h"
#include "features/shell/more_screen.h"
#include "features/shell/today_sheet.h"
#include "features/shell/wide_shell.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/root_navigator.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// Nothing listens here: requests of the dashboard's cards fail at once.
constexpr auto kNoBackend = "https://127.0.0.1:1/backend/public";

class HomeTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.sqlite")};
    AppSettings settings{&store};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    AppScope *scope = nullptr;
    RootNavigator *nav = nullptr;
    int readersBuilt = 0;

    void SetUp() override {
        PreferenceStore::setInstance(&store);
        store.setString("api_base_url", kNoBackend);
        ApiClient::instance().setBaseUrl(kNoBackend);
        l10n::setCurrentLocale(QLocale("en"));
        ScreenAwake::apply = [](bool) -> QCoro::Task<> { co_return; };
        scope = new AppScope(&settings, window.get());
        scope->attachTo(window.get());
        nav = new RootNavigator(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(nav);
        DesktopShell::readerBuilder = [this] {
            ++readersBuilt;
            auto *w = new QWidget;
            w->setObjectName("fakeReader");
            return w;
        };
        DesktopShell::setReaderActive = [](QWidget *w, bool active) { w->setProperty("active", active); };
        HomeScreen::readerPageBuilder = [](std::optional<int>, std::optional<int>) { return new QWidget; };
        // No feature is installed here: stand-ins named by their keys, without screens.
        for (const ShellGroup &g : DesktopShell::groups())
            for (const char *key : g.keys)
                if (!FeatureScreens::find(QString::fromLatin1(key)))
                    FeatureScreens::add({{.key = key, .icon = Fa::Star, .title = {key, key}}});
    }
    void TearDown() override {
        window.reset();
        PreferenceStore::setInstance(nullptr);
    }

    HomeScreen *makeHome(int width) {
        auto *home = new HomeScreen(scope);
        nav->push(home);
        resize(width);
        window->show();
        QTest::qWait(20);
        return home;
    }
    void resize(int width) {
        window->resize(width, 760);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

TEST_F(HomeTest, LayoutSwitchKeepsTheSelectedTabAndBuiltTabs) {
    HomeScreen *home = makeHome(800);
    ASSERT_FALSE(home->isWideLayout());
    EXPECT_EQ(home->builtTabs(), QSet<int>{0});
    EXPECT_EQ(home->tabContent(HomeScreen::SettingsTab), nullptr);
    home->tapTab(HomeScreen::SettingsTab);
    home->tapTab(HomeScreen::MoreTab);
    QPointer<QWidget> oldMore = home->tabContent(HomeScreen::MoreTab);
    ASSERT_TRUE(oldMore);

    resize(1100); // the line itself is wide
    ASSERT_TRUE(home->isWideLayout());
    ASSERT_NE(home->desktopShell(), nullptr);
    EXPECT_EQ(home->desktopShell()->selected(), 0);
    EXPECT_EQ(home->desktopShell()->built(), QSet<int>{0});
    EXPECT_EQ(readersBuilt, 1);
    home->desktopShell()->select(22);

    resize(1099);
    ASSERT_FALSE(home->isWideLayout());
    EXPECT_EQ(home->selectedTab(), int(HomeScreen::MoreTab));
    EXPECT_EQ(home->builtTabs(), (QSet<int>{0, 4, 5}));
    EXPECT_FALSE(oldMore); // built anew
    EXPECT_NE(home->tabContent(HomeScreen::MoreTab), nullptr);
    EXPECT_NE(home->tabContent(HomeScreen::SettingsTab), nullptr);
    EXPECT_EQ(home->tabContent(HomeScreen::RecordingsTab), nullptr);
    EXPECT_EQ(home->titleText(), "More");

    resize(1300); // the shell starts over at the reader
    EXPECT_EQ(home->desktopShell()->selected(), 0);
    EXPECT_EQ(home->desktopShell()->built(), QSet<int>{0});
}

TEST_F(HomeTest, TabsAndDestinationsAreBuiltOnceAndKept) {
    HomeScreen *home = makeHome(700);
    home->tapTab(HomeScreen::RecordingsTab);
    QWidget *recordings = home->tabContent(HomeScreen::RecordingsTab);
    ASSERT_NE(recordings, nullptr);
    home->tapTab(HomeScreen::HomeTab);
    home->tapTab(HomeScreen::RecordingsTab);
    EXPECT_EQ(home->tabContent(HomeScreen::RecordingsTab), recordings);
    EXPECT_EQ(recordings->objectName(), "recordingsScreen");
    // A destination that does not exist yet says so in both languages.
    std::unique_ptr<QWidget> missing(FeatureScreens::build(QStringLiteral("no_such_feature"), true));
    EXPECT_NE(missing->findChild<QLabel *>("unavailableText"), nullptr);

    resize(1440);
    DesktopShell *shell = home->desktopShell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->keys().size(), 24);
    EXPECT_EQ(shell->keys().last(), "more");
    shell->select(3);
    QWidget *prayer = shell->slotWidget(3);
    ASSERT_NE(prayer, nullptr);
    shell->select(0);
    shell->select(3);
    EXPECT_EQ(shell->slotWidget(3), prayer);
    EXPECT_EQ(shell->built(), (QSet<int>{0, 3}));
    EXPECT_EQ(shell->slotWidget(5), nullptr);
    EXPECT_EQ(readersBuilt, 1);
    EXPECT_TRUE(shell->item(3)->isSelected());
    EXPECT_FALSE(shell->item(0)->isSelected());
}

// The shell shows what is registered, in its own order, with each
// screen's sidebar face; it names keys only.
TEST_F(HomeTest, ShellShowsTheRegisteredScreensOnly) {
    for (const ShellGroup &g : DesktopShell::groups())
        for (const char *key : g.keys)
            FeatureScreens::remove(QString::fromLatin1(key));
    int built = 0;
    FeatureScreens::add({
        {.key = "zakat",
         .icon = Fa::Calculator,
         .title = {"حاسبة", "Calculator"},
         .build = [&built](bool) -> QWidget * {
             ++built;
             auto *w = new QWidget;
             w->setObjectName("fakeZakat");
             return w;
         },
         .sidebar = {.label = {"الزكاة", "Zakat"}}},
        {.key = "reader", .icon = Fa::Book, .title = {"المصحف", "Mushaf"}},
        {.key = "no_place_in_the_sidebar", .icon = Fa::Star, .title = {"x", "x"}},
    });
    HomeScreen *home = makeHome(1440);
    DesktopShell *shell = home->desktopShell();
    ASSERT_NE(shell, nullptr);
    // The home screen itself hosts the recordings and settings pages (and
    // stats), and the feature catalogue.
    EXPECT_EQ(shell->keys(), (QStringList{"reader", "zakat", "recordings", "stats", "settings", "more"}));
    EXPECT_EQ(readersBuilt, 1);
    QStringList shownGroups;
    for (QLabel *label : shell->groupLabels())
        if (!label->isHidden())
            shownGroups << label->text();
    EXPECT_EQ(shownGroups, (QStringList{"Read", "Worship", "Account", "More"}));
    EXPECT_EQ(shell->item(1)->label(), "Zakat");
    const auto brand = [shell] {
        return shell->findChild<QLabel *>("brandMark")->text() + ' ' +
               shell->findChild<QLabel *>("brandWord")->text();
    };
    EXPECT_EQ(brand(), "ن نورافو"); // the brand word in both interfaces
    shell->select(shell->indexOf("zakat"));
    EXPECT_EQ(built, 1);
    // Framed under the screen's title, without a back button in the shell.
    auto *frame = qobject_cast<PageFrame *>(shell->slotWidget(1));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Calculator");
    EXPECT_NE(frame->findChild<QWidget *>("fakeZakat"), nullptr);

    l10n::setCurrentLocale(QLocale("ar"));
    scope->notifyAppearanceChanged();
    EXPECT_EQ(shell->item(1)->label(), "الزكاة");
    EXPECT_EQ(brand(), "ن نورافو");
    FeatureScreens::remove("zakat");
    FeatureScreens::remove("no_place_in_the_sidebar");
}

// The sidebar is worked from the keyboard too: its list is one Tab stop (the
// selected destination), Up and Down walk it, Home and End go to its ends,
// and Return or Space opens the destination the keys are on (before, every
// item was a Tab stop: some 28 Shift+Tab presses from Settings to Prayer).
TEST_F(HomeTest, SidebarIsOneTabStopWalkedWithTheArrowsAndChosenWithReturn) {
    HomeScreen *home = makeHome(1440);
    DesktopShell *shell = home->desktopShell();
    ASSERT_NE(shell, nullptr);
    const int settings = shell->indexOf("settings");
    const int recordings = shell->indexOf("recordings");
    const int last = int(shell->keys().size()) - 1;
    ASSERT_GT(settings, 0);
    ASSERT_GT(recordings, 0);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto onItem = [&]() -> int {
        for (int i = 0; i <= last; ++i)
            if (shell->item(i)->hasFocus())
                return i;
        return -1;
    };
    QWidget *first = shell->item(0);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasFocus());
    // Tab leaves the list at once: no other destination is a Tab stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(onItem(), -1);
    // Down walks the list to the item; nothing opens on the way.
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < recordings; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(onItem(), recordings);
    EXPECT_EQ(shell->selected(), 0);
    QTest::keyClick(shell->item(recordings), Qt::Key_Return);
    EXPECT_EQ(shell->selected(), recordings);
    // Up goes back, End and Home go to the ends, and the walk stops there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(onItem(), recordings - 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(onItem(), last);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(onItem(), 0);
    // From the item the keys went to, Tab out and Shift+Tab back in come to it.
    for (int i = 0; i < settings; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(onItem(), settings);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(onItem(), -1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(onItem(), settings);
    QTest::keyClick(shell->item(settings), Qt::Key_Space);
    EXPECT_EQ(shell->selected(), settings);
}

// A sidebar item's label sits beside its icon on the start side: the right
// in Arabic, the left in English.
TEST_F(HomeTest, SidebarLabelSitsBesideItsIconInEitherDirection) {
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        // As the interface language sets it for the whole application.
        QApplication::setLayoutDirection(dir);
        SidebarItem item(Fa::Star);
        item.setLayoutDirection(dir);
        item.setLabel(dir == Qt::LeftToRight ? "Mushaf" : "المصحف");
        item.resize(264, 42);
        const QImage img = item.grab().toImage();
        // The label's ink: columns outside the icon's end of the item.
        const QRgb paper = img.pixel(img.width() / 2, 0);
        int first = img.width(), last = -1;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (img.pixel(x, y) != paper && (dir == Qt::LeftToRight ? x > 40 : x < img.width() - 40)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_GE(last, 0) << "no label drawn";
        if (dir == Qt::LeftToRight)
            EXPECT_LT(last, img.width() / 2) << "the label is far from its icon";
        else
            EXPECT_GT(first, img.width() / 2) << "the label is far from its icon";
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// An item the keyboard reaches from outside the list (Shift+Tab from the
// page lands on the last one) scrolls into sight.
TEST_F(HomeTest, SidebarItemReachedFromOutsideItsListComesIntoSight) {
    HomeScreen *home = makeHome(1440);
    DesktopShell *shell = home->desktopShell();
    ASSERT_NE(shell, nullptr);
    window->resize(1440, 420);
    auto *scroll = shell->findChild<QScrollArea *>("shellSidebarScroll");
    ASSERT_NE(scroll, nullptr);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget *last = shell->item(int(shell->keys().size()) - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    last->setFocus(Qt::BacktabFocusReason);
    const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "the item lies at y " << shown.y();
}

// The default window's shell leads to every feature: its last entry is the
// feature catalogue, titled as the catalogue page is; at its foot the Quit
// entry ends the application from the keyboard too.
TEST_F(HomeTest, TheSidebarEndsWithTheCatalogueAndQuit) {
    ShellScreens::install();
    int quits = 0;
    scope->setQuitHandler([&] { ++quits; });
    HomeScreen *home = makeHome(1440);
    DesktopShell *shell = home->desktopShell();
    ASSERT_NE(shell, nullptr);
    const int more = shell->indexOf("more");
    ASSERT_EQ(more, shell->keys().size() - 1);
    EXPECT_EQ(shell->item(more)->label(), "All features");
    shell->select(more);
    auto *frame = qobject_cast<PageFrame *>(shell->slotWidget(more));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "All features");
    EXPECT_NE(frame->findChild<MoreScreen *>(), nullptr);

    ASSERT_NE(shell->quitItem(), nullptr);
    EXPECT_EQ(shell->quitItem()->label(), "Quit");
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    shell->item(more)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && !shell->quitItem()->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(shell->quitItem()->hasFocus());
    QTest::keyClick(shell->quitItem(), Qt::Key_Return);
    EXPECT_EQ(quits, 1);
    FeatureScreens::remove("more"); // the stand-in again for the next test
}

// The narrow tab bar, like the sidebar, names keys only: each registered
// screen shows its tab face (or its own icon and title), an unregistered one
// no button, and a tab's title bar is its face's title.
TEST_F(HomeTest, TabBarShowsTheRegisteredScreensWithTheirTabFaces) {
    FeatureScreens::remove("reader");
    FeatureScreens::add(
        {{.key = "janazah",
          .icon = Fa::Moon,
          .title = {"إعلانات", "Notices"},
          .build = [](bool) -> QWidget * { return new QLabel("notices"); },
          .tab = {.label = {"الجنازة", "Funeral"}, .title = {"إعلانات الجنازة", "Funeral Announcements"}}}});
    HomeScreen *home = makeHome(420);
    const auto shown = [home] {
        QStringList labels;
        for (int tab = 0; tab < HomeScreen::tabKeys().size(); ++tab)
            if (!home->pillNav()->button(tab)->isHidden())
                labels << home->pillNav()->button(tab)->label();
        return labels;
    };
    EXPECT_EQ(shown(), (QStringList{"Home", "My Recordings", "Funeral", "More", "Settings"}));
    home->tapTab(HomeScreen::FuneralTab);
    EXPECT_EQ(home->titleText(), "Funeral Announcements");
    EXPECT_NE(home->tabContent(HomeScreen::FuneralTab), nullptr);
    home->tapTab(HomeScreen::RecordingsTab);
    EXPECT_EQ(home->titleText(), "My Recordings");

    l10n::setCurrentLocale(QLocale("ar"));
    scope->notifyAppearanceChanged();
    EXPECT_EQ(shown(), (QStringList{"الرئيسية", "تسجيلاتي", "الجنازة", "المزيد", "الإعدادات"}));
    EXPECT_EQ(home->titleText(), "تسجيلاتي");
    FeatureScreens::remove("janazah");
}

TEST_F(HomeTest, ReaderIsActiveOnlyWhileSelected) {
    HomeScreen *home = makeHome(1440);
    DesktopShell *shell = home->desktopShell();
    ASSERT_NE(shell, nullptr);
    QWidget *reader = shell->reader();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->property("active").toBool());
    shell->select(22);
    EXPECT_FALSE(reader->property("active").toBool());
    shell->select(22);
    EXPECT_FALSE(reader->property("active").toBool());
    shell->select(0);
    EXPECT_TRUE(reader->property("active").toBool());
    EXPECT_EQ(shell->reader(), reader);
}

TEST_F(HomeTest, BackOnEveryTabButHomeReturnsHome) {
    HomeScreen *home = makeHome(600);
    enum Kind { Escape, AltLeft, MouseBack };
    for (int tab :
         {HomeScreen::RecordingsTab, HomeScreen::FuneralTab, HomeScreen::MoreTab, HomeScreen::SettingsTab}) {
        for (Kind kind : {Escape, AltLeft, MouseBack}) {
            home->tapTab(tab);
            QWidget *inside = home->tabContent(tab);
            ASSERT_NE(inside, nullptr);
            if (!inside->findChildren<QWidget *>().isEmpty())
                inside = inside->findChildren<QWidget *>().last();
            if (kind == Escape)
                QTest::keyClick(inside, Qt::Key_Escape);
            else if (kind == AltLeft)
                QTest::keyClick(inside, Qt::Key_Left, Qt::AltModifier);
            else
                QTest::mousePress(inside, Qt::BackButton);
            EXPECT_EQ(home->selectedTab(), int(HomeScreen::HomeTab)) << "tab " << tab << " kind " << kind;
        }
    }
    // On Home the request is passed on.
    EXPECT_FALSE(home->back());
    EXPECT_EQ(nav->top(), home);
}

TEST_F(HomeTest, MushafTabOpensTheReaderAsAPageAndIsNeverSelected) {
    HomeScreen *home = makeHome(600);
    home->tapTab(HomeScreen::MoreTab);
    home->tapTab(HomeScreen::MushafTab);
    EXPECT_EQ(nav->count(), 2);
    EXPECT_EQ(nav->top()->objectName(), "readerPage");
    EXPECT_EQ(home->selectedTab(), int(HomeScreen::MoreTab));
    EXPECT_FALSE(home->builtTabs().contains(HomeScreen::MushafTab));
    EXPECT_TRUE(home->pillNav()->button(HomeScreen::MoreTab)->isSelected());
    EXPECT_FALSE(home->pillNav()->button(HomeScreen::MushafTab)->isSelected());
}

// A target waiting from a short-ayah notification is kept until a home
// screen exists, then opens the reader once.
TEST_F(HomeTest, ShortAyahTargetIsHandedOverOnceAfterTheFirstFrame) {
    ShortAyahReminders reminders(&store);
    ShortAyahReminders::setInstance(&reminders);
    reminders.setNavigator(&HomeScreen::openAyahFromReminder);
    reminders.stash("short_ayah:2:255");
    reminders.navigateToPending();
    ASSERT_TRUE(reminders.pending().has_value()); // no home yet: kept

    HomeScreen *home = makeHome(600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return nav->count() == 2; }, 5000));
    EXPECT_EQ(nav->top()->objectName(), "readerPage");
    EXPECT_FALSE(reminders.pending().has_value());

    auto *second = new HomeScreen(scope);
    nav->push(second);
    QTest::qWait(50);
    EXPECT_EQ(nav->count(), 3); // no second reader
    Q_UNUSED(home);
    ShortAyahReminders::setInstance(nullptr);
}
TEST_F(HomeTest, TodaySheetShowsAnExplanationOrElseASource) {
    window->resize(600, 800);
    window->show();
    struct Case {
        std::optional<QString> explanation, reference, source;
        bool explanationShown, sourceShown, pill;
    };
    const Case cases[] = {
        {QString("why"), QString("ref"), std::nullopt, true, false, true},
        {std::nullopt, QString("narrator"), QString("source"), false, true, true},
        {QString("   "), QString("narrator"), QString("source"), false, true, true}, // blank counts as absent
        {QString("note"), std::nullopt, QString("source"), true, false, false},      // never both
        {std::nullopt, std::nullopt, std::nullopt, false, false, false},
    };
    for (const Case &c : cases) {
        TodaySheet *sheet =
            showTodaySheet(window.get(), "text", c.explanation, c.reference, "Title", c.source);
        EXPECT_EQ(sheet->showsExplanation(), c.explanationShown);
        EXPECT_EQ(sheet->showsSource(), c.sourceShown);
        EXPECT_EQ(sheet->showsReference(), c.pill);
        EXPECT_EQ(sheet->findChild<QLabel *>("todayExplanation") != nullptr, c.explanationShown);
        EXPECT_EQ(sheet->findChild<QLabel *>("todaySource") != nullptr, c.sourceShown);
        // It opens at 55 % and drags between 30 % and 92 %.
        EXPECT_NEAR(sheet->panel()->height(), 800 * 0.55, 1.5);
        sheet->setHeightFraction(1.0);
        EXPECT_NEAR(sheet->panel()->height(), 800 * 0.92, 1.5);
        sheet->setHeightFraction(0.1);
        EXPECT_NEAR(sheet->panel()->height(), 800 * 0.30, 1.5);
        QPointer<TodaySheet> guard(sheet);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(guard);
    }
}
} // namespace
