#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/admin/admin_content_screen.h"
#include "features/admin/admin_dashboard_screen.h"
#include "features/admin/crashes_admin_screen.h"
#include "features/admin/mini_admin_screen.h"
#include "features/admin/mini_admins_admin_screen.h"
#include "features/admin/reports_admin_screen.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/modal_overlay.h"
#include "widgets/root_navigator.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
constexpr int kWait = 20000;

// A window with a navigator and a scope, and a session on the loopback
// backend with the administration routes.
class AdminScreensTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
    AppSettings settings{&prefs};
    TestBackend backend;
    ApiClient api;
    MemoryTokenStore tokens{true};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    RootNavigator *nav = nullptr;
    int user = 0, emam = 0, admin = 0, mini = 0;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QLocale::English));
        PreferenceStore::setInstance(&prefs);
        settings.load();
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.installAdminRoutes();
        backend.installMiniRoutes();
        backend.installContentRoutes();
        user = backend.addUser("Amina", "amina@example.org", "Correct-horse-9", "user");
        emam = backend.addUser("Imam", "imam@example.org", "Correct-horse-9", "emam");
        admin = backend.addUser("Admin", "admin@example.org", "Correct-horse-9", "admin");
        mini = backend.addUser("Hany", "mini@example.org", "Correct-horse-9", "mini_admin");
        backend.user(mini)->country = "مصر";
        prefs.setString("api_base_url", backend.baseUrl());
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(10000ms, 10ms);
        auth = std::make_unique<AuthService>(api, tokens, &prefs);
        auto *scope = new AppScope(&settings, window.get());
        scope->attachTo(window.get());
        nav = new RootNavigator(window.get());
        (new QVBoxLayout(window.get()))->addWidget(nav);
        nav->push(new QWidget);
        window->resize(420, 860);
        window->show();
    }
    void TearDown() override {
        window.reset();
        auth.reset();
        PreferenceStore::setInstance(nullptr);
        l10n::setCurrentLocale(std::nullopt);
    }
    void signIn(const char *email) {
        QCoro::waitFor([](AuthService &a, QString e) -> QCoro::Task<> {
            try {
                auto login = a.login(e, "Correct-horse-9");
                co_await std::move(login);
            } catch (...) {
            }
        }(*auth, email));
        ASSERT_TRUE(auth->isLoggedIn());
    }
    template <class Screen> Screen *show(Screen *screen) {
        nav->push(screen);
        return screen;
    }
    QString snack() const {
        const auto bars = window->findChildren<QLabel *>("snackBar");
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
    ModalOverlay *overlay(const char *name) const { return window->findChild<ModalOverlay *>(name); }
    bool waitOverlay(const char *name) const {
        return QTest::qWaitFor([&] { return overlay(name) && overlay(name)->isVisible(); }, kWait);
    }
    QList<RecordedRequest> sent(const QString &method, const QString &path) const {
        QList<RecordedRequest> out;
        for (const auto &r : backend.requestsTo(path))
            if (r.method == method)
                out << r;
        return out;
    }
    void serve(const QString &path, const QByteArray &body, int delayMs = 0) {
        backend.addFault("GET", path, Fault{Fault::Body, 200, delayMs, {}, 1, 0, body});
    }
    static QStringList texts(QWidget *root, const char *name) {
        QStringList out;
        for (auto *l : root->findChildren<QLabel *>(name))
            out << l->text();
        return out;
    }
    static QStringList menuEntries(QWidget *card) {
        QStringList out;
        for (QAction *a : card->findChild<QMenu *>()->actions())
            out << a->text();
        return out;
    }
};

