// The names trainer's entries in the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "features/asma/asma_screens.h"
#include "preference_store.h"
#include "widgets/feature_screens.h"

namespace {
bool always(ScreenEnv &, QWidget *) {
    return true;
}

ScreenRegistrar asmaScreens({
    {"asma",
     "",
     {},
     [](ScreenEnv &env) { return FeatureScreens::open(env.window, QStringLiteral("asma")); },
     always},
    {"asma_memorize", "",
     [](ScreenEnv &env) {
         env.prefs->setStringList(AsmaTrainer::kLearnedKey,
                                  {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
     },
     [](ScreenEnv &env) { return FeatureScreens::open(env.window, QStringLiteral("asma_memorize")); },
     always},
});
} // namespace
