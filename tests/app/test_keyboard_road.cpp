// A new user's first road with the keyboard alone, in the real window: the
// language gate, the onboarding, the sidebar walked by its arrows, the
// location consent that opens by itself and has the keyboard, a prayer city
// from the city search, a surah from the picker, a search whose results Tab
// reaches, a result and its ayah's menu by the menu key, back, and a feature
// found in the catalogue's filter, in each interface language. No step clicks.
#include "app/feature_tables.h"
#include "app/nuravo_app.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/prayer/prayer_prefs.h"
#include "core/settings/app_settings.h"
#include "core/ui/screen_awake.h"
#include "features/onboarding/language_gate_screen.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/onboarding/splash_screen.h"
#include "features/prayer/prayer_sheets.h"
#include "features/reader/navigation/quran_search_screen.h"
#include "features/reader/navigation/reader_navigation.h"
#include "features/reader/quran_reader_screen.h"
#include "features/shell/home_screen.h"
#include "features/shell/wide_shell.h"
#include "preference_store.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "surafolio_facade.h"
#include "widgets/root_navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Nothing listens here: what the road needs is on this machine.
constexpr auto kNoBackend = "https://127.0.0.1:1/backend/public";
constexpr int kSettleMs = 30000;

struct Language {
    const char *code;
    int tabsToAnswer; // from the proposed answer, which has the keyboard
    const char *city; // typed in the city search
    const char *cityShown;
    const char *surahTyped;   // in the surah picker
    const char *featureTyped; // in the catalogue's filter: one match
};

class KeyboardRoad : public ::testing::TestWithParam<Language> {
  protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.sqlite")};
    PrayerPrefs prayer{&store};
    AppSettings settings{&store};
    ApiClient client;
    MemoryTokenStore tokens;
    AuthService auth{client, tokens, &store};
    std::unique_ptr<NuravoApp> window;

    static void SetUpTestSuite() {
        ScreenAwake::apply = [](bool) -> QCoro::Task<> { co_return; };
        QCoro::waitFor(Surafolio::init());
    }
    void SetUp() override {
        PreferenceStore::setInstance(&store);
        PrayerPrefs::setInstance(&prayer);
        store.setString("api_base_url", kNoBackend);
        client.setBaseUrl(kNoBackend);
        // An Arabic system: the gate asks.
        NuravoApp::systemLocale = [] { return QLocale(QStringLiteral("ar_EG")); };
        LanguageGateScreen::systemLocale = [] { return QLocale(QStringLiteral("ar_EG")); };
        NuravoApp::platformIsDark = [] { return false; };
        settings.load();
        FeatureTables::installAll();
        ReaderNavigation::install();
        window = std::make_unique<NuravoApp>(&settings, &auth, nullptr);
        window->resize(1440, 900);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PrayerPrefs::setInstance(nullptr);
        PreferenceStore::setInstance(nullptr);
    }