TEST_F(AdminScreensTest, DashboardShowsBadgesTilesAndKeepsNumbersWhenAReloadFails) {
    signIn("admin@example.org");
    serve("/api/admin/stats", R"({"pending": {"duas": 3, "reports": 0}, "totals": {"group_khatmas": 2}})");
    auto *screen = show(new AdminDashboardScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->stats().has_value(); }, kWait));
    auto badge = [&](int tool) {
        auto *b = screen->findChild<QWidget *>(QString("tool_%1").arg(tool))->findChild<QLabel *>("badge");
        return b ? b->text() : QString();
    };
    EXPECT_EQ(badge(AdminDashboardScreen::duas), "3");
    EXPECT_EQ(badge(AdminDashboardScreen::reports), "");
    EXPECT_TRUE(screen->findChild<QWidget *>("pending_duas")->property("highlighted").toBool());
    EXPECT_FALSE(screen->findChild<QWidget *>("pending_reports")->property("highlighted").toBool());
    // No "users": zeros, and two zeros joined for the paired row.
    EXPECT_EQ(screen->findChild<QLabel *>("number_0")->text(), "0");
    EXPECT_EQ(screen->findChild<QLabel *>("number_1")->text(), "0 / 0");
    EXPECT_EQ(screen->findChild<QLabel *>("number_8")->text(), "2 / 0");

    backend.addFault("GET", "/api/admin/stats", Fault{Fault::Status, 500, 0, {}, 3});
    QCoro::waitFor(screen->_load());
    ASSERT_TRUE(screen->errorText());
    EXPECT_FALSE(screen->findChild<QLabel *>("errorText")->text().isEmpty());
    EXPECT_EQ(screen->findChild<QLabel *>("number_8")->text(), "2 / 0"); // the last good numbers stay
    EXPECT_EQ(badge(AdminDashboardScreen::duas), "3");

    // Closing a tool's page reloads the counts once.
    backend.clearFaults();
    const qsizetype before = backend.requestsTo("/api/admin/stats").size();
    screen->openTool(AdminDashboardScreen::crashes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != screen; }, kWait));
    nav->pop();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return backend.requestsTo("/api/admin/stats").size() == before + 1; }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, kWait));
    QTest::qWait(100);
    EXPECT_EQ(backend.requestsTo("/api/admin/stats").size(), before + 1);
    EXPECT_FALSE(screen->errorText());
}

TEST_F(AdminScreensTest, RoleChecksFailWithTheBackendsMessage) {
    // Screens that leave the decision to the backend show its refusal.
    signIn("amina@example.org");
    auto *dashboard = show(new AdminDashboardScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dashboard->errorText().has_value(); }, kWait));
    EXPECT_EQ(*dashboard->errorText(), "Forbidden.");
    EXPECT_FALSE(dashboard->findChild<QLabel *>("badge"));
    EXPECT_EQ(dashboard->findChildren<QPushButton *>(QRegularExpression("^tool_")).size(),
              AdminDashboardScreen::kToolCount);
    auto *crashes = show(new CrashesAdminScreen(*auth));
    auto *reports = show(new ReportsAdminScreen(*auth));
    auto *minis = show(new MiniAdminsAdminScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return crashes->errorText() && reports->errorText() && minis->errorText(); }, kWait));
    EXPECT_EQ(*crashes->errorText(), "Forbidden.");
    EXPECT_EQ(*reports->errorText(), "Forbidden.");
    EXPECT_EQ(*minis->errorText(), "Forbidden.");

    // An administrator is refused the mini-administrator's panel.
    signIn("admin@example.org");
    auto *panel = show(new MiniAdminScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panel->emamsTab()->errorText() && panel->approvalsTab()->errorText(); }, kWait));
    EXPECT_EQ(*panel->emamsTab()->errorText(), "Forbidden.");
    EXPECT_FALSE(panel->findChild<QPushButton *>("retryButton")); // no retry in the panel
    EXPECT_TRUE(panel->emamsTab()->addButton()->isEnabled());

    // The library checks the role on the device, and follows sign-out.
    for (const char *who : {"imam@example.org", "mini@example.org"}) {
        signIn(who);
        auto *library = show(new AdminScreen(*auth));
        EXPECT_FALSE(library->adminMode()) << who;
        EXPECT_TRUE(library->findChild<QLabel *>("adminsOnly")->isVisibleTo(library));
        EXPECT_FALSE(library->addButton()->isVisibleTo(library));
    }
    signIn("admin@example.org");
    auto *library = show(new AdminScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->loading(); }, kWait));
    EXPECT_TRUE(library->addButton()->isVisibleTo(library));
    QCoro::waitFor(auth->signOut());
    EXPECT_TRUE(library->findChild<QLabel *>("adminsOnly")->isVisibleTo(library));
    EXPECT_FALSE(library->addButton()->isVisibleTo(library));
}

