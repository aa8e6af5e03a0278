#include "features/memorization/memorization_screens.h"

#include "features/memorization/hifz_challenge_screen.h"
#include "features/memorization/khatma_planner_screen.h"
#include "features/memorization/kids_learn_screen.h"
#include "features/memorization/memorization_screen.h"
#include "features/memorization/memorization_test_screen.h"
#include "widgets/feature_screens.h"

namespace {
QWidget *framed(const QString &key, QWidget *content) {
    return new PageFrame(FeatureScreens::title(key), content);
}
} // namespace

namespace MemorizationScreens {

void install() {
    FeatureScreens::setBuilder(QStringLiteral("memorization"), [](bool) -> QWidget * {
        return framed(QStringLiteral("memorization"), new MemorizationScreen);
    });
    FeatureScreens::setBuilder(QStringLiteral("khatma_planner"), [](bool) -> QWidget * {
        return framed(QStringLiteral("khatma_planner"), new KhatmaPlannerScreen);
    });
    // The practice screens bring their own bars (the mushaf view has its own).
    FeatureScreens::setBuilder(QStringLiteral("hifz_challenge"),
                               [](bool) -> QWidget * { return new HifzChallengeScreen; });
    FeatureScreens::setBuilder(QStringLiteral("hide_words"),
                               [](bool) -> QWidget * { return new MemorizationTestScreen; });
    FeatureScreens::setBuilder(QStringLiteral("kids"), [](bool) -> QWidget * { return new KidsLearnScreen; });
}

} // namespace MemorizationScreens
