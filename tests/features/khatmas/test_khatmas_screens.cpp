#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/account/sign_in_required_dialog.h"
#include "features/khatmas/circle_screens.h"
#include "features/khatmas/group_khatma_screens.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/app_scope.h"
#include "widgets/modal_overlay.h"
#include "widgets/root_navigator.h"
#include "widgets/row_view.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
constexpr int kWait = 20000;

// A window with a navigator, a session on the loopback backend with the
// khatma and circle routes, and two users.
class KhatmasScreensTest : public ::testing::Test {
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
    int amina = 0, omar = 0;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QLocale::English));
        PreferenceStore::setInstance(&prefs);
        settings.load();
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.installGroupKhatmaRoutes();
        backend.installCircleRoutes();
        amina = backend.addUser("Amina", "amina@example.org", "Correct-horse-9");
        omar = backend.addUser("Omar", "omar@example.org", "Correct-horse-9");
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
    void signIn() {
        QCoro::waitFor([](AuthService &a) -> QCoro::Task<> {
            try {
                auto login = a.login("amina@example.org", "Correct-horse-9");
                co_await std::move(login);
            } catch (...) {
            }
        }(*auth));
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
    void clearSnack() {
        for (QLabel *bar : window->findChildren<QLabel *>("snackBar"))
            bar->setObjectName(QString());
    }
    // Waits for the open dialog of that name and presses one of its buttons.
    void press(const QString &dialog, const QString &button) {
        ModalOverlay *overlay = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (auto *o : window->findChildren<ModalOverlay *>(dialog))
                    if (!o->isClosed())
                        overlay = o;
                return overlay != nullptr;
            },
            kWait));
        auto *b = overlay->findChild<QPushButton *>(button);
        ASSERT_NE(b, nullptr) << button.toStdString();
        b->click();
    }
    // Types into the open one-field dialog and presses OK.
    void typeAndAccept(const QString &dialog, const QString &text) {
        ModalOverlay *overlay = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (auto *o : window->findChildren<ModalOverlay *>(dialog))
                    if (!o->isClosed())
                        overlay = o;
                return overlay != nullptr;
            },
            kWait));
        overlay->findChild<QLineEdit *>("dialogField")->setText(text);
        overlay->findChild<QPushButton *>("dialogOk")->click();
    }
    bool dialogOpen(const QString &dialog) const {
        for (auto *o : window->findChildren<ModalOverlay *>(dialog))
            if (!o->isClosed())
                return true;
        return false;
    }
    void answerSignInLater() {
        SignInRequiredDialog *ask = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (ask = window->findChild<SignInRequiredDialog *>()) && ask->isVisible(); }, kWait));
        ask->laterButton()->click();
    }
    qsizetype posts(const QString &pathStart) const {
        qsizetype n = 0;
        for (const auto &r : backend.requests())
            n += r.method == "POST" && r.path.startsWith(pathStart);
        return n;
    }
    qsizetype gets(const QString &path) const { return backend.requestsTo(path).size(); }
    template <class T> T waitFor(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
    void waitFor(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
};

TEST_F(KhatmasScreensTest, ListShowsCardsEmptyAndFailureTexts) {
    QJsonObject reply{
        {"items",
         QJsonArray{
             QJsonObject{{"id", 1}, {"dedicatee", "The late Ahmad"}, {"done", 4}, {"claimed", 9}},
             QJsonObject{{"id", 2}, {"dedicatee", "The late Maryam"}, {"total", 0}, {"completed", true}}}}};
    // Written by hand, ahead of the built-in route.
    TestBackend local;
    ASSERT_TRUE(local.start());
    local.route("GET", "/api/group-khatma", Access::Public,
                [&](const BackendRequest &) { return BackendReply::json(reply); });
    prefs.setString("api_base_url", local.baseUrl());
    auto *screen = show(new GroupKhatmaScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, kWait));
    QStringList lines;
    for (auto *l : screen->findChildren<QLabel *>("khatmaLine"))
        lines << l->text();
    EXPECT_EQ(lines, (QStringList{"4/30 juz · 9 claimed", "0/0 juz · 0 claimed"}));
    const auto bars = screen->findChildren<QProgressBar *>("progress");
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0]->value() * 30, 4 * bars[0]->maximum());
    EXPECT_EQ(bars[1]->value(), 0);
    EXPECT_EQ(screen->findChildren<QLabel *>("completedMark").size(), 1);

    struct Case {
        QJsonObject reply;
        bool fail;
        QString text;
    };
    const Case cases[] = {
        {{{"items", QJsonArray{}}}, false, "No khatmas yet. Start one for a departed loved one."},
        {{}, true, "Could not load (check connection)."},
    };
    for (const Case &c : cases) {
        reply = c.reply;
        if (c.fail)
            local.addFault("GET", "/api/group-khatma", Fault{Fault::Status, 500, 0, {}, 5});
        waitFor(screen->_reload());
        auto *text = screen->findChild<QLabel *>("statusText");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), c.text);
    }
}