TEST_F(AdminScreensTest, LibraryAddSheetValidatesAndSendsTrimmedFields) {
    struct Link {
        const char *text;
        bool required, ok;
    };
    for (const Link &l :
         {Link{"", true, false}, Link{"", false, true}, Link{"media.example/a.mp3", true, false},
          Link{"ftp://media.example/a.mp3", true, false}, Link{"javascript:alert(1)", false, false},
          Link{"https://", true, false}, Link{"http://media.example/a.mp3", true, false},
          Link{"HTTPS://media.example/a", false, true}})
        EXPECT_EQ(AddContentSheet::linkError(l.text, l.required).isEmpty(), l.ok) << l.text;

    signIn("admin@example.org");
    auto *screen = show(new AdminScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, kWait));
    EXPECT_TRUE(screen->findChild<QLabel *>("emptyText")->isVisibleTo(screen));
    EXPECT_EQ(screen->findChild<QLabel *>("emptyText")->text(), "No content. Add your first item.");

    auto opened = screen->_openAddSheet();
    ASSERT_TRUE(waitOverlay("addContentOverlay"));
    auto *sheet = overlay("addContentOverlay")->findChild<AddContentSheet *>();
    auto edit = [&](const char *name) { return sheet->findChild<QLineEdit *>(name); };
    edit("titleInput")->setText("  Surah  ");
    edit("urlInput")->setText("media.example/x.mp3");
    QCoro::waitFor(sheet->_submit());
    EXPECT_EQ(sheet->findChild<QLabel *>("urlError")->text(), "Invalid link");
    EXPECT_TRUE(sent("POST", "/api/admin/content").isEmpty());

    edit("urlInput")->setText(" https://media.example/x.mp3 ");
    sheet->findChild<QComboBox *>("typeChoice")->setCurrentIndex(2);
    backend.addFault("POST", "/api/admin/content", Fault{Fault::Status, 500});
    QCoro::waitFor(sheet->_submit());
    EXPECT_EQ(sheet->errorText(), l10n::networkErrorText());
    EXPECT_FALSE(sheet->busy());
    EXPECT_EQ(edit("titleInput")->text(), "  Surah  "); // kept for another try
    QCoro::waitFor(sheet->_submit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading() && screen->items().size() == 1; }, kWait));
    EXPECT_EQ(sent("POST", "/api/admin/content").last().body,
              R"({"type":"video","title":"Surah","url":"https://media.example/x.mp3"})");
    QCoro::waitFor(std::move(opened));

    // Cancelling the delete question sends nothing; confirming deletes.
    auto del = screen->_confirmDelete(screen->items().first());
    ASSERT_TRUE(waitOverlay("deleteContentQuestion"));
    EXPECT_EQ(overlay("deleteContentQuestion")->findChild<QLabel *>("alertMessage")->text(),
              "Delete \"Surah\"? This action cannot be undone.");
    overlay("deleteContentQuestion")->close(false);
    QCoro::waitFor(std::move(del));
    EXPECT_TRUE(sent("DELETE", "/api/admin/content/1").isEmpty());
    backend.addFault("DELETE", "/api/admin/content/1", Fault{Fault::Status, 500});
    auto failing = screen->_confirmDelete(screen->items().first());
    ASSERT_TRUE(waitOverlay("deleteContentQuestion"));
    overlay("deleteContentQuestion")->findChild<QPushButton *>("alertConfirm")->click();
    QCoro::waitFor(std::move(failing));
    EXPECT_EQ(snack(), "Could not delete.");
    EXPECT_EQ(screen->items().size(), 1);
}