    RootNavigator *nav() const { return window->navigator(); }
    static QWidget *focused() { return QApplication::focusWidget(); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(focused() ? focused() : window.get(), key, mods);
    }
    // Types text as keys (QTest::keyClicks knows Latin keys only).
    void type(const char *text) {
        ASSERT_NE(focused(), nullptr);
        for (const QChar c : QString::fromUtf8(text)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(focused(), &press);
        }
    }
    // Tab until the control of this name has the keyboard.
    ::testing::AssertionResult tabTo(const QString &name) {
        QStringList seen;
        for (int i = 0; i < 120; ++i) {
            if (i < 40)
                seen << (focused() ? focused()->objectName() + QLatin1Char('/') +
                                         QString::fromLatin1(focused()->metaObject()->className())
                                   : QStringLiteral("none"));
            if (focused() && focused()->objectName() == name && focused()->isVisible())
                return ::testing::AssertionSuccess();
            press(Qt::Key_Tab);
            QCoreApplication::processEvents(); // a person's keys come one loop turn apart
        }
        return ::testing::AssertionFailure()
               << "Tab never reached " << name.toStdString() << "; it went through "
               << seen.join(QStringLiteral(", ")).toStdString();
    }
    // Shift+Tab until the control of this name has the keyboard, in at most `most` presses.
    ::testing::AssertionResult backTabTo(const QString &name, int most) {
        QStringList seen;
        for (int i = 0; i <= most; ++i) {
            if (focused() && focused()->objectName() == name && focused()->isVisible())
                return ::testing::AssertionSuccess();
            seen << (focused() ? focused()->objectName() : QStringLiteral("none"));
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            QCoreApplication::processEvents();
        }
        return ::testing::AssertionFailure()
               << "Shift+Tab did not reach " << name.toStdString() << " in " << most
               << " presses; it went through " << seen.join(QStringLiteral(", ")).toStdString();
    }
    // Up or Down in the sidebar until the item of this name has the keyboard.
    ::testing::AssertionResult arrowTo(const QString &name, Qt::Key key) {
        for (int i = 0; i < 30; ++i) {
            if (focused() && focused()->objectName() == name)
                return ::testing::AssertionSuccess();
            press(key);
        }
        return ::testing::AssertionFailure() << "the arrows never reached " << name.toStdString() << "; at "
                                             << (focused() ? focused()->objectName().toStdString() : "none");
    }
    ::testing::AssertionResult waitFor(const std::function<bool()> &done, const char *what) {
        if (QTest::qWaitFor(done, kSettleMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "never: " << what;
    }
    // The screen on top, also inside the frame or host it was pushed in.
    template <class T> T *top() const {
        QWidget *page = nav()->top();
        if (auto *self = qobject_cast<T *>(page))
            return self;
        return page ? page->findChild<T *>() : nullptr;
    }
    QuranReaderScreen *reader() const {
        if (auto *pushed = top<QuranReaderScreen>())
            return pushed;
        auto *home = nav()->count() ? qobject_cast<HomeScreen *>(nav()->widget(0)) : nullptr;
        DesktopShell *shell = home ? home->desktopShell() : nullptr;
        return shell ? qobject_cast<QuranReaderScreen *>(shell->reader()) : nullptr;
    }
    static int pageOf(int surah, int ayah) {
        return Surafolio::quranCtrl().getPageNumberByAyahAndSurahNumber(ayah, surah);
    }
};

TEST_P(KeyboardRoad, FromTheLanguageGateToASearchResultAndBack) {
    const Language &lang = GetParam();
    auto *splash = top<SplashScreen>();
    ASSERT_NE(splash, nullptr);
    splash->controller()->setCurrentTime(SplashScreen::kDurationMs);

    // The gate: Tab to the answer, Return.
    ASSERT_TRUE(waitFor([&] { return top<LanguageGateScreen>() && top<LanguageGateScreen>()->isReady(); },
                        "the language gate"));
    for (int i = 0; i < lang.tabsToAnswer; ++i)
        press(Qt::Key_Tab);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return top<OnboardingScreen>() != nullptr; }, "the onboarding"));
    EXPECT_EQ(store.getString("app_locale"), QString::fromLatin1(lang.code));

    // The onboarding: Return on Next, Next, Get started.
    for (int page = 0; page < 3; ++page) {
        ASSERT_TRUE(waitFor(
            [&] {
                return top<OnboardingScreen>() && top<OnboardingScreen>()->currentPage() == page &&
                       top<OnboardingScreen>()->nextButton()->hasFocus();
            },
            "Next with the keyboard"));
        press(Qt::Key_Return);
    }
    ASSERT_TRUE(waitFor([&] { return reader() && reader()->isSettled(); }, "the home with its reader"));

    // A prayer city. The sidebar is one Tab stop walked by its arrows: from
    // the page, a few Shift+Tab presses reach the reader's item, Down the
    // prayer's.
    ASSERT_TRUE(backTabTo("sidebar_reader", 12));
    ASSERT_TRUE(arrowTo("sidebar_prayer", Qt::Key_Down));
    press(Qt::Key_Return);
    // The consent opens by itself and has the keyboard, on its safe answer.
    ASSERT_TRUE(waitFor([&] { return window->findChild<QWidget *>("locationConsent"); }, "the consent"));
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "alertCancel"; },
                        "the consent with the keyboard"));
    press(Qt::Key_Return);
    // "Pick a city manually" opens the city search itself.
    ASSERT_TRUE(waitFor([&] { return window->findChild<QWidget *>("prayerPickCity"); }, "the city button"));
    ASSERT_TRUE(tabTo("prayerPickCity"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor(
        [&] {
            auto *d = window->findChild<CitySearchDialog *>();
            return d && d->isReady() && d->field()->hasFocus();
        },
        "the city search"));
    EXPECT_EQ(window->findChild<QWidget *>("prayerConfigSheet"), nullptr);
    type(lang.city);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return prayer.manualLocation().has_value(); }, "a city chosen"));
    ASSERT_TRUE(waitFor(
        [&] {
            auto *hero = window->findChild<QWidget *>("prayerHero");
            if (!hero || !hero->isVisible())
                return false;
            for (QLabel *l : hero->findChildren<QLabel *>())
                if (l->text().contains(QString::fromUtf8(lang.cityShown)))
                    return true;
            return false;
        },
        "the times of the city"));

    // A surah from the picker: back to the reader by the sidebar's arrows, then typed, Return.
    ASSERT_TRUE(backTabTo("sidebar_prayer", 12));
    ASSERT_TRUE(arrowTo("sidebar_reader", Qt::Key_Up));
    press(Qt::Key_Return);
    ASSERT_TRUE(
        waitFor([&] { return reader() && reader()->isVisible() && reader()->isSettled(); }, "the reader"));
    ASSERT_TRUE(tabTo("railPickSurah"));
    press(Qt::Key_Return);
    ASSERT_TRUE(
        waitFor([&] { return focused() && focused()->objectName() == "surahPickerFilter"; }, "the picker"));
    type(lang.surahTyped);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return reader()->page() == pageOf(36, 1); }, "Ya-Sin in the reader"));

    // The search: Ctrl+F, a word, Tab to the results (one is marked), Down to
    // the ayah (past the surah of that name), Return.
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return top<QuranSearchScreen>() != nullptr; }, "the search"));
    auto *search = top<QuranSearchScreen>();
    ASSERT_TRUE(waitFor([&] { return search->isAncestorOf(focused()); }, "the search field's keyboard"));
    type("الكوثر");
    ASSERT_TRUE(waitFor([&] { return search->view() == QuranSearchScreen::View::Results; }, "the results"));
    ASSERT_TRUE(tabTo("searchResults"));
    ASSERT_TRUE(search->resultList()->currentIndex().isValid()) << "the results hold no marked result";
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    const auto pushedReader = [&] { return qobject_cast<QuranReaderScreen *>(nav()->top()); };
    ASSERT_TRUE(
        waitFor([&] { return pushedReader() && pushedReader()->isSettled(); }, "the result's reader"));
    // The reader opened at the ayah the keys chose (where the page lands is the reader's own test's).
    EXPECT_EQ(pushedReader()->target().surah, std::optional<int>(108));
    EXPECT_EQ(pushedReader()->target().ayah, std::optional<int>(1));

    // The menu key opens the menu of that ayah, not of the page's first (Quraysh),
    // also once its brief highlight is gone.
    QuranCtrl &ctrl = Surafolio::quranCtrl();
    const int kawthar = ctrl.resolveAyahUq(1, 108);
    ASSERT_TRUE(waitFor([&] { return ctrl.selectedAyahs.value().isEmpty(); }, "the highlight gone"));
    ASSERT_TRUE(waitFor([&] { return pushedReader()->isAncestorOf(focused()); }, "the reader's keyboard"));
    press(Qt::Key_Menu);
    ASSERT_TRUE(waitFor([&] { return ctrl.state.isShowMenu.value(); }, "the ayah menu"));
    EXPECT_EQ(ctrl.selectedAyahs.value(), QList<int>{kawthar});
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !ctrl.state.isShowMenu.value(); }, "the menu closed"));
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return ctrl.state.isShowMenu.value(); }, "the ayah menu again"));
    EXPECT_EQ(ctrl.selectedAyahs.value(), QList<int>{kawthar});
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !ctrl.state.isShowMenu.value(); }, "the menu closed again"));

    // Back, twice: to the results, then to the shell's reader.
    press(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return top<QuranSearchScreen>() != nullptr; }, "back to the search"));
    press(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return nav()->count() == 1 && reader() && reader()->isVisible(); },
                        "back to the shell"));

    // A feature by name: the catalogue at the sidebar's end, its filter, Return on the one match.
    ASSERT_TRUE(backTabTo("sidebar_reader", 12));
    press(Qt::Key_End);
    ASSERT_EQ(focused()->objectName(), QStringLiteral("sidebar_more"));
    press(Qt::Key_Return);
    ASSERT_TRUE(tabTo("moreSearchField"));
    type(lang.featureTyped);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav()->count() == 2; }, "the feature the filter found"));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, KeyboardRoad,
                         ::testing::Values(Language{"ar", 0, "القاهرة", "القاهرة", "يس", "حاسبة"},
                                           Language{"en", 1, "Cairo", "Cairo", "Ya-Sin", "zakat"}),
                         [](const auto &info) { return std::string(info.param.code); });
} // namespace
