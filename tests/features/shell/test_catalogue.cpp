#include "app/feature_tables.h"
#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/shell/more_screen.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/app_scope.h"
#include "widgets/root_navigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
int entryCount(const QList<MoreSection> &sections) {
    int n = 0;
    for (const MoreSection &s : sections)
        n += int(s.items.size());
    return n;
}

QStringList titles(const QList<MoreItem> &items) {
    QStringList out;
    for (const MoreItem &i : items)
        out << i.title;
    return out;
}

// The catalogue shows what the features register, as the application does.
class Catalogue : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { FeatureTables::installAll(); }
};

TEST_F(Catalogue, SectionsByRole) {
    l10n::setCurrentLocale(QLocale("en"));
    const QList<int> sizes{5, 5, 11, 3, 6};
    const QList<MoreSection> plain = MoreScreen::buildSections(false, false);
    ASSERT_EQ(plain.size(), 5);
    EXPECT_EQ(entryCount(plain), 30);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(plain[i].items.size(), sizes[i]) << i;
    EXPECT_EQ(plain[1].title, "Memorization");
    EXPECT_EQ(plain[1].items[0].title, "Memorization");

    const QList<MoreSection> admin = MoreScreen::buildSections(true, false);
    ASSERT_EQ(admin.size(), 6);
    EXPECT_EQ(entryCount(admin), 31);
    EXPECT_EQ(admin[5].title, "Admin");
    const QList<MoreSection> mini = MoreScreen::buildSections(false, true);
    ASSERT_EQ(mini.size(), 6);
    EXPECT_EQ(mini[5].title, "Supervision");
    EXPECT_EQ(mini[5].items[0].title, "Mini-admin panel");
}

TEST_F(Catalogue, SearchTrimsFoldsCaseAndFallsBackToTheSubtitle) {
    struct Case {
        const char *lang;
        const char *query;
        bool admin;
        QStringList expected;
    };
    const Case cases[] = {
        // Titles first, then the subtitle ("مُخطّط الختمة" by "وِردك اليومي لإتمام القرآن").
        {"ar", "القرآن", false, {"البحث في القرآن", "تعلّم القرآن للأطفال", "مُخطّط الختمة"}},
        {"ar", "Quran", false, {}}, // only the interface language's texts
        {"en", "  HADITH ", false, {"Hadith"}},
        {"en", "compass", false, {"Qibla Direction"}},
        {"en", "tool", false, {}}, // section titles are not searched
        {"en", "every tool", true, {"Administration"}},
        {"en", "every tool", false, {}},
    };
    for (const Case &c : cases) {
        l10n::setCurrentLocale(QLocale(c.lang));
        const auto sections = MoreScreen::buildSections(c.admin, false);
        EXPECT_EQ(titles(MoreScreen::search(sections, QString::fromUtf8(c.query))), c.expected) << c.query;
    }
}

class CatalogueScreenTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    AppSettings settings{&prefs};
    TestBackend backend;
    ApiClient client;
    MemoryTokenStore tokens;
    AuthService auth{client, tokens, &prefs};
    QWidget window;
    AppScope *scope = nullptr;

    void SetUp() override {
        FeatureTables::installAll();
        l10n::setCurrentLocale(QLocale("en"));
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        client.setBaseUrl(backend.baseUrl());
        client.setTimeouts(5000ms, 10ms);
        backend.addUser("Admin", "admin@example.com", "secret-pass-1", "admin");
        backend.addUser("Mini", "mini@example.com", "secret-pass-1", "mini_admin");
        backend.addUser("Imam", "imam@example.com", "secret-pass-1", "emam");
        scope = new AppScope(&settings, &window);
        scope->setAuth(&auth);
        scope->attachTo(&window);
    }
};

// The clear button pressed from the keyboard hides itself: the keyboard goes
// on in the emptied field instead of falling out of the screen.
TEST_F(CatalogueScreenTest, ClearFromTheKeyboardLeavesTheKeyboardInTheField) {
    auto *more = new MoreScreen(&window);
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    more->searchField()->setText("fasting");
    more->clearButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(more->clearButton()->hasFocus());
    QTest::keyClick(more->clearButton(), Qt::Key_Space);
    EXPECT_EQ(more->searchField()->text(), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return more->searchField()->hasFocus(); }));
}

