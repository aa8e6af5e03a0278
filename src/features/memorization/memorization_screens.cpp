#include "features/memorization/memorization_screens.h"

#include "features/memorization/memo_palette.h"

#include "features/memorization/hifz_challenge_screen.h"
#include "features/memorization/khatma_planner_screen.h"
#include "features/memorization/kids_learn_screen.h"
#include "features/memorization/memorization_screen.h"
#include "features/memorization/memorization_test_screen.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"

namespace MemorizationScreens {

void install() {
    // The practice screens bring their own bars (the mushaf view has its own).
    FeatureScreens::add({
        {.key = "memorization",
         .icon = Fa::Lightbulb,
         .title = {"الحفظ", "Memorization"},
         .build = [](bool) -> QWidget * { return new MemorizationScreen; },
         .sidebar = {.icon = Fa::GraduationCap, .label = {"الحفظ والمراجعة", "Memorize"}},
         .catalogue = {.label = {"متابعة الحفظ", "Memorization"},
                       .subtitle = {"تتبّع حفظك", "Track your memorization"},
                       .color = MemoPalette::kViolet},
         .tracker = {.icon = Fa::Book, .label = {"الحفظ", "Hifz"}, .color = MemoPalette::kViolet}},
        {.key = "khatma_planner",
         .icon = Fa::CalendarCheck,
         .title = {"مُخطّط الختمة", "Khatma Planner"},
         .build = [](bool) -> QWidget * { return new KhatmaPlannerScreen; },
         .sidebar = {.label = {"الختمة", "Khatma"}},
         .catalogue = {.subtitle = {"وِردك اليومي لإتمام القرآن", "Daily plan to finish"},
                       .color = MemoPalette::kGold},
         .tracker = {.icon = Fa::Bookmark, .label = {"الختمة", "Khatma"}, .color = MemoPalette::kGold}},
        {.key = "hifz_challenge",
         .icon = Fa::Microphone,
         .title = {"تحدّي الحفظ", "Hifz Challenge"},
         .build = [](bool) -> QWidget * { return new HifzChallengeScreen; },
         .ownBar = true,
         .catalogue = {.subtitle = {"اتلُ من حفظك على المصحف", "Recite from memory"},
                       .color = MemoPalette::kDeepGreen}},
        {.key = "hide_words",
         .icon = Fa::EyeSlash,
         .title = {"اختبار إخفاء الكلمات", "Hide-words test"},
         .build = [](bool) -> QWidget * { return new MemorizationTestScreen; },
         .ownBar = true,
         .catalogue = {.subtitle = {"أخفِ كلمات السورة واكشفها آية بآية",
                                    "Hide a surah and reveal ayah by ayah"},
                       .color = MemoPalette::kViolet}},
        {.key = "kids",
         .icon = Fa::Child,
         .title = {"تعلّم القرآن", "Learn Quran"},
         .build = [](bool) -> QWidget * { return new KidsLearnScreen; },
         .ownBar = true,
         .sidebar = {.label = {"تعلّم للأطفال", "Kids"}},
         .catalogue = {.label = {"تعلّم القرآن للأطفال", "Learn Quran (Kids)"},
                       .subtitle = {"اسمع وردّد واجمع النجوم", "Listen, repeat, earn stars"},
                       .color = MemoPalette::kPink}},
    });
}

} // namespace MemorizationScreens