TEST_F(AdminScreensTest, CrashListFollowsTheSwitchThroughOverlappingLoads) {
    backend.crashGroups = {
        QJsonObject{{"id", 1},
                    {"occurrences", 4},
                    {"is_resolved", 0},
                    {"platform", "windows"},
                    {"app_version", "2.3"}},
        QJsonObject{{"id", 2}, {"is_resolved", 1}, {"error_kind", "async"}, {"sample_stack", ""}}};
    signIn("admin@example.org");
    // The first (switch off) answer arrives after the second (switch on).
    backend.addFault("GET", "/api/admin/crashes", Fault{Fault::None, 0, 1500});
    auto *screen = show(new CrashesAdminScreen(*auth));
    screen->resolvedSwitch()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requestsTo("/api/admin/crashes").size() == 2; }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->crashes().has_value(); }, kWait));
    QTest::qWait(1800); // the slow, older answer has come and gone
    ASSERT_TRUE(screen->crashes());
    EXPECT_EQ(screen->crashes()->size(), 2);
    EXPECT_EQ(texts(screen, "crashTitle"), (QStringList{"؟", "async"}));
    EXPECT_EQ(texts(screen, "crashSubtitle").first(), "windows · v2.3");

    // A resolved group: green circle, undo button; pressing it reopens.
    auto *resolvedCard = screen->findChildren<QWidget *>("crashCard").last();
    EXPECT_TRUE(resolvedCard->findChild<QLabel *>("occurrences")->property("resolvedTint").toBool());
    EXPECT_EQ(resolvedCard->findChild<QPushButton *>("toggleButton")->toolTip(), "Reopen");
    QCoro::waitFor(screen->_toggle(screen->crashes()->last()));
    EXPECT_EQ(sent("PUT", "/api/admin/crashes/2").last().body, R"({"resolved":false})");
    EXPECT_EQ(backend.crashGroups[1].value("is_resolved").toInt(), 0);

    // Switch off: resolving the last open groups leaves the empty text.
    screen->resolvedSwitch()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->crashes() && screen->crashes()->size() == 2; }, kWait));
    QCoro::waitFor(screen->_toggle(screen->crashes()->at(0)));
    QCoro::waitFor(screen->_toggle(screen->crashes()->at(0)));
    ASSERT_TRUE(screen->crashes());
    EXPECT_TRUE(screen->crashes()->isEmpty());
    EXPECT_TRUE(screen->findChild<QLabel *>("emptyText")->isVisibleTo(screen));
    EXPECT_EQ(screen->findChild<QLabel *>("emptyText")->text(), "No crashes — alhamdulillah.");
}

TEST_F(AdminScreensTest, CrashDetailsShowPresentValuesAndTheStack) {
    AdminCrash crash;
    crash.occurrences = 3;
    crash.platform = "windows";
    crash.appVersion = "2.3";
    EXPECT_EQ(CrashDetailsSheet::detailLines(crash),
              (QStringList{"Platform: windows", "Version: v2.3", "Occurrences: 3"}));
    for (const std::optional<QString> &stack : {std::optional<QString>(), std::optional<QString>("")}) {
        CrashDetailsSheet sheet(AdminCrash{.sampleStack = stack});
        EXPECT_FALSE(sheet.findChild<QPushButton *>("copyStack"));
        EXPECT_EQ(sheet.findChild<QLabel *>("detailsTitle")->text(), "؟");
    }
    crash.sampleStack = "#0 main\n#1 start";
    auto *sheet = new CrashDetailsSheet(crash, window.get());
    auto *stack = sheet->findChild<QLabel *>("stackText");
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->layoutDirection(), Qt::LeftToRight);
    sheet->findChild<QPushButton *>("copyStack")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "#0 main\n#1 start");
    EXPECT_EQ(snack(), "Stack copied.");
}