TEST_F(KhatmasScreensTest, CreatingAsksForSignInThenOpensTheNewKhatma) {
    auto *screen = show(new GroupKhatmaScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, kWait));
    // Signed out: "Later" sends nothing.
    auto first = screen->_create();
    answerSignInLater();
    waitFor(std::move(first));
    EXPECT_EQ(posts("/api/group-khatma"), 0);

    signIn();
    const qsizetype lists = gets("/api/group-khatma");
    auto blank = screen->_create();
    typeAndAccept("newKhatmaDialog", "   ");
    waitFor(std::move(blank));
    EXPECT_EQ(posts("/api/group-khatma"), 0);
    EXPECT_EQ(gets("/api/group-khatma"), lists); // no reload

    auto create = screen->_create();
    typeAndAccept("newKhatmaDialog", "  The late Ahmad ");
    waitFor(std::move(create));
    ASSERT_EQ(backend.groupKhatmas.size(), 1);
    EXPECT_EQ(backend.groupKhatmas[0].dedicatee, "The late Ahmad");
    auto *detail = window->findChild<GroupKhatmaDetailScreen *>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->id(), backend.groupKhatmas[0].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading() && screen->items().size() == 1; }, kWait));

    backend.addFault("POST", "/api/group-khatma", Fault{Fault::Status, 500, 0, {}, 5});
    auto failing = screen->_create();
    typeAndAccept("newKhatmaDialog", "The late Maryam");
    waitFor(std::move(failing));
    EXPECT_EQ(snack(), "Could not create (check connection).");
}

TEST_F(KhatmasScreensTest, DetailClaimsFinishesAndCompletesTheKhatma) {
    const int id = backend.addGroupKhatma("The late Ahmad");
    auto &parts = backend.groupKhatmas[0].parts;
    for (int i = 0; i < 30; ++i) // all but juz 1 and 2 read by Omar, juz 3 held by him
        if (i >= 2) {
            parts[i].userId = omar;
            parts[i].done = i != 2;
        }
    auto *screen = show(new GroupKhatmaDetailScreen(id, std::make_shared<GroupKhatmaService>(&api), *auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, kWait));
    auto partOf = [&](int juz) { return screen->detail()->parts[juz - 1]; };
    EXPECT_EQ(screen->findChild<QLabel *>("statusLine")->text(), "27 / 30 juz");

    // A done juz asks nothing, even signed out; a free one asks for sign-in.
    waitFor(screen->_onTapPart(partOf(4)));
    EXPECT_EQ(window->findChild<SignInRequiredDialog *>(), nullptr);
    auto signedOut = screen->_onTapPart(partOf(1));
    answerSignInLater();
    waitFor(std::move(signedOut));
    EXPECT_EQ(posts("/api/group-khatma/"), 0);

    signIn();
    const QString detailPath = QString("/api/group-khatma/%1").arg(id);
    qsizetype loads = gets(detailPath);
    auto cancelled = screen->_onTapPart(partOf(1));
    press("claimDialog", "claimDialogChoice0");
    waitFor(std::move(cancelled));
    EXPECT_EQ(posts("/api/group-khatma/"), 0);
    EXPECT_EQ(gets(detailPath), loads);

    // Someone else's juz: a message, no request, no reload.
    waitFor(screen->_onTapPart(partOf(3)));
    EXPECT_EQ(snack(), "This juz is claimed by someone else.");
    EXPECT_EQ(gets(detailPath), loads);

    for (int juz : {1, 2}) {
        auto claim = screen->_onTapPart(partOf(juz));
        press("claimDialog", juz == 1 ? "claimDialogChoice2" : "claimDialogChoice1");
        waitFor(std::move(claim));
        EXPECT_TRUE(partOf(juz).mine);
    }
    EXPECT_TRUE(parts[0].shareName);
    EXPECT_FALSE(parts[1].shareName);
    EXPECT_EQ(screen->findChildren<JuzCell *>()[0]->accessibleName(), "Juz 1, claimed by you");

    // The same juz claimed twice: a stale grid still shows Omar's juz 3 as free.
    GroupKhatmaPart stale = partOf(3);
    stale.claimed = false;
    clearSnack();
    auto twice = screen->_onTapPart(stale);
    press("claimDialog", "claimDialogChoice1");
    waitFor(std::move(twice));
    EXPECT_EQ(snack(), "This juz is already claimed.");

    // "Not yet" changes nothing; a juz that does not finish it shows no message.
    loads = gets(detailPath);
    auto notYet = screen->_onTapPart(partOf(1));
    press("finishDialog", "finishDialogChoice0");
    waitFor(std::move(notYet));
    EXPECT_FALSE(parts[0].done);
    EXPECT_EQ(gets(detailPath), loads);
    clearSnack();
    auto finish = screen->_onTapPart(partOf(1));
    press("finishDialog", "finishDialogChoice1");
    waitFor(std::move(finish));
    EXPECT_TRUE(partOf(1).done);
    EXPECT_EQ(snack(), QString());
    EXPECT_GT(gets(detailPath), loads);

    // Omar finishes his juz; the user's last juz completes the khatma.
    parts[2].done = true;
    waitFor(screen->_reload());
    auto last = screen->_onTapPart(partOf(2));
    press("finishDialog", "finishDialogChoice1");
    waitFor(std::move(last));
    EXPECT_EQ(snack(), "Khatma complete! Taqabbal Allah 🤍");
    EXPECT_TRUE(screen->detail()->completed);
    EXPECT_EQ(screen->findChild<QLabel *>("statusLine")->text(), "Complete 🤍");
}

