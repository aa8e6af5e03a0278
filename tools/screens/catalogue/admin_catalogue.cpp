// The administration screens' entries in the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "features/admin/admin_content_screen.h"
#include "features/admin/admin_dashboard_screen.h"
#include "features/admin/admin_screens.h"
#include "features/admin/crashes_admin_screen.h"
#include "features/admin/mini_admin_screen.h"
#include "features/admin/mini_admins_admin_screen.h"
#include "features/admin/reports_admin_screen.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/feature_screens.h"
#include "widgets/modal_overlay.h"

#include <QPushButton>

namespace {
using ScreenCatalogue::openKey;

int userWithEmail(TestBackend &b, const char *email) {
    for (int id = 1; id < 20; ++id)
        if (const BackendUser *u = b.user(id); u && u->email == QLatin1String(email))
            return id;
    return 0;
}

// Accounts, crash groups, reports, library rows and notices written here for
// the catalogue, not taken from any source.
void addFixtures(ScreenEnv &env) {
    TestBackend &b = *env.backend;
    b.installAdminRoutes();
    b.installMiniRoutes();
    b.installContentRoutes();
    b.installDuaRoutes();
    b.installSupportRoutes();
    const int mini = userWithEmail(b, "mini@nuravo.test");
    if (BackendUser *m = b.user(mini)) {
        m->name = QStringLiteral("هاني عبد الله");
        m->phone = QStringLiteral("+20 100 555 0101");
        m->country = QStringLiteral("مصر");
        m->city = QStringLiteral("القاهرة");
        m->lastLoginAt = QStringLiteral("2026-12-14 21:40");
    }
    const int other = b.addUser(QStringLiteral("Fahd Al-Harbi"), {}, QStringLiteral("x"),
                                QStringLiteral("mini_admin"), QStringLiteral("+966 55 555 0102"));
    b.user(other)->country = QStringLiteral("السعودية");
    b.user(other)->status = QStringLiteral("blocked");
    b.user(other)->trusted = true;
    struct Emam {
        const char *name, *phone, *city, *masjid;
        bool trusted, blocked;
    };
    for (const Emam &e :
         {Emam{"الشيخ يوسف منصور", "+20 100 555 0201", "الجيزة", "مسجد النور", true, false},
          Emam{"Imam Bilal Hassan", "+20 100 555 0202", "Cairo", "Al-Rahma Mosque", false, false},
          Emam{"عمر سعيد", "+20 100 555 0203", "", "", false, true}}) {
        const int id = b.addUser(QString::fromUtf8(e.name), {}, QStringLiteral("x"), QStringLiteral("emam"),
                                 QString::fromUtf8(e.phone));
        BackendUser *u = b.user(id);
        u->managerId = mini;
        u->city = QString::fromUtf8(e.city);
        u->masjid = QString::fromUtf8(e.masjid);
        u->trusted = e.trusted;
        u->status = e.blocked ? QStringLiteral("blocked") : QStringLiteral("active");
    }
    auto notice = [](int id, const QString &name, const char *status, const QString &city,
                     const QString &area, const QString &masjid, const char *slot, const char *date,
                     const QString &emam, const QString &phone) {
        TestBackend::JanazahNotice n;
        n.id = id;
        n.deceasedName = name;
        n.status = status;
        n.country = QStringLiteral("مصر");
        n.city = city;
        n.area = area;
        n.masjid = masjid;
        n.prayerSlot = slot;
        n.prayerDate = date;
        n.emamName = emam;
        n.emamPhone = phone;
        return n;
    };
    b.janazahs = {
        notice(4, QStringLiteral("الحاج محمود عبد الرحيم"), "pending", QStringLiteral("الجيزة"),
               QStringLiteral("الدقي"), QStringLiteral("مسجد النور"), "asr", "2026-12-15",
               QStringLiteral("الشيخ يوسف منصور"), "+20 100 555 0201"),
        notice(3, QStringLiteral("Fatima Zahra Ali"), "pending", QStringLiteral("Cairo"), {},
               QStringLiteral("Al-Rahma Mosque"), "dhuhr", "2026-12-15", QStringLiteral("Imam Bilal Hassan"),
               "+20 100 555 0202"),
        notice(2, QStringLiteral("سعاد إبراهيم"), "approved", QStringLiteral("القاهرة"), {}, {}, "maghrib",
               "2026-12-14", QStringLiteral("الشيخ يوسف منصور"), "+20 100 555 0201"),
        notice(1, QStringLiteral("خالد منير"), "rejected", {}, {}, {}, "", "", {}, {}),
    };
    b.crashGroups = {
        QJsonObject{{"id", 1},
                    {"occurrences", 14},
                    {"is_resolved", 0},
                    {"message", "Null check operator used on a null value"},
                    {"error_kind", "async"},
                    {"location", "src/features/reader/quran_reader_screen.cpp:412"},
                    {"platform", "windows"},
                    {"app_version", "2.3.1+45"},
                    {"os_version", "Windows 11 23H2"},
                    {"device_model", "Surface Laptop 5"},
                    {"sample_stack",
                     "#0 QuranReaderScreen::jumpTo (src/features/reader/quran_reader_screen.cpp:412)\n"
                     "#1 QuranReaderScreen::open (src/features/reader/quran_reader_screen.cpp:230)\n"
                     "#2 FeatureScreens::open (src/features/shell/feature_screens.cpp:120)"},
                    {"first_seen", "2026-12-10 08:12"},
                    {"last_seen", "2026-12-15 03:55"}},
        QJsonObject{{"id", 2},
                    {"occurrences", 3},
                    {"is_resolved", 0},
                    {"error_kind", "manual"},
                    {"platform", "windows"},
                    {"app_version", "2.3.0+41"},
                    {"last_seen", "2026-12-13 19:02"}},
        QJsonObject{{"id", 3},
                    {"occurrences", 1},
                    {"is_resolved", 1},
                    {"message", "device_id setString returned false twice"},
                    {"location", "DeviceIdentity.load"},
                    {"platform", "windows"},
                    {"app_version", "2.2.9+40"}},
    };
    b.duas = {
        {101, QStringLiteral("اللهم اغفر لوالديّ وارحمهما كما ربياني صغيراً."), {}, 4, "approved"},
        {102, QStringLiteral("يا رب ارزقني بيتاً قريباً من المسجد."), QStringLiteral("Huda"), 0, "pending"},
        {103, QStringLiteral("اللهم اجمع شملنا بأهلنا في الغربة."), {}, 0, "pending"}};
    b.reports = {
        QJsonObject{{"content_type", "dua"},
                    {"content_id", 101},
                    {"reason", QStringLiteral("نص مكرر")},
                    {"reporter_name", QStringLiteral("سارة")}},
        QJsonObject{{"content_type", "janazah"},
                    {"content_id", 42},
                    {"content_preview", QStringLiteral("Fatima Zahra Ali")}},
        QJsonObject{{"content_type", "dua"},
                    {"content_id", 7},
                    {"reason", "spam"},
                    {"is_handled", true},
                    {"reporter_name", "Omar"}},
    };
    b.contentItems = {
        QJsonObject{{"id", 1},
                    {"type", "quran_audio"},
                    {"title", QStringLiteral("سورة الملك — تلاوة مرتلة")},
                    {"url", "https://media.nuravo.test/audio/mulk.mp3"},
                    {"category", QStringLiteral("تلاوات")}},
        QJsonObject{{"id", 2},
                    {"type", "video"},
                    {"title", "Tajweed basics: the rules of noon sakinah"},
                    {"url", "https://media.nuravo.test/video/tajweed-noon-sakinah-lesson-one.mp4"}},
        QJsonObject{{"id", 3},
                    {"type", "other"},
                    {"title", QStringLiteral("دليل الحفظ للأطفال")},
                    {"url", "https://media.nuravo.test/docs/kids-hifz.pdf"}},
    };
    b.addSupportMessage(userWithEmail(b, "user@nuravo.test"), 0, "user",
                        QStringLiteral("السلام عليكم، لا يظهر لي ورد اليوم."));
}

template <class Screen> QWidget *push(ScreenEnv &env, Screen *screen) {
    auto *page = new PageFrame(Screen::title(), screen);
    FeatureScreens::push(env.window, page);
    return page;
}

template <class Screen> Screen *find(QWidget *page) {
    auto *s = page ? page->findChild<Screen *>() : nullptr;
    return s ? s : qobject_cast<Screen *>(page);
}

ScreenRegistrar adminScreens({
    {"admin_dashboard", "admin", addFixtures, [](ScreenEnv &env) { return openKey(env, "admin_dashboard"); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = find<AdminDashboardScreen>(w);
         return s && s->stats();
     }},
    {"admin_library", "admin", addFixtures,
     [](ScreenEnv &env) { return push(env, new AdminScreen(*env.auth)); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = find<AdminScreen>(w);
         return s && !s->loading();
     }},
    {"admin_library_add", "admin", addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         auto *screen = new AdminScreen(*env.auth);
         QWidget *page = push(env, screen);
         StartupRunner::detach(screen->_openAddSheet());
         return page;
     },
     [](ScreenEnv &env, QWidget *w) {
         auto *s = find<AdminScreen>(w);
         return s && !s->loading() && env.window->findChild<ModalOverlay *>("addContentOverlay");
     }},
    {"admin_crashes", "admin", addFixtures,
     [](ScreenEnv &env) { return push(env, new CrashesAdminScreen(*env.auth)); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = find<CrashesAdminScreen>(w);
         return s && s->crashes();
     }},
    {"admin_crash_details", "admin", addFixtures,
     [](ScreenEnv &env) { return push(env, new CrashesAdminScreen(*env.auth)); },
     [](ScreenEnv &env, QWidget *w) {
         auto *s = find<CrashesAdminScreen>(w);
         if (!s || !s->crashes() || s->crashes()->isEmpty())
             return false;
         if (!env.window->findChild<ModalOverlay *>("crashDetailsOverlay"))
             s->_showDetails(s->crashes()->first());
         return true;
     }},
    {"admin_reports", "admin", addFixtures,
     [](ScreenEnv &env) { return push(env, new ReportsAdminScreen(*env.auth)); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = find<ReportsAdminScreen>(w);
         return s && s->reports();
     }},
    {"admin_mini_admins", "admin", addFixtures,
     [](ScreenEnv &env) { return push(env, new MiniAdminsAdminScreen(*env.auth)); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = find<MiniAdminsAdminScreen>(w);
         return s && s->accounts();
     }},
    {"admin_mini_admin_create", "admin", addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         auto *screen = new MiniAdminsAdminScreen(*env.auth);
         QWidget *page = push(env, screen);
         StartupRunner::detach(screen->_createDialog());
         return page;
     },
     [](ScreenEnv &env, QWidget *w) {
         auto *s = find<MiniAdminsAdminScreen>(w);
         return s && s->accounts() && env.window->findChild<ModalOverlay *>("createMiniOverlay");
     }},
    {"mini_admin_panel", "mini_admin", addFixtures, [](ScreenEnv &env) { return openKey(env, "mini_admin"); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = find<MiniAdminScreen>(w);
         return s && s->emamsTab()->emams();
     }},
    {"mini_admin_approvals", "mini_admin", addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         QWidget *page = openKey(env, "mini_admin");
         if (auto *s = find<MiniAdminScreen>(page)) {
             s->selectTab(1);
             s->approvalsTab()->setFilter(QStringLiteral("all"));
         }
         return page;
     },
     [](ScreenEnv &, QWidget *w) {
         auto *s = find<MiniAdminScreen>(w);
         return s && s->approvalsTab()->notices();
     }},
});
} // namespace
