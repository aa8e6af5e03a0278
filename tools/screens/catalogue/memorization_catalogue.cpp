// The memorisation area's entries in the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/khatma/khatma_plan.h"
#include "core/memorization/kids_stars.h"
#include "core/memorization/memorization_store.h"
#include "features/memorization/hifz_challenge_screen.h"
#include "features/memorization/kids_learn_screen.h"
#include "features/memorization/memorization_screen.h"
#include "features/memorization/memorization_screens.h"
#include "features/memorization/memorization_test_screen.h"
#include "preference_store.h"
#include "widgets/feature_screens.h"
#include "widgets/modal_overlay.h"

#include <QDateTime>
#include <QTest>

namespace {
using ScreenCatalogue::openKey;

bool always(ScreenEnv &, QWidget *w) {
    return w != nullptr;
}

// A learner with a few surahs memorised and two in progress.
void someStatuses(ScreenEnv &env) {
    env.prefs->setString(QString::fromLatin1(MemorizationStore::kStatusKey),
                         QStringLiteral("{\"1\":2,\"112\":2,\"113\":2,\"114\":2,\"67\":1,\"36\":1}"));
    env.prefs->setString(QString::fromLatin1(MemorizationStore::kOrderKey),
                         QStringLiteral("[36,67,114,113,112,1]"));
    MemorizationStore::instance().reloadFromSync();
}

// A 20-day plan (a length no chip offers) started three days ago.
void runningPlan(ScreenEnv &env) {
    env.prefs->setInt(QStringLiteral("khatma_goal_days"), 20);
    env.prefs->setInt(QStringLiteral("khatma_start_ms"),
                      QDateTime::currentDateTime().addDays(-3).toMSecsSinceEpoch());
    KhatmaPlan::instance().load();
}

ScreenRegistrar memorizationScreens({
    {"memorization", "", someStatuses, [](ScreenEnv &env) { return openKey(env, "memorization"); }, always},
    {"khatma_planner", "", runningPlan, [](ScreenEnv &env) { return openKey(env, "khatma_planner"); },
     always},
    {"hifz_challenge", "", {}, [](ScreenEnv &env) { return openKey(env, "hifz_challenge"); }, always},
    // Al-Ikhlas with its first ayah recited and the other three skipped.
    {"hifz_result",
     "",
     {},
     [](ScreenEnv &env) -> QWidget * {
         auto *screen = qobject_cast<HifzChallengeScreen *>(openKey(env, "hifz_challenge"));
         if (!screen)
             return nullptr;
         screen->_open(112);
         QTest::qWaitFor([screen] { return !screen->ayahIds().isEmpty() || !screen->inMushaf(); }, 15000);
         screen->_onAyah(screen->ayahIds().value(0));
         screen->_onWord(112, 1, 4);
         for (int i = 0; i < 3; ++i)
             screen->_skip();
         return screen;
     },
     [](ScreenEnv &, QWidget *w) {
         auto *s = qobject_cast<HifzChallengeScreen *>(w);
         return s && s->resultDialog() && s->mushafDrawn();
     }},
    // Al-Mulk with its blanks dealt and the first ayah uncovered.
    {"hide_words_test",
     "",
     {},
     [](ScreenEnv &env) -> QWidget * {
         auto *screen = qobject_cast<MemorizationTestScreen *>(openKey(env, "hide_words"));
         if (!screen)
             return nullptr;
         screen->_open(67);
         QTest::qWaitFor([screen] { return !screen->ayahIds().isEmpty() || !screen->inMushaf(); }, 15000);
         screen->_revealRestOfAyah();
         return screen;
     },
     [](ScreenEnv &, QWidget *w) {
         auto *s = qobject_cast<MemorizationTestScreen *>(w);
         return s && s->mushafDrawn();
     }},
    {"kids_learn", "", [](ScreenEnv &env) { KidsStars(env.prefs).setTotal(12); },
     [](ScreenEnv &env) { return openKey(env, "kids"); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = qobject_cast<KidsLearnScreen *>(w);
         return s && !s->ayahs().isEmpty();
     }},
});
} // namespace
