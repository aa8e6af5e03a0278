#include "features/prayer/prayer_feature.h"

#include "features/prayer/mosques_screen.h"
#include "features/prayer/prayer_screen.h"
#include "features/prayer/tool_screens.h"
#include "widgets/feature_screens.h"

namespace PrayerFeature {

void install() {
    const auto add = [](const char *key, std::function<QWidget *()> make) {
        const QString k = QString::fromLatin1(key);
        FeatureScreens::setBuilder(k, [k, make](bool) -> QWidget * { return new PageFrame(FeatureScreens::title(k), make()); });
    };
    add("prayer", [] { return new PrayerScreen; });
    add("qibla", [] { return new QiblaScreen; });
    add("hijri", [] { return new HijriEventsScreen; });
    add("fasting", [] { return new FastingTrackerScreen; });
    add("zakat", [] { return new ZakatScreen; });
    add("mosques", [] { return new MosquesScreen; });
}

} // namespace PrayerFeature