TEST_F(AdminScreensTest, ReportCardsAndTheHandledSwitch) {
    struct Chip {
        const char *type;
        QString ar, en;
    };
    for (const Chip &c : {Chip{"dua", "دعاء #42", "Du'a #42"}, Chip{"janazah", "جنازة #42", "Janazah #42"},
                          Chip{"video", "video #42", "video #42"}, Chip{"", " #42", " #42"}}) {
        AdminReport r;
        r.contentType = c.type;
        r.contentId = 42;
        l10n::setCurrentLocale(QLocale(QLocale::Arabic));
        EXPECT_EQ(ReportsAdminScreen::chipText(r), c.ar) << c.type;
        l10n::setCurrentLocale(QLocale(QLocale::English));
        EXPECT_EQ(ReportsAdminScreen::chipText(r), c.en) << c.type;
    }
    backend.reports = {QJsonObject{{"content_type", "dua"}, {"content_id", 42}, {"reason", ""}},
                       QJsonObject{{"content_type", "janazah"},
                                   {"content_id", 7},
                                   {"reason", "spam"},
                                   {"reporter_name", "Omar"},
                                   {"is_handled", true}}};
    signIn("admin@example.org");
    backend.addFault("GET", "/api/admin/reports", Fault{Fault::None, 0, 1500});
    auto *screen = show(new ReportsAdminScreen(*auth));
    screen->handledSwitch()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->reports().has_value(); }, kWait));
    QTest::qWait(1800);
    ASSERT_EQ(screen->reports()->size(), 2); // the switch's list, not the older answer
    EXPECT_EQ(texts(screen, "reporter"), (QStringList{"Reporter: ?", "Reporter: Omar"}));
    EXPECT_EQ(texts(screen, "reason"), QStringList{"Reason: spam"}); // an empty reason shows no line
    EXPECT_EQ(screen->findChildren<QWidget *>("reportCard")
                  .last()
                  ->findChild<QPushButton *>("toggleButton")
                  ->text(),
              "Reopen");

    screen->handledSwitch()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->reports() && screen->reports()->size() == 1; }, kWait));
    QCoro::waitFor(screen->_toggle(screen->reports()->first()));
    EXPECT_EQ(sent("PUT", "/api/admin/reports/1").last().body, R"({"is_handled":true})");
    ASSERT_TRUE(screen->reports());
    EXPECT_TRUE(screen->reports()->isEmpty());
    EXPECT_EQ(screen->findChild<QLabel *>("emptyText")->text(), "No reports — alhamdulillah.");

    backend.addFault("PUT", "/api/admin/reports/2", Fault{Fault::Status, 500});
    QCoro::waitFor(screen->_toggle(AdminReport{.id = 2, .handled = true}));
    EXPECT_FALSE(snack().isEmpty());
}

TEST_F(AdminScreensTest, MiniAdminAccountsCreateTrustBlockAndUnblock) {
    backend.user(mini)->lastLoginAt = "2026-12-14";
    const int blocked = backend.addUser("Fahd", "fahd@example.org", "x", "mini_admin");
    backend.user(blocked)->status = "blocked";
    signIn("admin@example.org");
    auto *screen = show(new MiniAdminsAdminScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->accounts().has_value(); }, kWait));
    auto cards = screen->findChildren<QWidget *>("miniCard");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->findChildren<QLabel *>("counterChip").size(), 3);
    EXPECT_EQ(cards[1]->findChildren<QLabel *>("counterChip").size(), 2);
    EXPECT_EQ(cards[1]->findChild<QLabel *>("blockedChip")->text(), "Blocked"); // in the interface language
    EXPECT_FALSE(cards[0]->findChild<QLabel *>("blockedChip"));
    EXPECT_EQ(menuEntries(cards[1]), QStringList{"Unblock admin"});
    EXPECT_EQ(menuEntries(cards[0]), QStringList{"Block admin"});

    // Trust: a body with "trusted" alone; the switch follows the reload.
    auto *trust = cards[0]->findChild<QCheckBox *>("trustedSwitch");
    trust->click();
    EXPECT_FALSE(trust->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.user(mini)->trusted && screen->accounts(); }, kWait));
    EXPECT_EQ(sent("PUT", QString("/api/admin/users/%1").arg(mini)).last().body, R"({"trusted":true})");

    // Blocking asks first; cancel sends nothing, confirm sends "status" alone.
    const QString path = QString("/api/admin/users/%1").arg(mini);
    auto cancelled = screen->_setBlocked(screen->accounts()->first(), true);
    ASSERT_TRUE(waitOverlay("blockQuestion"));
    EXPECT_EQ(overlay("blockQuestion")->findChild<QLabel *>("alertTitle")->text(), "Block Hany?");
    overlay("blockQuestion")->close(false);
    QCoro::waitFor(std::move(cancelled));
    EXPECT_EQ(sent("PUT", path).size(), 1);
    auto confirmed = screen->_setBlocked(screen->accounts()->first(), true);
    ASSERT_TRUE(waitOverlay("blockQuestion"));
    overlay("blockQuestion")->findChild<QPushButton *>("alertConfirm")->click();
    QCoro::waitFor(std::move(confirmed));
    EXPECT_EQ(sent("PUT", path).last().body, R"({"status":"blocked"})");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen->accounts() && screen->accounts()->first().blocked(); }, kWait));

    // Create: texts trimmed except the password; an empty city is left out.
    auto created = screen->_createDialog();
    ASSERT_TRUE(waitOverlay("createMiniOverlay"));
    auto *dialog = overlay("createMiniOverlay");
    EXPECT_EQ(dialog->findChild<QLineEdit *>("passwordInput")->echoMode(), QLineEdit::Password);
    dialog->findChild<QLineEdit *>("nameInput")->setText(" Salim ");
    dialog->findChild<QLineEdit *>("phoneInput")->setText(" 0800 ");
    dialog->findChild<QLineEdit *>("passwordInput")->setText(" p w ");
    dialog->findChild<QLineEdit *>("countryInput")->setText("  Egypt ");
    dialog->findChild<QPushButton *>("createButton")->click();
    QCoro::waitFor(std::move(created));
    EXPECT_EQ(sent("POST", "/api/admin/mini-admins").last().body,
              R"({"name":"Salim","phone":"0800","password":" p w ","country":"Egypt","trusted":false})");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen->accounts() && screen->accounts()->size() == 3; }, kWait));

    // A refusal shows the backend's message.
    auto again = screen->_createDialog();
    ASSERT_TRUE(waitOverlay("createMiniOverlay"));
    overlay("createMiniOverlay")->findChild<QPushButton *>("createButton")->click();
    QCoro::waitFor(std::move(again));
    EXPECT_EQ(snack(), "name is required");
}

