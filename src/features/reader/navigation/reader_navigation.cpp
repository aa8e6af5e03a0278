#include "features/reader/navigation/reader_navigation.h"
#include "features/reader/navigation/navigation_palette.h"
#include "features/reader/quran_reader_screen.h"

#include "features/reader/navigation/quran_index.h"
#include "features/reader/navigation/quran_search_screen.h"
#include "features/reader/navigation/surah_list_screen.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/root_navigator.h"

namespace ReaderNavigation {

std::function<void(QWidget *, const ReaderTarget &)> openReader = [](QWidget *context,
                                                                     const ReaderTarget &target) {
    RootNavigator *nav = RootNavigator::of(context);
    if (!nav)
        return;
    QWidget *reader = QuranReaderScreen::factory(target);
    nav->push(reader);
    reader->setFocus();
};

void install() {
    FeatureScreens::add({
        // The reader at the last read position.
        {.key = "reader",
         .icon = Fa::Book,
         .title = {"المصحف", "Mushaf"},
         .build = [](bool) -> QWidget * { return QuranReaderScreen::factory(ReaderTarget{}); },
         .tile = {.subtitle = {"قراءة · استماع · تسجيل", "Read · Listen · Record"},
                  .color = NavigationPalette::kMushaf},
         .followsLanguage = true},
        {.key = "quran_search",
         .icon = Fa::Search,
         .title = {"البحث في القرآن", "Search the Quran"},
         .build = [](bool) -> QWidget * { return new QuranSearchScreen; },
         .catalogue = {.subtitle = {"ابحث عن أي كلمة", "Search for any word"},
                       .color = NavigationPalette::kSearch}},
        {.key = "surah_list",
         .icon = Fa::ListUl,
         .title = {"فهرس السور", "Surah Index"},
         .build = [](bool) -> QWidget * { return new SurahListScreen; },
         .catalogue = {.subtitle = {"114 سورة", "114 Surahs"}, .color = NavigationPalette::kSurahIndex},
         .tile = {.subtitle = {"114 سورة", "114 Surahs"}, .color = NavigationPalette::kSurahIndex}},
        {.key = "juz_index",
         .icon = Fa::Bookmark,
         .title = {"الأجزاء والأحزاب", "Juz and Hizb"},
         .build = [](bool) -> QWidget * { return new JuzIndexScreen; },
         .catalogue = {.label = {"الأجزاء والأحزاب", "Juz & Hizb"},
                       .subtitle = {"تنقّل سريع", "Quick navigation"},
                       .color = NavigationPalette::kJuzIndex}},
    });
    QuranReaderScreen::indexOpener = [](QWidget *context, bool dark, std::function<void()> reopen) {
        showQuranIndexSheet(context, dark, std::move(reopen)); // runs until the sheet closes
    };
}

} // namespace ReaderNavigation
