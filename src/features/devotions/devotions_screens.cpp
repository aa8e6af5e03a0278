#include "features/devotions/devotions_screens.h"

#include "features/devotions/devotions_palette.h"

#include "features/devotions/adhkar_screen.h"
#include "features/devotions/hadith_screen.h"
#include "features/devotions/ibadah_journal_screen.h"
#include "features/devotions/knowledge_screen.h"
#include "features/devotions/library_screen.h"
#include "features/devotions/tasbeeh_screen.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"

namespace DevotionsScreens {

void install() {
    FeatureScreens::add({
        {.key = "adhkar",
         .icon = Fa::Leaf,
         .title = {"الأذكار", "Adhkar"},
         .build = [](bool) -> QWidget * { return new AdhkarScreen; },
         .sidebar = {.icon = Fa::Sun},
         .catalogue = {.subtitle = {"أذكار الصباح والمساء وغيرها", "Morning, evening & more"},
                       .color = DevotionsPalette::kGreen}},
        {.key = "tasbeeh",
         .icon = Fa::DotCircle,
         .title = {"المسبحة", "Tasbeeh"},
         .build = [](bool) -> QWidget * { return new TasbeehScreen; },
         .sidebar = {.label = {"التسبيح", "Tasbeeh"}},
         .catalogue = {.subtitle = {"عدّاد الأذكار", "Dhikr counter"}, .color = DevotionsPalette::kGreen}},
        {.key = "ibadah_journal",
         .icon = Fa::CheckSquare,
         .title = {"سِجلّ العبادة", "Worship Journal"},
         .build = [](bool) -> QWidget * { return new IbadahJournalScreen; },
         .sidebar = {.label = {"سجل العبادات", "Worship journal"}},
         .catalogue = {.subtitle = {"صلواتك وأورادك اليومية", "Daily prayers & adhkar"},
                       .color = DevotionsPalette::kViolet},
         .tracker = {.icon = Fa::Hand, .label = {"عباداتي", "Worship"}, .color = DevotionsPalette::kGreen}},
        {.key = "hadith",
         .icon = Fa::Book,
         .title = {"الأحاديث الشريفة", "Noble Hadith"},
         .build = [](bool) -> QWidget * { return new HadithScreen; },
         .sidebar = {.icon = Fa::QuoteRight, .label = {"الحديث", "Hadith"}},
         .catalogue = {.label = {"الأحاديث الشريفة", "Hadith"},
                       .subtitle = {"مجموعات وبحث", "Collections & search"},
                       .color = DevotionsPalette::kDeepGreen}},
        {.key = "knowledge",
         .icon = Fa::Book,
         .title = {"المعرفة", "Knowledge"},
         .build = [](bool) -> QWidget * { return new KnowledgeScreen; },
         .catalogue = {.subtitle = {"الرسول ﷺ وأصحابه وغزواته", "The Prophet ﷺ, companions & battles"},
                       .color = DevotionsPalette::kDeepGreen}},
        {.key = "library",
         .icon = Fa::Film,
         .title = {"المكتبة", "Library"},
         .build = [](bool) -> QWidget * { return new LibraryScreen; },
         .catalogue = {.subtitle = {"صوتيات ومرئيات", "Audio & video"}, .color = DevotionsPalette::kIndigo}},
    });
}

} // namespace DevotionsScreens
