// The home screen's entries in the screen catalogue.
#include "tools/screens/catalogue/catalogue_home.h"
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/khatma/khatma_plan.h"
#include "core/l10n/l10n.h"
#include "core/reading/reading_progress.h"
#include "features/desktop/desktop_shell.h"
#include "features/reader/quran_reader_screen.h"
#include "features/shell/home_dashboard.h"
#include "features/shell/home_screen.h"
#include "features/shell/more_screen.h"
#include "features/shell/today_sheet.h"
#include "features/shell/wide_shell.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

HomeScreen *CatalogueHome::open(ScreenEnv &env, std::optional<bool> wide) {
    if (wide) {
        QSize size = env.size;
        size.setWidth(*wide ? qMax(size.width(), 1280) : qMin(size.width(), 1000));
        env.window->resize(size);
    }
    auto *home = qobject_cast<HomeScreen *>(env.window->scope()->buildHome());
    if (!home)
        return nullptr;
    env.window->navigator()->replace(home);
    QTest::qWait(50);
    return home;
}

namespace {
bool homeReady(HomeScreen *home) {
    if (!home)
        return false;
    if (home->isWideLayout()) {
        auto *reader = home->desktopShell()
                           ? qobject_cast<QuranReaderScreen *>(home->desktopShell()->reader())
                           : nullptr;
        return reader && reader->isSettled();
    }
    auto *dash = qobject_cast<HomeDashboard *>(home->tabContent(HomeScreen::HomeTab));
    return dash && dash->isSettled();
}

QWidget *topScreen(ScreenEnv &env) {
    return env.window->navigator()->top();
}

// The catalogue page: through the greeting's "All features" in the narrow
// layout; the wide layout has no way to it, so it is pushed there.
QWidget *openFeaturesMenu(ScreenEnv &env) {
    HomeScreen *home = CatalogueHome::open(env);
    if (!home)
        return nullptr;
    if (!home->isWideLayout()) {
        auto *button = home->findChild<QPushButton *>(QStringLiteral("greet_features_menu"));
        if (!button)
            return nullptr;
        button->click();
    } else {
        env.window->navigator()->push(new FeaturesMenuScreen);
    }
    // The greeting's button pushes the page inside the host that builds it
    // again on a language change.
    QWidget *top = topScreen(env);
    auto *menu = qobject_cast<FeaturesMenuScreen *>(top);
    return menu || !top ? menu : top->findChild<FeaturesMenuScreen *>();
}

// A reader with some progress and a running khatma plan, so that every card shows.
void seedProgress(ScreenEnv &) {
    for (int page = 1; page <= 12; ++page)
        ReadingProgress::instance().recordPage(page);
    KhatmaPlan::instance().setDays(30);
    KhatmaPlan::instance().restart();
}

QPointer<HomeDashboard> g_sheetSource;
QPointer<TodaySheet> g_sheet;

const ScreenRegistrar registrar({
    {QStringLiteral("home_wide"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * { return CatalogueHome::open(env, true); },
     [](ScreenEnv &, QWidget *w) { return homeReady(qobject_cast<HomeScreen *>(w)); }},
    {QStringLiteral("home_narrow"), QString(), seedProgress,
     [](ScreenEnv &env) -> QWidget * { return CatalogueHome::open(env, false); },
     [](ScreenEnv &, QWidget *w) { return homeReady(qobject_cast<HomeScreen *>(w)); }},
    {QStringLiteral("today_sheet"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         HomeScreen *home = CatalogueHome::open(env);
         if (!home)
             return nullptr;
         // The wide layout has no dashboard: the verse comes from one kept out of sight.
         g_sheetSource = home->isWideLayout()
                             ? new HomeDashboard(home)
                             : qobject_cast<HomeDashboard *>(home->tabContent(HomeScreen::HomeTab));
         if (home->isWideLayout())
             g_sheetSource->hide();
         return home;
     },
     [](ScreenEnv &env, QWidget *w) {
         if (g_sheet)
             return true;
         if (!homeReady(qobject_cast<HomeScreen *>(w)) || !g_sheetSource ||
             g_sheetSource->verseText().isEmpty())
             return false;
         // Reached as the user does: a tap on the verse card where there is one.
         if (QWidget *card = g_sheetSource->verseCard();
             card && card->isVisible() && !card->visibleRegion().isEmpty())
             QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
         if (!(g_sheet = env.window->findChild<TodaySheet *>()))
             g_sheet = g_sheetSource->openVerseOfDay(env.window);
         return false;
     }},
    {QStringLiteral("more"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         HomeScreen *home = CatalogueHome::open(env);
         if (!home)
             return nullptr;
         if (DesktopShell *shell = home->isWideLayout() ? home->desktopShell() : nullptr) {
             // The wide layout's way in: the sidebar's "All features".
             const int index = shell->indexOf(QStringLiteral("more"));
             shell->select(index);
             return shell->slotWidget(index);
         }
         home->pillNav()->button(HomeScreen::MoreTab)->setFocus();
         QTest::mouseClick(home->pillNav()->button(HomeScreen::MoreTab), Qt::LeftButton);
         return home->tabContent(HomeScreen::MoreTab);
     },
     {}},
    {QStringLiteral("features_menu"), QString(), {}, openFeaturesMenu, {}},
    // Closing the window on a desktop without a tray, the first time.
    {QStringLiteral("no_tray_close_notice"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         HomeScreen *home = CatalogueHome::open(env);
         if (!home)
             return nullptr;
         auto *tray = new DesktopTray(env.window);
         tray->trayAvailable = [] { return false; };
         tray->setStore(env.prefs);
         tray->setup(env.window);
         env.window->close();
         return env.window->findChild<QWidget *>(QStringLiteral("noTrayCloseNotice"));
     },
     {}},
    {QStringLiteral("features_menu_admin"),
     QStringLiteral("admin"),
     {},
     openFeaturesMenu,
     [](ScreenEnv &, QWidget *w) {
         auto *menu = qobject_cast<FeaturesMenuScreen *>(w);
         if (!menu || !menu->catalogue()->shownSections().contains(
                          l10n::tr(QStringLiteral("الإدارة"), QStringLiteral("Admin"))))
             return false;
         // The picture shows the role's section, at the end of the list.
         QWidget *tile = menu->catalogue()->tile(
             l10n::tr(QStringLiteral("لوحة الإدارة"), QStringLiteral("Administration")));
         if (auto *scroll = menu->catalogue()->findChild<QScrollArea *>(QStringLiteral("moreScroll"));
             scroll && tile)
             scroll->ensureWidgetVisible(tile, 0, 120);
         return true;
     }},
});
} // namespace
