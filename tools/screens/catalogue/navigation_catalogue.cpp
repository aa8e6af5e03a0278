// The search, surah list and index entries of the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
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
using ScreenCatalogue::openKey;

bool always(ScreenEnv &, QWidget *) {
    return true;
}

ScreenRegistrar navigationScreens({
    {"quran_search", "", {}, [](ScreenEnv &env) { return openKey(env, "quran_search"); }, always},
    // A word typed as the user does: matching surahs and many ayahs.
    {"quran_search_results",
     "",
     {},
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
    // Inside an open reader (on the theme's own paper).
    {"quran_index",
     "",
     {},
     [](ScreenEnv &env) -> QWidget * {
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
             showQuranIndexSheet(reader, reader->readingDark());
             return false;
         }
         return env.window->findChild<QuranIndexSheet *>() != nullptr;
     }},
});
} // namespace