// Return in the filter opens what it found (before, it did nothing: the
// keyboard had to Tab to the one tile); with no query it opens nothing.
TEST_F(CatalogueScreenTest, ReturnInTheFilterOpensItsMatch) {
    auto *nav = new RootNavigator(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(nav);
    auto *more = new MoreScreen;
    nav->push(more);
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    more->searchField()->setFocus();
    QTest::keyClick(more->searchField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->count(), 1) << "Return in the empty filter opened something";
    QTest::keyClicks(more->searchField(), "zakat");
    ASSERT_EQ(more->shownTitles(), QStringList{"Zakat Calculator"});
    QTest::keyClick(more->searchField(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return nav->count() == 2; }));
    EXPECT_NE(nav->top(), more);
}

// "All features" opens with the keyboard in its filter, and the page itself is
// no Tab stop of its own (before, a ring went round the whole page first).
TEST_F(CatalogueScreenTest, AllFeaturesOpensInItsFilterAndIsNoTabStop) {
    auto *nav = new RootNavigator(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(nav);
    auto *home = new QPushButton("home");
    nav->push(home);
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    home->setFocus();
    auto *page = new FeaturesMenuScreen;
    nav->push(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->catalogue()->searchField()->hasFocus(); }));
    QSet<QWidget *> seen;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, page) << "the page took the keyboard itself after " << i + 1 << " Tab presses";
        if (focused == page->catalogue()->searchField())
            break;
        seen.insert(focused);
    }
    EXPECT_FALSE(seen.isEmpty());
}

// The Admin and Supervision sections follow the session while the screen is open.
TEST_F(CatalogueScreenTest, RoleSectionsFollowTheSessionLive) {
    auto *more = new MoreScreen(&window);
    EXPECT_EQ(more->shownTitles().size(), 30);
    struct Case {
        const char *email;
        QString section;
    };
    const Case cases[] = {
        {"admin@example.com", "Admin"}, {"mini@example.com", "Supervision"}, {"imam@example.com", {}}};
    for (const Case &c : cases) {
        QCoro::waitFor(auth.login(c.email, "secret-pass-1"));
        if (c.section.isEmpty()) {
            EXPECT_EQ(more->shownSections().size(), 5);
            EXPECT_EQ(more->shownTitles().size(), 30);
        } else {
            EXPECT_EQ(more->shownSections().size(), 6) << c.email;
            EXPECT_EQ(more->shownSections().last(), c.section);
            EXPECT_EQ(more->shownTitles().size(), 31);
        }
        QCoro::waitFor(auth.signOut());
        EXPECT_EQ(more->shownSections().size(), 5) << c.email;
        EXPECT_EQ(more->shownTitles().size(), 30);
    }
}

TEST_F(CatalogueScreenTest, SearchFieldClearButtonAndNoMatchView) {
    MoreScreen more(&window);
    more.searchField()->setText("   ");
    EXPECT_FALSE(more.clearButton()->isHidden()); // the raw text is not empty
    EXPECT_EQ(more.shownSections().size(), 5);    // yet the sectioned list stays
    more.searchField()->setText("zzz");
    EXPECT_TRUE(more.showsNoMatch());
    EXPECT_TRUE(more.shownTitles().isEmpty());
    more.searchField()->setText("fasting");
    EXPECT_EQ(more.shownTitles(), QStringList{"Fasting Tracker"});
    EXPECT_TRUE(more.shownSections().isEmpty());
    more.clearButton()->click();
    EXPECT_EQ(more.searchField()->text(), QString());
    EXPECT_TRUE(more.clearButton()->isHidden());
    EXPECT_EQ(more.shownTitles().size(), 30);
    // The query survives a language change and runs against the new texts.
    more.searchField()->setText("الصيام");
    EXPECT_TRUE(more.showsNoMatch());
    l10n::setCurrentLocale(QLocale("ar"));
    emit scope->appearanceChanged();
    EXPECT_EQ(more.shownTitles(), QStringList{"متابعة الصيام"});
    l10n::setCurrentLocale(QLocale("en"));
}
} // namespace