TEST_F(KhatmasScreensTest, DetailFailureShowsTheServerMessageWithRetry) {
    auto *screen = show(new GroupKhatmaDetailScreen(99, std::make_shared<GroupKhatmaService>(&api), *auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, kWait));
    EXPECT_EQ(screen->errorText(), QString("Khatma not found."));
    EXPECT_NE(screen->findChild<QWidget *>("offlineView"), nullptr);
    backend.addFault("GET", "/api/group-khatma/99", Fault{Fault::Drop, 0, 0, {}, 5});
    waitFor(screen->_reload());
    EXPECT_EQ(screen->errorText(), l10n::networkErrorText());
}

TEST_F(KhatmasScreensTest, CirclesFollowTheAccountAndAreCreatedAndJoined) {
    auto *screen = show(new CirclesScreen(*auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, kWait));
    EXPECT_NE(screen->findChild<QLabel *>("signedOutText"), nullptr);
    EXPECT_EQ(gets("/api/circles"), 0);
    for (auto open : {&CirclesScreen::_createDialog, &CirclesScreen::_joinDialog}) {
        auto task = (screen->*open)();
        answerSignInLater();
        waitFor(std::move(task));
    }
    EXPECT_EQ(backend.requests().size(), 0);

    signIn(); // the screen follows the session
    ASSERT_TRUE(QTest::qWaitFor([&] { return gets("/api/circles") >= 1 && !screen->loading(); }, kWait));
    EXPECT_NE(screen->findChild<QLabel *>("noCircles"), nullptr);

    // A blank name keeps the dialog open; Cancel sends nothing.
    auto cancelled = screen->_createDialog();
    typeAndAccept("oneFieldDialog", "  ");
    EXPECT_TRUE(dialogOpen("oneFieldDialog"));
    press("oneFieldDialog", "dialogCancel");
    waitFor(std::move(cancelled));
    EXPECT_EQ(posts("/api/circles"), 0);

    auto create = screen->_createDialog();
    typeAndAccept("oneFieldDialog", " Fajr friends ");
    waitFor(std::move(create));
    ASSERT_EQ(backend.circles.size(), 1);
    const QString code = backend.circles[0].code;
    EXPECT_EQ(snack(), "Join code: " + code);
    ASSERT_EQ(screen->circles()->size(), 1);
    EXPECT_EQ(screen->findChild<QLabel *>("circleLine")->text(), "1 members · code " + code);

    const int other = backend.addCircle("Family", {{omar, 20}});
    auto wrong = screen->_joinDialog();
    typeAndAccept("oneFieldDialog", "NOPE");
    waitFor(std::move(wrong));
    EXPECT_EQ(snack(), "No circle has this code.");
    auto join = screen->_joinDialog();
    typeAndAccept("oneFieldDialog", backend.circles[1].code);
    waitFor(std::move(join));
    ASSERT_EQ(screen->circles()->size(), 2);
    EXPECT_EQ(screen->circles()->at(1).id, other);
    // The rows in the order of the answer; the one already shown is kept.
    auto *rows = screen->findChild<RowView *>("circleRows");
    ASSERT_TRUE(rows);
    QList<int> shown;
    for (QWidget *row : rows->rowWidgets())
        shown << row->property("circleId").toInt();
    EXPECT_EQ(shown, QList<int>({screen->circles()->at(0).id, other}));
}

