// The collective khatma and circle screens' entries in the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/auth/auth_service.h"
#include "features/khatmas/circle_screens.h"
#include "features/khatmas/group_khatma_screens.h"
#include "features/khatmas/khatmas_screens.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/feature_screens.h"

namespace {
using ScreenCatalogue::openKey;

// Dedications and circles written here for the catalogue, not taken from any source.
void addFixtures(ScreenEnv &env) {
    TestBackend &b = *env.backend;
    b.installGroupKhatmaRoutes();
    b.installCircleRoutes();
    int me = 1;
    for (int id = 1; id < 10; ++id)
        if (const BackendUser *u = b.user(id); u && u->email == QLatin1String("user@nuravo.test"))
            me = id;
    const int khalid = b.addUser(QStringLiteral("خالد"), "khalid@nuravo.test", "x");
    const int mariam = b.addUser(QStringLiteral("مريم"), "mariam@nuravo.test", "x");
    const int open = b.addGroupKhatma(QStringLiteral("المرحوم أحمد بن سالم"));
    const int full = b.addGroupKhatma(QStringLiteral("المرحومة فاطمة"));
    b.addGroupKhatma(QStringLiteral("The late Yusuf Hamid"));
    auto &parts = b.groupKhatmas[open - 1].parts;
    for (int i = 0; i < 12; ++i) {
        parts[i].userId = i % 2 ? khalid : mariam;
        parts[i].done = i < 7;
    }
    parts[14].userId = me;
    parts[20].userId = me;
    parts[20].done = true;
    for (auto &p : b.groupKhatmas[full - 1].parts) {
        p.userId = khalid;
        p.done = true;
    }
    b.addCircle(QStringLiteral("حلقة الفجر"), {{khalid, 212}, {me, 148}, {mariam, 96}});
    b.addCircle(QStringLiteral("Family circle"), {{me, 148}, {mariam, 30}});
}

template <class Screen> Screen *find(QWidget *page) {
    auto *s = page->findChild<Screen *>();
    return s ? s : qobject_cast<Screen *>(page);
}

ScreenRegistrar khatmasScreens({
    {"group_khatmas", "user", addFixtures, [](ScreenEnv &env) { return openKey(env, "group_khatma"); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = find<GroupKhatmaScreen>(w);
         return s && !s->loading();
     }},
    {"group_khatma_detail", "user", addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         auto *list = new GroupKhatmaScreen(*env.auth);
         FeatureScreens::push(env.window,
                              new PageFrame(FeatureScreens::title(QStringLiteral("group_khatma")), list));
         list->openDetail(1);
         return env.window;
     },
     [](ScreenEnv &, QWidget *w) {
         const auto all = w->findChildren<GroupKhatmaDetailScreen *>();
         return !all.isEmpty() && !all.last()->loading();
     }},
    {"circles", "user", addFixtures, [](ScreenEnv &env) { return openKey(env, "circles"); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = find<CirclesScreen>(w);
         return s && !s->loading();
     }},
    {"circle_board", "user", addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         auto *list = new CirclesScreen(*env.auth);
         FeatureScreens::push(env.window,
                              new PageFrame(FeatureScreens::title(QStringLiteral("circles")), list));
         const TestBackend::CircleRec &c = env.backend->circles.first();
         list->openBoard({c.id, c.name, c.code, int(c.members.size())});
         return env.window;
     },
     [](ScreenEnv &, QWidget *w) {
         const auto all = w->findChildren<CircleBoardScreen *>();
         return !all.isEmpty() && !all.last()->loading();
     }},
});
} // namespace
