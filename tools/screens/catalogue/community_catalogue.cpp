// The support and du'a screens' entries in the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/community/community_screens.h"
#include "features/community/contact_screens.h"
#include "features/community/conversation_screen.h"
#include "features/community/dua_admin_screen.h"
#include "features/community/dua_journal_screen.h"
#include "features/community/dua_screen.h"
#include "features/community/janazah_post_sheet.h"
#include "features/community/janazah_screen.h"
#include "features/community/support_inbox_screen.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/modal_overlay.h"

#include <QJsonArray>

namespace {
using ScreenCatalogue::openKey;

// Messages and du'as written here for the catalogue, not taken from any source.
void addFixtures(ScreenEnv &env) {
    TestBackend &b = *env.backend;
    b.installSupportRoutes();
    b.installDuaRoutes();
    int user = 1;
    for (int id = 1; id < 10; ++id)
        if (const BackendUser *u = b.user(id); u && u->email == QLatin1String("user@nuravo.test"))
            user = id;
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const int t1 = b.addSupportMessage(
        user, 0, "user", QStringLiteral("السلام عليكم، لا يظهر لي وِرد اليوم بعد تحديث التطبيق."),
        yesterday + " 20:14:00");
    b.addSupportMessage(
        user, t1, "admin",
        QStringLiteral("وعليكم السلام، شكراً لتنبيهك. جرّب الخروج من الحساب ثم الدخول مرة أخرى."),
        yesterday + " 21:02:00");
    b.addSupportMessage(user, t1, "user", QStringLiteral("نجح ذلك، جزاكم الله خيراً."), today + " 08:40:00");
    b.addSupportMessage(user, t1, "admin", QStringLiteral("يسعدنا ذلك. لا تتردد في مراسلتنا."),
                        today + " 09:05:00");
    const int t2 = b.addSupportMessage(
        user, 0, "user", QStringLiteral("اقتراح: إضافة وضع ليلي أغمق للقراءة."), today + " 10:30:00");
    Q_UNUSED(t2);
    for (const QString &name : {QStringLiteral("Khalid"), QStringLiteral("Mariam")}) {
        const int other = b.addUser(name, name.toLower() + "@nuravo.test", "x", "user", "+971500000000");
        const int t = b.addSupportMessage(other, 0, "user",
                                          QStringLiteral("How do I change the reciter of the player?"),
                                          today + " 11:15:00");
        if (name == QLatin1String("Mariam"))
            b.addSupportMessage(other, t, "admin",
                                QStringLiteral("From the settings of the player, under Reciter."),
                                today + " 11:40:00");
    }
    b.duas = {
        {101, QStringLiteral("اللهم يسّر لأخي أمر عمله الجديد واجعل فيه الخير."), QStringLiteral("سارة"), 14,
         "approved", true},
        {102, QStringLiteral("يا رب اشفِ والدي وارزقه الصحة والعافية."), {}, 31, "approved"},
        {103, QStringLiteral("اللهم وفّق أبناءنا في امتحاناتهم."), QStringLiteral("أبو عمر"), 0, "approved"},
        {104, QStringLiteral("يا رب ارزقني بيتاً قريباً من المسجد."), QStringLiteral("Huda"), 0, "pending"},
        {105, QStringLiteral("اللهم اجمع شملنا بأهلنا في الغربة."), {}, 3, "pending"},
        {106, QStringLiteral("نص لا يليق بالجدار."), {}, 0, "rejected"},
    };
    b.route("GET", "/api/khatma", Access::Public, [](const BackendRequest &) {
        return BackendReply::json(
            {{"total", 128},
             {"items",
              QJsonArray{
                  QJsonObject{{"id", 1}, {"name", "مريم أحمد"}, {"country", "AE"}, {"khatma_no", 3}},
                  QJsonObject{{"id", 2}, {"name", "  "}, {"country", QJsonValue()}, {"khatma_no", 1}}}}});
    });
}

// The support and du'a routes with nothing on them: the empty states.
void addRoutesOnly(ScreenEnv &env) {
    env.backend->installSupportRoutes();
    env.backend->installDuaRoutes();
}

// The same routes failing every time: the failure states.
void addFailingRoutes(ScreenEnv &env) {
    addRoutesOnly(env);
    for (const char *path : {"/api/contact/threads", "/api/duas/featured"})
        env.backend->addFault("GET", QString::fromLatin1(path), Fault{Fault::Status, 503, 0, {}, 1000});
}

// Funeral notices written here for the catalogue; the names are invented.
void addJanazahFixtures(ScreenEnv &env) {
    TestBackend &b = *env.backend;
    b.installJanazahRoutes();
    int imam = 0;
    for (int id = 1; id < 10; ++id)
        if (const BackendUser *u = b.user(id); u && u->email == QLatin1String("imam@nuravo.test")) {
            imam = id;
            b.user(id)->country = QStringLiteral("الكويت");
        }
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    auto add = [&](int id, const QString &name, const QString &city, const QString &area,
                   const QString &masjid, const QString &slot, const QString &date, const QString &family,
                   const QString &emamPhone, const QString &note) {
        TestBackend::JanazahNotice n;
        n.id = id;
        n.deceasedName = name;
        n.city = city;
        n.area = area;
        n.masjid = masjid;
        n.country = QStringLiteral("الكويت");
        n.prayerSlot = slot;
        n.prayerDate = date;
        n.familyPhone = family;
        n.emamPhone = emamPhone;
        n.emamName = QStringLiteral("الشيخ يوسف العلي");
        n.note = note;
        n.status = QStringLiteral("approved");
        n.emamId = imam;
        b.janazahs.append(n);
    };
    add(41, QStringLiteral("عبدالله محمد الصالح"), QStringLiteral("الكويت"), QStringLiteral("حولي"),
        QStringLiteral("مسجد النور"), "asr", today, "+965 5123 4567", {},
        QStringLiteral("العزاء في منزل الفقيد بعد الصلاة."));
    add(42, QStringLiteral("مريم أحمد الخالد"), {}, QStringLiteral("السالمية"), QStringLiteral("مسجد الرحمة"),
        "fajr", tomorrow, {}, "+965 6000 1122", {});
    add(43, QStringLiteral("سالم ناصر"), QStringLiteral("الجهراء"), QStringLiteral("القصر"),
        QStringLiteral("مسجد الهدى"), "dhuhr", QDate::currentDate().addDays(3).toString(Qt::ISODate), {}, {},
        {});
}

QCoro::Task<> openJanazahSheet(QWidget *page, bool submitEmpty) {
    auto *screen = page->findChild<JanazahScreen *>();
    if (!screen)
        co_return;
    auto opened = screen->_openPostSheet();
    if (submitEmpty)
        if (auto *sheet = page->window()->findChild<PostJanazahSheet *>())
            StartupRunner::detach(sheet->_submit());
    co_await std::move(opened);
}

// The settings are loaded before the fixtures: the country goes through them.
QWidget *openJanazah(ScreenEnv &env, const QString &country) {
    if (AppScope *scope = AppScope::of(env.window); scope && scope->settings())
        scope->settings()->setJanazahCountry(country);
    return openKey(env, "janazah");
}

template <class Screen> bool loaded(QWidget *page) {
    auto *s = page->findChild<Screen *>();
    if (!s)
        s = qobject_cast<Screen *>(page);
    return s && !s->loading();
}

bool always(ScreenEnv &, QWidget *) {
    return true;
}

bool janazahLoaded(ScreenEnv &, QWidget *w) {
    auto *s = w->findChild<JanazahScreen *>();
    return s && !s->loading();
}

bool janazahSheetShown(ScreenEnv &env, QWidget *w) {
    auto *sheet = env.window->findChild<PostJanazahSheet *>();
    return janazahLoaded(env, w) && sheet && !sheet->profileLoading();
}

ScreenRegistrar communityScreens({
    {"contact_us", "user", addFixtures, [](ScreenEnv &env) { return openKey(env, "contact_us"); }, always},
    {"my_messages", "user", addFixtures, [](ScreenEnv &env) { return openKey(env, "my_messages"); },
     [](ScreenEnv &, QWidget *w) { return loaded<MyMessagesScreen>(w); }},
    {"my_messages_empty", "user", addRoutesOnly, [](ScreenEnv &env) { return openKey(env, "my_messages"); },
     [](ScreenEnv &, QWidget *w) { return loaded<MyMessagesScreen>(w); }},
    {"my_messages_error", "user", addFailingRoutes,
     [](ScreenEnv &env) { return openKey(env, "my_messages"); },
     [](ScreenEnv &, QWidget *w) { return loaded<MyMessagesScreen>(w); }},
    {"conversation", "user", addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         auto *screen = new ConversationScreen(
             *env.auth, env.backend->supportThreads.first().id, false,
             l10n::tr(QStringLiteral("الدعم والمساعدة"), QStringLiteral("Support")), std::nullopt);
         FeatureScreens::push(env.window, screen);
         return screen;
     },
     [](ScreenEnv &, QWidget *w) { return loaded<ConversationScreen>(w); }},
    {"support_inbox", "admin", addFixtures, [](ScreenEnv &env) { return openKey(env, "support_inbox"); },
     [](ScreenEnv &, QWidget *w) { return loaded<ContactsAdminScreen>(w); }},
    {"support_inbox_non_admin", "user", addFixtures,
     [](ScreenEnv &env) { return openKey(env, "support_inbox"); }, always},
    {"dua_wall", "", addFixtures, [](ScreenEnv &env) { return openKey(env, "dua_wall"); },
     [](ScreenEnv &, QWidget *w) { return loaded<DuaScreen>(w); }},
    {"dua_wall_empty", "", addRoutesOnly, [](ScreenEnv &env) { return openKey(env, "dua_wall"); },
     [](ScreenEnv &, QWidget *w) { return loaded<DuaScreen>(w); }},
    {"dua_wall_error", "", addFailingRoutes, [](ScreenEnv &env) { return openKey(env, "dua_wall"); },
     [](ScreenEnv &, QWidget *w) { return loaded<DuaScreen>(w); }},
    {"dua_write", "user", addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         QWidget *page = openKey(env, "dua_wall");
         if (auto *wall = page->findChild<DuaScreen *>())
             StartupRunner::detach(wall->_openWriteSheet());
         return page;
     },
     [](ScreenEnv &env, QWidget *w) {
         return loaded<DuaScreen>(w) && env.window->findChild<ModalOverlay *>("writeDuaOverlay");
     }},
    {"dua_moderation", "admin", addFixtures, [](ScreenEnv &env) { return openKey(env, "dua_moderation"); },
     [](ScreenEnv &, QWidget *w) { return loaded<DuaAdminScreen>(w); }},
    {"dua_journal", "",
     [](ScreenEnv &env) {
         env.prefs->setString(
             DuaJournal::kKey,
             QStringLiteral(
                 R"([{"text":"أن يشفي الله أمي ويبارك في عمرها","answered":false,"ts":1733900000000},)"
                 R"({"text":"التوفيق في مقابلة العمل","answered":true,"ts":1733800000000},)"
                 R"({"text":"أن يصلح الله ذات بيننا وبين الجيران","answered":false,"ts":1733700000000}])"));
     },
     [](ScreenEnv &env) { return openKey(env, "dua_journal"); },
     [](ScreenEnv &, QWidget *w) {
         auto *s = w->findChild<DuaJournalScreen *>();
         return s && s->journal().loaded();
     }},
    {"funeral_notices", "user", [](ScreenEnv &env) { addJanazahFixtures(env); },
     [](ScreenEnv &env) { return openJanazah(env, QStringLiteral("الكويت")); }, janazahLoaded},
    {"funeral_notices_imam", "imam", [](ScreenEnv &env) { addJanazahFixtures(env); },
     [](ScreenEnv &env) { return openJanazah(env, QStringLiteral("الكويت")); }, janazahLoaded},
    {"funeral_notices_empty", "", [](ScreenEnv &env) { addJanazahFixtures(env); },
     [](ScreenEnv &env) { return openJanazah(env, QStringLiteral("Malaysia")); }, janazahLoaded},
    {"funeral_notices_error", "",
     [](ScreenEnv &env) {
         addJanazahFixtures(env);
         env.backend->addFault("GET", QStringLiteral("/api/janazah"), Fault{Fault::Status, 503, 0, {}, 1000});
     },
     [](ScreenEnv &env) { return openJanazah(env, QStringLiteral("الكويت")); }, janazahLoaded},
    {"funeral_post_sheet", "imam", [](ScreenEnv &env) { addJanazahFixtures(env); },
     [](ScreenEnv &env) {
         QWidget *page = openJanazah(env, QStringLiteral("الكويت"));
         StartupRunner::detach(openJanazahSheet(page, false));
         return page;
     },
     janazahSheetShown},
    {"funeral_post_errors", "imam", [](ScreenEnv &env) { addJanazahFixtures(env); },
     [](ScreenEnv &env) {
         QWidget *page = openJanazah(env, QStringLiteral("الكويت"));
         StartupRunner::detach(openJanazahSheet(page, true));
         return page;
     },
     janazahSheetShown},
});
} // namespace