TEST_F(KhatmasScreensTest, BoardRanksMembersAndChecksMyPages) {
    signIn();
    const int id = backend.addCircle(
        "Fajr friends", {{omar, 40}, {amina, 12}, {backend.addUser(" ", "blank@example.org", "x"), 3}});
    auto service = std::make_shared<CircleService>(&api);
    auto *board = show(new CircleBoardScreen(service, {id, "Fajr friends", "NUR1", 3}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board->loading(); }, kWait));
    QStringList names, pages, ranks;
    for (auto *l : board->findChildren<QLabel *>("memberName"))
        names << l->text();
    for (auto *l : board->findChildren<QLabel *>("memberPages"))
        pages << l->text();
    EXPECT_EQ(names, (QStringList{"Omar", "Amina", "Member"}));
    EXPECT_EQ(pages, (QStringList{"40 pages", "12 pages", "3 pages"}));

    for (const QString bad : {"605", "-1", "abc", ""}) {
        EXPECT_EQ(CircleBoardScreen::checkPages(bad), "Enter a number between 0 and 604")
            << bad.toStdString();
    }
    for (const QString good : {"0", "604", " 17 "})
        EXPECT_EQ(CircleBoardScreen::checkPages(good), QString());
    auto update = board->_updateMyPages();
    typeAndAccept("pagesDialog", "605");
    EXPECT_TRUE(dialogOpen("pagesDialog"));
    ModalOverlay *dialog = window->findChildren<ModalOverlay *>("pagesDialog").last();
    EXPECT_EQ(dialog->findChild<QLabel *>("dialogFieldError")->text(), "Enter a number between 0 and 604");
    typeAndAccept("pagesDialog", "50");
    waitFor(std::move(update));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board->loading(); }, kWait));
    EXPECT_EQ(board->board()->members[0].pages, 50);
    EXPECT_TRUE(board->board()->members[0].mine);

    // Someone else's circle: the backend refuses, the board says why.
    const int foreign = backend.addCircle("Closed", {{omar, 1}});
    auto *closed = show(new CircleBoardScreen(service, {foreign, "Closed", "NUR9", 1}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closed->loading(); }, kWait));
    EXPECT_EQ(closed->errorText(), QString("You are not a member of this circle."));
}
// F5 loads a group screen again, and its floating buttons keep to the bottom
// end corner whatever the window's size.
TEST_F(KhatmasScreensTest, F5ReloadsAndFloatingButtonsKeepToTheCorner) {
    signIn();
    const int circle = backend.addCircle("Fajr friends", {{amina, 3}});
    auto service = std::make_shared<CircleService>(&api);
    struct Case {
        std::function<QWidget *()> make;
        QString path, floating;
    };
    const Case cases[] = {
        {[&] { return new CirclesScreen(*auth, service); }, "/api/circles", "createCircle"},
        {[&] {
             return new CircleBoardScreen(service, {circle, "Fajr friends", "NUR1", 1});
         },
         QString("/api/circles/%1").arg(circle), "myPages"},
        {[&] { return new GroupKhatmaScreen(*auth); }, "/api/group-khatma", "newKhatma"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        window->resize(420, 860);
        QWidget *screen = show(c.make());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gets(c.path) >= 1; }, kWait));
        const qsizetype before = gets(c.path);
        QTest::keyClick(screen, Qt::Key_F5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gets(c.path) == before + 1; }, kWait));

        window->resize(900, 700);
        auto *button = screen->findChild<QPushButton *>(c.floating);
        ASSERT_NE(button, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(screen->width() > 600, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(button->mapTo(screen, QPoint(button->width(), button->height())),
                                  QPoint(screen->width() - 20, screen->height() - 20), kWait);
    }
}

} // namespace
