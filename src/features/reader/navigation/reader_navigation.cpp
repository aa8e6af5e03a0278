#include "features/reader/navigation/reader_navigation.h"
#include "features/reader/quran_reader_screen.h"

#include "features/reader/navigation/quran_index.h"
#include "features/reader/navigation/quran_search_screen.h"
#include "features/reader/navigation/surah_list_screen.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"

namespace ReaderNavigation {

std::function<void(QWidget *, const ReaderTarget &)> openReader = [](QWidget *context, const ReaderTarget &target) {
    RootNavigator *nav = RootNavigator::of(context);
    if (!nav)
        return;
    QWidget *reader = QuranReaderScreen::factory(target);
    nav->push(reader);
    reader->setFocus();
};

void install() {
    const auto framed = [](const char *key, std::function<QWidget *()> make) {
        const QString id = QString::fromLatin1(key);
        FeatureScreens::setBuilder(id, [id, make](bool) -> QWidget * {
            return new PageFrame(FeatureScreens::title(id), make());
        });
    };
    framed("quran_search", [] { return new QuranSearchScreen; });
    framed("surah_list", [] { return new SurahListScreen; });
    framed("juz_index", [] { return new JuzIndexScreen; });
    QuranReaderScreen::indexOpener = [](QWidget *context, bool dark) {
        showQuranIndexSheet(context, dark); // runs until the sheet closes
    };
}

} // namespace ReaderNavigation
