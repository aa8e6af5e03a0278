// The settings area's entries in the screen catalogue.
#include "tools/screens/catalogue/catalogue_home.h"
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/app/startup_runner.h"
#include "features/settings/about_screen.h"
#include "features/settings/design_screen.h"
#include "features/settings/reminders_section.h"
#include "features/settings/settings_actions.h"
#include "features/settings/settings_screen.h"
#include "features/settings/stats_screen.h"
#include "features/shell/home_screen.h"
#include "features/shell/wide_shell.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace {
bool settingsShown(QWidget *w) {
    auto *s = w ? w->findChild<SettingsScreen *>() : nullptr;
    return s && s->isVisible();
}

const ScreenRegistrar registrar({
    {QStringLiteral("about"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * { return AboutScreen::open(env.window); },
     [](ScreenEnv &, QWidget *w) {
         auto *about = w->findChild<AboutScreen *>();
         return about && !about->versionLabel()->text().isEmpty();
     }},
    // The desktop shell's settings destination, through its sidebar entry.
    {QStringLiteral("settings"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         HomeScreen *home = CatalogueHome::open(env, true);
         DesktopShell *shell = home ? home->desktopShell() : nullptr;
         if (!shell)
             return nullptr;
         if (SidebarItem *item = shell->item(shell->indexOf(QStringLiteral("settings"))))
             QTest::mouseClick(item, Qt::LeftButton);
         return home;
     },
     [](ScreenEnv &, QWidget *w) { return settingsShown(w); }},
    // The narrow home's sixth tab.
    {QStringLiteral("settings_embedded"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         HomeScreen *home = CatalogueHome::open(env, false);
         if (home)
             home->tapTab(HomeScreen::SettingsTab);
         return home;
     },
     [](ScreenEnv &, QWidget *w) { return settingsShown(w); }},
    // The reminders block, scrolled into view on the stand-alone page.
    {QStringLiteral("reminder_settings"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         auto *page = new SettingsScreen(false);
         env.window->navigator()->push(page);
         return page;
     },
     [](ScreenEnv &, QWidget *w) {
         auto *page = qobject_cast<SettingsScreen *>(w);
         auto *block = page ? page->findChild<RemindersSection *>() : nullptr;
         if (!block || !block->isVisible())
             return false;
         page->scrollArea()->ensureWidgetVisible(block, 0, 0);
         return true;
     }},
    // The confirmation of "Delete my data", asked from the privacy card.
    {QStringLiteral("delete_data_confirm"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         auto *page = new SettingsScreen(false);
         env.window->navigator()->push(page);
         QTest::qWait(50);
         if (QWidget *row = page->findChild<QWidget *>(QStringLiteral("deleteMyData"))) {
             page->scrollArea()->ensureWidgetVisible(row);
             QTest::mouseClick(row, Qt::LeftButton);
         }
         return page;
     },
     [](ScreenEnv &env, QWidget *) {
         return env.window->findChild<QWidget *>(QStringLiteral("deleteDataConfirm"));
     }},
    // Reached from the settings page's "Design your app" card.
    {QStringLiteral("design"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         auto *page = new SettingsScreen(false);
         env.window->navigator()->push(page);
         QTest::qWait(50);
         if (QWidget *card = page->findChild<QWidget *>(QStringLiteral("designLink")))
             QTest::mouseClick(card, Qt::LeftButton);
         return env.window->findChild<DesignScreen *>();
     },
     {}},
    // The voice model's download under way, over the settings page.
    {QStringLiteral("model_download_dialog"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         auto *page = new SettingsScreen(false);
         env.window->navigator()->push(page);
         QTest::qWait(50);
         auto *dialog = new ModelDownloadDialog(page);
         dialog->setProgress(0.42);
         dialog->show();
         dialog->raise();
         return page;
     },
     {}},
    // The azan test's dialog over the settings page; a build without a
    // built-in azan and no sound file chosen has nothing to play.
    {QStringLiteral("azan_diagnosis"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * {
         auto *page = new SettingsScreen(false);
         env.window->navigator()->push(page);
         QTest::qWait(50);
         StartupRunner::detach(page->diagnoseAzan());
         return page;
     },
     [](ScreenEnv &env, QWidget *) {
         return env.window->findChild<QWidget *>(QStringLiteral("azanDiagnosis")) != nullptr;
     }},
    // From the catalogue's "My Stats", with a few fasting and worship days.
    {QStringLiteral("stats"), QString(),
     [](ScreenEnv &env) {
         env.prefs->setStringList(QStringLiteral("fasting_days"), {"2026-03-02", "2026-03-03"});
         const QDate today = QDate::currentDate();
         for (int i = 0; i < 8; ++i) {
             const QDate d = today.addDays(-i);
             env.prefs->setStringList(QStringLiteral("ibadah_%1_%2_%3")
                                          .arg(d.year())
                                          .arg(d.month(), 2, 10, QLatin1Char('0'))
                                          .arg(d.day(), 2, 10, QLatin1Char('0')),
                                      {"fajr", "dhuhr", "asr", "maghrib", "isha"});
         }
     },
     [](ScreenEnv &env) -> QWidget * { return FeatureScreens::open(env.window, QStringLiteral("stats")); },
     [](ScreenEnv &, QWidget *w) {
         auto *stats = w->findChild<StatsScreen *>();
         return stats && stats->ready();
     }},
});
} // namespace
