// The search, surah list and index entries of the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/settings/app_settings.h"
#include "core/ui/reading_bg.h"
#include "features/reader/navigation/quran_index.h"
#include "features/reader/navigation/quran_search_screen.h"
#include "features/reader/navigation/reader_navigation.h"
#include "features/reader/quran_reader_screen.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {
QWidget *openKey(ScreenEnv &env, const char *key) {
    ReaderNavigation::install();
    return FeatureScreens::open(env.window, QString::fromLatin1(key));
}

bool always(ScreenEnv &, QWidget *) {
    return true;
}

ScreenRegistrar navigationScreens({
    {"quran_search", "", {}, [](ScreenEnv &env) { return openKey(env, "quran_search"); }, always},
    // A word typed as the user does: matching surahs and many ayahs.
    {"quran_search_results", "", {},
     [](ScreenEnv &env) -> QWidget * {
         QWidget *page = openKey(env, "quran_search");
         if (auto *screen = page ? page->findChild<QuranSearchScreen *>() : nullptr)
             for (QChar c : QStringLiteral("الفتح"))
                 screen->field()->insert(QString(c));
         return page;
     },
     [](ScreenEnv &, QWidget *page) {
         auto *screen = page->findChild<QuranSearchScreen *>();
         return screen && screen->searched();
     }},
    {"surah_list", "", {}, [](ScreenEnv &env) { return openKey(env, "surah_list"); }, always},
    {"juz_index", "", {}, [](ScreenEnv &env) { return openKey(env, "juz_index"); }, always},
    // Inside an open reader; the dark picture uses the night reading background.
    {"quran_index", "", {},
     [](ScreenEnv &env) -> QWidget * {
         AppSettings *settings = env.window->scope() ? env.window->scope()->settings() : nullptr;
         if (settings && env.dark)
             for (int i = 0; i < ReadingBg::count; ++i)
                 if (ReadingBg::byIndex(i).isDark)
                     settings->setQuranBg(i);
         ReaderTarget target;
         target.surah = 18;
         target.ayah = 1;
         auto *reader = new QuranReaderScreen(target);
         env.window->navigator()->push(reader);
         return reader;
     },
     [opened = std::make_shared<bool>(false)](ScreenEnv &env, QWidget *w) {
         auto *reader = qobject_cast<QuranReaderScreen *>(w);
         if (!reader || !reader->isSettled())
             return false;
         if (!*opened) {
             *opened = true;
             AppSettings *settings = env.window->scope() ? env.window->scope()->settings() : nullptr;
             showQuranIndexSheet(reader, settings && ReadingBg::byIndex(settings->quranBg()).isDark);
             return false;
         }
         return env.window->findChild<QuranIndexSheet *>() != nullptr;
     }},
});
} // namespace