TEST_F(AdminScreensTest, MiniPanelEditsAndBlocksOnlyItsImams) {
    signIn("mini@example.org");
    auto *panel = show(new MiniAdminScreen(*auth));
    EmamsTab *tab = panel->emamsTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->emams().has_value(); }, kWait));
    EXPECT_EQ(tab->findChild<QLabel *>("emptyText")->text(), "No emams yet — create the first account.");

    auto created = tab->_editDialog(std::nullopt);
    ASSERT_TRUE(waitOverlay("emamDialog"));
    auto *dialog = overlay("emamDialog");
    dialog->findChild<QLineEdit *>("nameInput")->setText(" Yusuf ");
    dialog->findChild<QLineEdit *>("phoneInput")->setText("0702");
    dialog->findChild<QLineEdit *>("passwordInput")->setText(" pw ");
    dialog->findChild<QLineEdit *>("masjidInput")->setText(" Al-Noor ");
    dialog->findChild<QPushButton *>("saveButton")->click();
    QCoro::waitFor(std::move(created));
    EXPECT_EQ(sent("POST", "/api/mini/emams").last().body,
              R"({"name":"Yusuf","phone":"0702","password":" pw ","masjid":"Al-Noor","trusted":false})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->emams() && tab->emams()->size() == 1; }, kWait));

    // Edit: no password typed, no password sent; a cleared masjid is sent empty.
    const MiniEmam yusuf = tab->emams()->first();
    auto edited = tab->_editDialog(yusuf);
    ASSERT_TRUE(waitOverlay("emamDialog"));
    dialog = overlay("emamDialog");
    EXPECT_EQ(dialog->findChild<QLineEdit *>("masjidInput")->text(), "Al-Noor");
    EXPECT_TRUE(dialog->findChild<QLineEdit *>("passwordInput")->text().isEmpty());
    dialog->findChild<QLineEdit *>("masjidInput")->clear();
    dialog->findChild<QPushButton *>("saveButton")->click();
    QCoro::waitFor(std::move(edited));
    const QString path = QString("/api/mini/emams/%1").arg(yusuf.id);
    EXPECT_EQ(
        sent("PUT", path).last().body,
        R"({"name":"Yusuf","phone":"0702","city":"","area":"","masjid":"","address":"","trusted":false})");
    EXPECT_EQ(backend.user(int(yusuf.id))->password, " pw ");

    auto block = tab->_block(yusuf);
    ASSERT_TRUE(waitOverlay("blockEmamQuestion"));
    EXPECT_EQ(overlay("blockEmamQuestion")->findChild<QLabel *>("alertMessage")->text(),
              "\"Yusuf\" will be blocked and signed out everywhere. Continue?");
    overlay("blockEmamQuestion")->findChild<QPushButton *>("alertConfirm")->click();
    QCoro::waitFor(std::move(block));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tab->emams() && tab->emams()->size() == 1 && tab->emams()->first().blocked(); }, kWait));
    auto *card = tab->findChild<QWidget *>("emamCard");
    EXPECT_EQ(menuEntries(card), QStringList{"Edit"});
    EXPECT_TRUE(card->findChild<QLabel *>("blockedAvatar"));
    EXPECT_EQ(card->findChild<QLabel *>("emamDetails")->text(), QString("\u20680702\u2069 · Blocked"));
}

