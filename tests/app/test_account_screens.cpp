#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/clock/app_clock.h"
#include "core/community/dua_journal.h"
#include "core/devotions/ibadah_journal.h"
#include "core/hadith/hadith_favorites.h"
#include "core/khatma/khatma_plan.h"
#include "core/l10n/l10n.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "core/memorization/memorization_store.h"
#include "core/prayer/fasting_days.h"
#include "core/settings/app_settings.h"
#include "core/sync/sync_service.h"
#include "features/asma/asma_screens.h"
#include "features/community/dua_journal_screen.h"
#include "features/devotions/ibadah_journal_screen.h"
#include "features/devotions/tasbeeh_screen.h"
#include "features/prayer/tool_screens.h"
#include "features/settings/stats_screen.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/app_scope.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The screens that read an account's own list once, open while another
// account signs in on the device.
namespace {
class AccountScreensTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
    AppSettings settings{&prefs};
    TestBackend backend;
    ApiClient api;
    MemoryTokenStore tokens{true};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<SyncService> sync;
    MemorizationStore memo{&prefs};
    DifficultAyahsStore difficult{&prefs};
    KhatmaPlan khatma{&prefs};
    HadithFavorites hadith{&prefs};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    StatsSources statsSources() {
        StatsSources s;
        s.memorization = &memo;
        s.difficult = &difficult;
        s.khatma = &khatma;
        s.hadith = &hadith;
        s.prefs = &prefs;
        s.ayahsOf = [](int) { return 1; };
        return s;
    }

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QLocale::English));
        PreferenceStore::setInstance(&prefs);
        settings.load();
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.addUser("Alice", "alice@example.org", "password-1");
        backend.addUser("Bob", "bob@example.org", "password-1");
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(10000ms, 10ms);
        auth = std::make_unique<AuthService>(api, tokens, &prefs);
        sync = std::make_unique<SyncService>(*auth, &prefs);
        auto *scope = new AppScope(&settings, window.get());
        scope->setAuth(auth.get());
        scope->attachTo(window.get());
        new QVBoxLayout(window.get());
        window->resize(420, 860);
        window->show();
    }
    void TearDown() override {
        window.reset();
        sync.reset();
        auth.reset();
        PreferenceStore::setInstance(nullptr);
        l10n::setCurrentLocale(std::nullopt);
    }
    void signIn(const char *email) {
        if (auth->isLoggedIn())
            QCoro::waitFor(auth->signOut());
        QCoro::waitFor(auth->login(email, "password-1"));
        QCoreApplication::sendPostedEvents();
    }
};

QString label(QWidget *screen, const char *name) {
    const auto *l = screen->findChild<QLabel *>(name);
    return l ? l->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}
} // namespace

// An open screen shows what the same screen opened now shows: the account
// signed in sees its own data, never what the screen read for another.
TEST_F(AccountScreensTest, OpenScreensShowTheSignedInAccountsOwnData) {
    struct Case {
        const char *name;
        std::function<QWidget *(QWidget *parent)> open;
        std::function<QString(QWidget *)> shown;
    };
    const QList<Case> cases{
        {"dua journal", [](QWidget *p) { return new DuaJournalScreen(p); },
         [](QWidget *w) {
             DuaJournal &journal = static_cast<DuaJournalScreen *>(w)->journal();
             QStringList texts;
             for (int i = 0; i < journal.size(); ++i)
                 texts << journal.text(i);
             return journal.loaded() ? texts.join('|') : QStringLiteral("<loading>");
         }},
        {"tasbeeh", [this](QWidget *p) { return new TasbeehScreen(&prefs, p); },
         [](QWidget *w) { return static_cast<TasbeehScreen *>(w)->roundsLabel()->text(); }},
        {"ibadah journal", [this](QWidget *p) { return new IbadahJournalScreen(&prefs, p); },
         [](QWidget *w) { return static_cast<IbadahJournalScreen *>(w)->doneLabel()->text(); }},
        {"fasting", [](QWidget *p) { return new FastingTrackerScreen(p); },
         [](QWidget *w) { return static_cast<FastingTrackerScreen *>(w)->countText(); }},
        {"names of Allah", [this](QWidget *p) { return new AsmaMemorizeScreen(&prefs, p); },
         [](QWidget *w) { return label(w, "learnedCount"); }},
        {"statistics", [this](QWidget *p) { return new StatsScreen(statsSources(), p); },
         [](QWidget *w) {
             const auto *stats = static_cast<StatsScreen *>(w);
             return stats->ready() ? stats->tileValues().join('|') : QStringLiteral("<loading>");
         }},
    };

    signIn("alice@example.org");
    {
        DuaJournal journal(&prefs);
        journal.load();
        ASSERT_TRUE(journal.add("ALICE PRIVATE DUA"));
    }
    prefs.setInt("tasbeeh_cycles", 3);
    const QDate today = Clock::app().today();
    for (const char *id : {"fajr", "dhuhr"})
        ASSERT_TRUE(IbadahJournal::toggle(prefs, today, QString::fromLatin1(id)));
    ASSERT_TRUE(FastingDays(&prefs).toggle(today));
    prefs.setStringList("asma_learned", {"0", "1"});

    // What the screen shows when opened now.
    const auto opened = [&](const Case &c) {
        std::unique_ptr<QWidget> now(c.open(window.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.shown(now.get()) != QLatin1String("<loading>"); }, 5000));
        return c.shown(now.get());
    };
    QList<QWidget *> open;
    QStringList alices;
    for (const Case &c : cases) {
        QWidget *screen = c.open(window.get());
        window->layout()->addWidget(screen);
        open << screen;
        const QString fresh = opened(c);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.shown(screen) == fresh; }, 5000)) << c.name;
        alices << fresh;
    }

    for (const char *who : {"bob@example.org", "alice@example.org"}) {
        SCOPED_TRACE(who);
        signIn(who);
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            const QString fresh = opened(c);
            EXPECT_EQ(fresh == alices[i], QLatin1String(who).startsWith(QLatin1String("alice"))) << c.name;
            EXPECT_TRUE(QTest::qWaitFor([&] { return c.shown(open[i]) == fresh; }, 5000))
                << c.name << ": " << c.shown(open[i]).toStdString() << " shown, " << fresh.toStdString()
                << " stored";
        }
    }
}
