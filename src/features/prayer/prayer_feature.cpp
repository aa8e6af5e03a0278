#include "features/prayer/prayer_feature.h"

#include "features/prayer/mosques_screen.h"
#include "features/prayer/prayer_palette.h"
#include "features/prayer/prayer_screen.h"
#include "features/prayer/tool_screens.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"

namespace PrayerFeature {

void install() {
    FeatureScreens::add({
        {.key = "prayer",
         .icon = Fa::Clock,
         .title = {"مواقيت الصلاة", "Prayer Times"},
         .build = [](bool) -> QWidget * { return new PrayerScreen; },
         .sidebar = {.label = {"الصلاة والتقويم", "Prayer"}},
         .catalogue = {.subtitle = {"حسب موقعك", "Based on your location"},
                       .color = PrayerPalette::kPrayerTimes},
         .tile = {.subtitle = {"حسب موقعك", "Based on your location"}, .color = PrayerPalette::kPrayerTimes}},
        {.key = "qibla",
         .icon = Fa::Compass,
         .title = {"اتجاه القبلة", "Qibla Direction"},
         .build = [](bool) -> QWidget * { return new QiblaScreen; },
         .sidebar = {.label = {"القبلة", "Qibla"}},
         .catalogue = {.subtitle = {"بوصلة", "Compass"}, .color = PrayerPalette::kQiblaCatalogue},
         .tile = {.subtitle = {"بوصلة", "Compass"}, .color = PrayerPalette::kQiblaTile}},
        {.key = "hijri",
         .icon = Fa::Calendar,
         .title = {"التقويم الهجري", "Hijri Calendar"},
         .build = [](bool) -> QWidget * { return new HijriEventsScreen; },
         .sidebar = {.label = {"التقويم الهجري", "Hijri calendar"}},
         .catalogue = {.subtitle = {"المناسبات الإسلامية", "Islamic events"},
                       .color = PrayerPalette::kHijri}},
        {.key = "fasting",
         .icon = Fa::Moon,
         .title = {"متابعة الصيام", "Fasting Tracker"},
         .build = [](bool) -> QWidget * { return new FastingTrackerScreen; },
         .sidebar = {.label = {"الصيام", "Fasting"}},
         .catalogue = {.subtitle = {"سجّل أيام صيامك", "Track your fasting days"},
                       .color = PrayerPalette::kFasting},
         .tracker = {.label = {"الصيام", "Fasting"}, .color = PrayerPalette::kFasting}},
        {.key = "zakat",
         .icon = Fa::Calculator,
         .title = {"حاسبة الزكاة", "Zakat Calculator"},
         .build = [](bool) -> QWidget * { return new ZakatScreen; },
         .sidebar = {.label = {"الزكاة", "Zakat"}},
         .catalogue = {.subtitle = {"احسب زكاة مالك", "Calculate your zakat"},
                       .color = PrayerPalette::kZakat}},
        {.key = "mosques",
         .icon = Fa::University,
         .title = {"مناطق المساجد", "Nearby Mosques"},
         .build = [](bool) -> QWidget * { return new MosquesScreen; },
         .sidebar = {.label = {"المساجد", "Mosques"}},
         .catalogue = {.subtitle = {"الأقرب إليك", "Closest to you"}, .color = PrayerPalette::kMosques}},
    });
}

} // namespace PrayerFeature