TEST_F(AdminScreensTest, ApprovalsPerStateAndDecisions) {
    auto notice = [](int id, const char *name, const char *status, const char *country) {
        TestBackend::JanazahNotice n;
        n.id = id;
        n.deceasedName = name;
        n.status = status;
        n.country = QString::fromUtf8(country);
        return n;
    };
    // Listed newest first.
    backend.janazahs = {notice(4, "Mahmoud", "pending", "مصر"), notice(3, "Fatima", "approved", "مصر"),
                        notice(2, "Khalid", "rejected", "مصر"),
                        notice(1, "Elsewhere", "pending", "السعودية")};
    backend.janazahs[0].city = "Giza";
    backend.janazahs[0].masjid = "Al-Noor";
    backend.janazahs[1].emamName = "Yusuf";
    backend.janazahs[1].emamPhone = "0702";
    EXPECT_EQ(ApprovalsTab::emamLine(MiniJanazah{}), "Emam: ?");
    l10n::setCurrentLocale(QLocale(QLocale::Arabic));
    EXPECT_EQ(ApprovalsTab::emamLine(MiniJanazah{}), "المؤذن: ؟");
    l10n::setCurrentLocale(QLocale(QLocale::English));

    signIn("mini@example.org");
    auto *panel = show(new MiniAdminScreen(*auth));
    panel->selectTab(1);
    ApprovalsTab *tab = panel->approvalsTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->notices().has_value(); }, kWait));
    ASSERT_EQ(tab->notices()->size(), 1);
    EXPECT_TRUE(tab->findChild<QPushButton *>("approveButton"));

    // Another segment chosen while a slow load runs: the list is the new segment's.
    backend.addFault("GET", "/api/mini/janazah", Fault{Fault::None, 0, 1500});
    tab->setFilter("approved");
    tab->findChild<QPushButton *>("segment_all")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->notices().has_value(); }, kWait));
    QTest::qWait(1800);
    ASSERT_EQ(tab->notices()->size(), 3);
    EXPECT_EQ(tab->filter(), "all");
    auto cards = tab->findChildren<QWidget *>("noticeCard");
    EXPECT_TRUE(cards[0]->findChild<QPushButton *>("rejectButton")); // pending under "All"
    EXPECT_EQ(cards[1]->findChild<QLabel *>("statusChip")->text(), "Published");
    EXPECT_EQ(cards[1]->findChild<QLabel *>("emamLine")->text(), QString("Emam: Yusuf (\u20680702\u2069)"));
    EXPECT_EQ(cards[2]->findChild<QLabel *>("statusChip")->text(), "Rejected");

    tab->setFilter("pending");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->notices() && tab->notices()->size() == 1; }, kWait));
    QCoro::waitFor(tab->_decide(tab->notices()->first(), true));
    EXPECT_EQ(sent("POST", "/api/mini/janazah/4/approve").last().body, "{}");
    ASSERT_TRUE(tab->notices());
    EXPECT_TRUE(tab->notices()->isEmpty());
    EXPECT_EQ(tab->findChild<QLabel *>("emptyText")->text(), "Nothing here.");
    EXPECT_EQ(backend.janazahs[3].status, "pending"); // another country's stays

    QCoro::waitFor(tab->_decide(MiniJanazah{.id = 1}, false));
    EXPECT_EQ(snack(), "Forbidden.");
}
} // namespace
