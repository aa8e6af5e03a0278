/*
 * Drives the real application window through its start-up and checks which screen comes after the
 * splash, what gets stored, and how language, theme and reading settings reach open widgets. A
 * shared fixture gives each test a new preference store, with the settings on top of it and the
 * window on top of both. Tests usually write flags to the store first, then call start(), which
 * loads them and opens the window, then finishSplash(), which jumps over the animation. The
 * language hooks, the tray and the installed reading preferences are process-wide, so the order in
 * which windows are built and destroyed matters.
 */
#include "app/nuravo_app.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/desktop/desktop_shell.h"
#include "features/onboarding/language_gate_screen.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/onboarding/splash_screen.h"
#include "features/reader/mushaf_page.h"
#include "features/shell/home_screen.h"
#include "preference_store.h"
#include "quran/presentation/controllers/reading_prefs.h"
#include "widgets/action_button.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/kit_style.h"
#include "widgets/root_navigator.h"
#include "widgets/sheet.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Waits for an animation's outcome without depending on the machine's speed.
bool eventually(const std::function<bool()> &done) {
    // The 5000 ms is only an upper limit: events are processed until the condition holds, so a
    // fast machine goes on at once and a false result means the time ran out.
    return QTest::qWaitFor(done, 5000);
}

// Google Test builds a new fixture object for each test, so every test gets its own temporary
// directory and database and sees no flags from an earlier one.
class FirstRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store = std::make_unique<PreferenceStore>(dir.filePath("prefs.sqlite"));
        settings = std::make_unique<AppSettings>(store.get());
        // The hook reads the member at every call rather than a copy, so a test can flip
        // platformDark while its window is open.
        NuravoApp::platformIsDark = [this] { return platformDark; };
    }
    void TearDown() override {
        // The window works with the raw settings pointer given to it, so it goes before the
        // settings and the store do.
        window.reset();
        // The hook is a static shared by the whole process; putting the real system locale back
        // keeps a test's fake locale from outliving it.
        LanguageGateScreen::systemLocale = [] { return QLocale::system(); };
    }
    // Preferences have to be in the store before this call, because load() reads them here and the
    // window is built from the result. The locale hooks are also set before the window exists, as
    // its first layout direction already depends on them.
    void start(const QString &systemLocale) {
        LanguageGateScreen::systemLocale = [systemLocale] { return QLocale(systemLocale); };
        NuravoApp::systemLocale = [systemLocale] { return QLocale(systemLocale); };
        settings->load();
        window = std::make_unique<NuravoApp>(settings.get(), nullptr, nullptr);
        window->resize(900, 700);
        window->show();
    }
    QWidget *top() const { return window->navigator()->top(); }
    // Ends the splash's single run and lets the next screen decide.
    void finishSplash() {
        // A failed ASSERT in a helper leaves only the helper, not the calling test, which is why
        // callers check the type of the top screen again afterwards.
        auto *splash = qobject_cast<SplashScreen *>(top());
        ASSERT_NE(splash, nullptr);
        // Moving the animation's clock to its end triggers the same finish as playing it, without
        // waiting for the real duration.
        splash->controller()->setCurrentTime(SplashScreen::kDurationMs);
        // Two passes, so that work the first one puts off to a later turn of the event loop also
        // gets its turn before the caller looks at the top screen.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Searches only below the screen now on top and gives null when the name is not there, so
    // check that the expected screen has arrived before using it.
    template <class T> T *button(const char *name) {
        return top()->findChild<T *>(QString::fromLatin1(name));
    }

    // Members are destroyed in reverse order: window, settings, store, then the directory, so
    // nothing outlives what it points to and the database is closed before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<NuravoApp> window;
    bool platformDark = false;
};

TEST_F(FirstRunTest, NonArabicSystemsNeverSeeTheQuestion) {
    // iw_IL is Hebrew under its older language code: it too is written right to left, yet English
    // and a left-to-right layout are expected, so the question depends on Arabic and not on the
    // direction of the script.
    for (const char *locale : {"en_US", "fr_FR", "iw_IL"}) {
        SCOPED_TRACE(locale);
        store->clear();
        start(locale);
        finishSplash();
        EXPECT_NE(qobject_cast<OnboardingScreen *>(top()), nullptr);
        EXPECT_EQ(store->getString("app_locale"), QString("en"));
        // The flag is stored although nobody was asked, so the next start takes the language as
        // settled.
        EXPECT_EQ(store->getBool("app_language_chosen"), true);
        EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
        // The Arabic text comes first and the English second; getting "E" back shows that the
        // active language changed, not just the stored value.
        EXPECT_EQ(l10n::tr("ع", "E"), QString("E"));
        // Without this reset the next start() would build its new window while the old one was
        // still alive, since the assignment destroys the old one only afterwards, and clearing the
        // store would happen under an open window.
        window.reset();
    }
}

TEST_F(FirstRunTest, ArabicSystemIsAskedAndCanChooseEnglish) {
    start("ar_EG");
    // The Arabic system locale already turns the layout during the splash, before any answer
    // exists.
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    finishSplash();
    auto *gate = qobject_cast<LanguageGateScreen *>(top());
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->isReady());
    // Showing the gate must store nothing: if the application is closed here, the question has to
    // come again.
    EXPECT_FALSE(store->contains("app_language_chosen"));
    // The click is delivered synchronously and the next screen is on top when it returns, so no
    // waiting is needed before the checks.
    QTest::mouseClick(button<QPushButton>("gateEnglish"), Qt::LeftButton);
    EXPECT_NE(qobject_cast<OnboardingScreen *>(top()), nullptr);
    EXPECT_EQ(store->getString("app_locale"), QString("en"));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

// The keyboard chooses the language it reached: Tab goes from one answer to
// the next and Return takes the one with the ring, never the other.
TEST_F(FirstRunTest, TabAndReturnChooseTheLanguageReached) {
    struct {
        int tabs; // from the proposed answer, which has the keyboard at first
        const char *chosen;
        const char *focused;
    } const cases[] = {{0, "ar", "gateArabic"}, {1, "en", "gateEnglish"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tabs);
        store->clear();
        start("ar_EG");
        // Keyboard focus exists only in an active window; without this wait focusWidget() could be
        // null and the keys would not reach the answers.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        finishSplash();
        ASSERT_NE(qobject_cast<LanguageGateScreen *>(top()), nullptr);
        // The focus widget is looked up again for every key, because each Tab moves it. With tabs
        // at 0 the loop is skipped and Return goes to the proposed Arabic answer; with 1 it goes
        // to the English one.
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                            Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_NE(qobject_cast<OnboardingScreen *>(top()), nullptr);
        EXPECT_EQ(store->getString("app_locale"), QString(c.chosen));
        window.reset();
    }
}

// Ctrl+Q ends the application from any screen as the tray's quit entry does.
TEST_F(FirstRunTest, CtrlQQuits) {
    DesktopTray &tray = DesktopTray::instance();
    // The tray is one shared instance, so its handler is kept here and put back at the end. The
    // counter replaces it because the real handler would end the test program.
    const auto quitBefore = tray.quitApplication;
    int quits = 0;
    tray.quitApplication = [&quits] { ++quits; };
    start("ar_EG");
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    finishSplash();
    // The shortcut is tried on the language gate, which shows that it works before a language has
    // been chosen or the home screen opened.
    ASSERT_NE(qobject_cast<LanguageGateScreen *>(top()), nullptr);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Q,
                    Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    tray.quitApplication = quitBefore;
}

TEST_F(FirstRunTest, ChoosingWithOnboardingDoneGoesHome) {
    store->setBool("onboarding_done", true); // done, but no language yet: the gate still comes first
    start("ar_SA");
    finishSplash();
    ASSERT_NE(qobject_cast<LanguageGateScreen *>(top()), nullptr);
    // Onboarding is already done, so the answer leads straight to the home screen instead of the
    // onboarding pages.
    QTest::mouseClick(button<QPushButton>("gateArabic"), Qt::LeftButton);
    EXPECT_NE(qobject_cast<HomeScreen *>(top()), nullptr);
    EXPECT_EQ(store->getString("app_locale"), QString("ar"));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
}

// Once the language flag is stored the gate is skipped, even though no click happens here;
// onboarding_done alone then decides between home and onboarding.
TEST_F(FirstRunTest, LaterStartsFollowTheStoredFlags) {
    struct {
        bool onboardingDone;
        bool home;
    } cases[] = {{true, true}, {false, false}};
    for (const auto &c : cases) {
        store->clear();
        store->setString("app_locale", "ar");
        store->setBool("app_language_chosen", true);
        store->setBool("onboarding_done", c.onboardingDone);
        start("en_US");
        finishSplash();
        EXPECT_EQ(qobject_cast<HomeScreen *>(top()) != nullptr, c.home);
        EXPECT_EQ(qobject_cast<OnboardingScreen *>(top()) != nullptr, !c.home);
        window.reset();
    }
}

// A returning user's home is built off screen while the splash plays; the
// choice is still made when the splash ends, so flags changed meanwhile win.
TEST_F(FirstRunTest, HomePreparedDuringTheSplashIsTheOneShown) {
    struct {
        // The flag is true when the home is prepared in both cases; this is its value when the
        // splash ends, so the false case is the one where the prepared screen must be dropped.
        bool onboardingDoneAtEnd;
        bool preparedShown;
    } cases[] = {{true, true}, {false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.onboardingDoneAtEnd);
        store->clear();
        store->setString("app_locale", "en");
        store->setBool("app_language_chosen", true);
        store->setBool("onboarding_done", true);
        start("en_US");
        // The home is built some time after the window opens, so its appearance is waited for; the
        // splash must still be on top at that point, which the check below confirms.
        ASSERT_TRUE(eventually([] { return HomeScreen::current() != nullptr; }));
        // A QPointer turns null when its object is deleted, which lets the second case see that
        // the unused home was freed without touching freed memory.
        QPointer<HomeScreen> prepared = HomeScreen::current();
        ASSERT_NE(qobject_cast<SplashScreen *>(top()), nullptr);
        EXPECT_TRUE(prepared->testAttribute(Qt::WA_DontShowOnScreen));
        EXPECT_EQ(prepared->size(), window->navigator()->size());
        // Laid out off screen, at the window's size.
        EXPECT_TRUE(eventually([&] { return !prepared->findChildren<QWidget *>().isEmpty(); }));

        // The store is changed directly, so the settings have to be loaded again before the splash
        // ends, or the decision would rest on the old value.
        store->setBool("onboarding_done", c.onboardingDoneAtEnd);
        settings->load();
        finishSplash();
        if (c.preparedShown) {
            // Comparing the pointers proves that the prepared screen itself is shown and that a
            // second one was not built in its place.
            EXPECT_EQ(top(), prepared.data());
            EXPECT_EQ(prepared->window(), window.get());
            EXPECT_FALSE(prepared->testAttribute(Qt::WA_DontShowOnScreen));
            EXPECT_TRUE(eventually([&] { return prepared->isVisible(); }));
        } else {
            EXPECT_NE(qobject_cast<OnboardingScreen *>(top()), nullptr);
            EXPECT_TRUE(eventually([&] { return prepared.isNull(); }));
        }
        window.reset();
    }
}

// Start-up opens the window with its splash before any service: the splash
// stays until the services are handed over and goes on to the next screen
// once they are, whether it stopped before its fade-out or, on a busy machine
// where one late frame took it from before its held frame straight to its
// end, ran to its end while held.
TEST_F(FirstRunTest, WindowOpenedBeforeTheServicesHoldsItsSplashUntilTheyArrive) {
    // With reachedMs 100 short of the end the splash must be found paused there; with the full
    // duration it has already finished and can only wait on top.
    struct {
        const char *name;
        int reachedMs;
        bool heldBeforeEnd;
    } const cases[] = {{"held before its fade-out", SplashScreen::kDurationMs - 100, true},
                       {"ran to its end", SplashScreen::kDurationMs, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store->clear();
        // start() cannot be used here because it hands the settings to the constructor; this
        // window is built without them, so the hooks and the load are repeated by hand.
        NuravoApp::systemLocale = [] { return QLocale(QStringLiteral("en_US")); };
        LanguageGateScreen::systemLocale = [] { return QLocale(QStringLiteral("en_US")); };
        settings->load();
        window = std::make_unique<NuravoApp>();
        window->resize(900, 700);
        window->show();
        auto *splash = qobject_cast<SplashScreen *>(top());
        ASSERT_NE(splash, nullptr);
        EXPECT_FALSE(window->isAttached());
        splash->controller()->setCurrentTime(c.reachedMs);
        QCoreApplication::processEvents();
        // Without services there is no next screen to choose, so the splash has to stay on top
        // even in the case where its animation has ended.
        EXPECT_EQ(top(), splash);
        if (c.heldBeforeEnd) {
            EXPECT_EQ(splash->controller()->state(), QAbstractAnimation::Paused);
            EXPECT_LT(splash->controller()->currentTime(), SplashScreen::kDurationMs);
        }

        window->attach(settings.get(), nullptr, nullptr);
        // Only the paused splash has time left to play: attaching resumes it and finishSplash()
        // takes it to its end. The one that already ended must move on from attach() alone, as no
        // further animation event will come.
        if (c.heldBeforeEnd) {
            EXPECT_EQ(splash->controller()->state(), QAbstractAnimation::Running);
            finishSplash();
        }
        EXPECT_TRUE(eventually([&] { return qobject_cast<OnboardingScreen *>(top()) != nullptr; }));
        window.reset();
    }
}

TEST_F(FirstRunTest, SplashLeavesOnceWithAFade) {
    store->setString("app_locale", "en");
    store->setBool("app_language_chosen", true);
    store->setBool("onboarding_done", true);
    start("en_US");
    auto *splash = qobject_cast<SplashScreen *>(top());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->controller()->duration(), 2400);
    // One millisecond before the end the splash must still be on top; the step from 2399 to 2400
    // is what brings in the home screen.
    splash->controller()->setCurrentTime(2399);
    EXPECT_EQ(top(), splash);
    const QPointer<SplashScreen> leaving(splash);
    splash->controller()->setCurrentTime(2400);
    QWidget *home = top();
    EXPECT_NE(qobject_cast<HomeScreen *>(home), nullptr);
    // It fades in under a veil of the window's background, drawn straight
    // to the window (no off-screen copy of it) and gone once the fade ends.
    EXPECT_EQ(home->graphicsEffect(), nullptr);
    auto *veil = window->navigator()->findChild<QWidget *>("fadeVeil");
    ASSERT_NE(veil, nullptr);
    // The veil covers the whole home screen, so it has to let mouse events through and refuse
    // focus, or the screen would not respond during the fade.
    EXPECT_EQ(veil->geometry(), home->geometry());
    EXPECT_TRUE(veil->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(veil->focusPolicy(), Qt::NoFocus);
    // The splash, hidden, is freed once the fade is over, not in its first frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The forced delivery just above would have freed a splash already handed to deleteLater(), so
    // a pointer that is still valid shows that its deletion has not been requested yet.
    ASSERT_FALSE(leaving.isNull());
    EXPECT_FALSE(leaving->isVisible());
    EXPECT_TRUE(eventually([&] { return window->navigator()->findChild<QWidget *>("fadeVeil") == nullptr; }));
    EXPECT_TRUE(eventually([&] { return leaving.isNull(); }));
    EXPECT_EQ(home->graphicsEffect(), nullptr);
    // The splash was replaced rather than covered: one screen is left on the stack, so there is
    // nothing to go back to.
    EXPECT_EQ(window->navigator()->count(), 1);
}

TEST_F(FirstRunTest, OnboardingButtonsFinishOnce) {
    store->setString("app_locale", "en");
    store->setBool("app_language_chosen", true);
    start("en_US");
    finishSplash();
    auto *onboarding = qobject_cast<OnboardingScreen *>(top());
    ASSERT_NE(onboarding, nullptr);
    EXPECT_EQ(onboarding->nextButton()->text(), QString("Next"));
    QTest::mouseClick(onboarding->nextButton(), Qt::LeftButton);
    // The page changes with an animation, so its number is waited for; clicking again too early
    // would act on the old page.
    EXPECT_TRUE(eventually([&] { return onboarding->currentPage() == 1; }));
    QTest::mouseClick(onboarding->nextButton(), Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return onboarding->currentPage() == 2; }));
    EXPECT_EQ(onboarding->nextButton()->text(), QString("Get started"));
    // Reaching the last page, number 2, is not enough: the flag is written only by the click on
    // "Get started".
    EXPECT_FALSE(store->contains("onboarding_done"));
    int writes = 0;
    // The comparison adds 1 for a write of this key and 0 for any other, so the language or other
    // settings do not disturb the count.
    QObject::connect(store.get(), &PreferenceStore::valueChanged,
                     [&](const QString &k) { writes += k == "onboarding_done"; });
    QTest::mouseClick(onboarding->nextButton(), Qt::LeftButton);
    EXPECT_NE(qobject_cast<HomeScreen *>(top()), nullptr);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(store->getBool("onboarding_done"), true);
}

TEST_F(FirstRunTest, SkipTwiceQuicklyStoresOnce) {
    store->setString("app_locale", "ar");
    store->setBool("app_language_chosen", true);
    start("ar");
    finishSplash();
    auto *onboarding = qobject_cast<OnboardingScreen *>(top());
    ASSERT_NE(onboarding, nullptr);
    EXPECT_EQ(onboarding->skipButton()->text(), QStringLiteral("تخطّي"));
    int writes = 0;
    QObject::connect(store.get(), &PreferenceStore::valueChanged,
                     [&](const QString &k) { writes += k == "onboarding_done"; });
    // Both clicks run without a return to the event loop. The onboarding screen must therefore
    // outlive the first one, and the second must neither store the flag again nor push another
    // home.
    onboarding->skipButton()->click();
    onboarding->skipButton()->click();
    EXPECT_EQ(writes, 1);
    EXPECT_NE(qobject_cast<HomeScreen *>(top()), nullptr);
}

TEST_F(FirstRunTest, AppearanceFollowsSettingsLive) {
    start("en_US");
    AppScope *scope = window->scope();
    RootNavigator *nav = window->navigator();
    // Defaults: seeded with the brand violet, accent as secondary.
    EXPECT_FALSE(scope->theme().scheme.dark);
    // Colours are written as alpha, red, green, blue: FF is opaque, followed by CD, AD and 80.
    EXPECT_EQ(scope->theme().scheme.secondary.rgba(), 0xFFCDAD80u);
    const QColor defaultPrimary = scope->theme().scheme.primary;

    settings->setThemeMode(ThemeMode::Dark);
    EXPECT_TRUE(scope->theme().scheme.dark);
    // The switch fades the old look out over 200 ms.
    EXPECT_EQ(window->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    // The old look is a label placed directly in the window and removed through deferred deletion,
    // so that event is delivered explicitly in each round of the wait.
    EXPECT_TRUE(eventually([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
    }));
    // Lightness runs from 0 to 255, so a value under 60 means that the dark scheme reached the
    // application's palette and not only the scope.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 60);

    settings->setThemeMode(ThemeMode::System);
    EXPECT_FALSE(scope->theme().scheme.dark);
    platformDark = true;
    // Changing platformDark notifies nobody, so the same mode is set again to have the platform
    // asked anew; the setter must not ignore an unchanged value here.
    settings->setThemeMode(ThemeMode::System);
    EXPECT_TRUE(scope->theme().scheme.dark);

    settings->setDesignFontScale(1.3);
    EXPECT_DOUBLE_EQ(scope->textScale(), 1.3);
    // Screens already open live in this navigator, so a rebuild for a new look would lose them.
    EXPECT_EQ(window->navigator(), nav); // the navigator is not rebuilt

    settings->setDesignAccent(0xFF00AA00);
    settings->setDesignPrimary(0xFF0055CC);
    EXPECT_EQ(scope->theme().scheme.secondary.rgba(), 0xFF00AA00u);
    // The chosen colour serves as a seed and the scheme derives its own primary from it, so the
    // test asks only that it changed, while the accent is taken over exactly.
    EXPECT_NE(scope->theme().scheme.primary, defaultPrimary);

    settings->resetDesign();
    // platformDark is still true, so following the system would give a dark scheme; Light is set
    // explicitly to compare with the default light colours.
    settings->setThemeMode(ThemeMode::Light);
    EXPECT_EQ(scope->theme().scheme.secondary.rgba(), 0xFFCDAD80u);
    EXPECT_EQ(scope->theme().scheme.primary, defaultPrimary);
    EXPECT_DOUBLE_EQ(scope->textScale(), 1.0);

    // A change that leaves the look alone does not restyle the application.
    int restyles = 0;
    QObject::connect(scope, &AppScope::appearanceChanged, [&] { ++restyles; });
    settings->saveLastRead(2, 255);
    settings->setAudioSpeed(1.5);
    EXPECT_EQ(restyles, 0);

    settings->setAppLocale("ar");
    // Language and layout direction change together and are announced once, so open screens
    // restyle a single time.
    EXPECT_EQ(restyles, 1);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(l10n::isArabic());
    EXPECT_EQ(window->windowTitle(), QString("Nuravo App"));
}

// Language, theme, theme mode and text scale change the screens already
// open: the reader, a settings screen pushed over it and a sheet over that.
TEST_F(FirstRunTest, OpenScreensFollowEveryAppearanceChange) {
    store->setBool("app_language_chosen", true);
    store->setString("app_locale", "en");
    store->setBool("onboarding_done", true);
    start("en_US");
    finishSplash();
    ASSERT_NE(qobject_cast<HomeScreen *>(top()), nullptr);
    // The scope is what connects the reader to the settings, so every later change has to reach it
    // through that object.
    auto *reader = new MushafPage(window->scope());
    window->navigator()->push(reader);
    QWidget *settingsPage = FeatureScreens::open(top(), QStringLiteral("settings"));
    ASSERT_NE(settingsPage, nullptr);
    auto *sheet = new Sheet(settingsPage);
    // Titles and buttons receive both languages when they are made, which is what lets them switch
    // their text later without being built again.
    QLabel *sheetTitle = sheet->addTitle(0, QStringLiteral("حجم الخط"), QStringLiteral("Text size"));
    auto *sheetButton =
        new ActionButton(QStringLiteral("تم"), QStringLiteral("Done"), 0, ActionButton::Variant::Filled);
    sheet->footer()->addWidget(sheetButton);
    sheet->show();
    QCoreApplication::processEvents();
    auto *settingsTitle = settingsPage->findChild<QLabel *>(QStringLiteral("titleLabel"));
    ASSERT_NE(settingsTitle, nullptr);
    ASSERT_NE(reader->errorLabel(), nullptr); // no mushaf data in the tests: its notice stands for the page
    EXPECT_EQ(settingsTitle->text(), QStringLiteral("Settings"));
    EXPECT_EQ(sheetTitle->text(), QStringLiteral("Text size"));

    settings->setAppLocale("ar");
    QCoreApplication::processEvents();
    EXPECT_EQ(settingsTitle->text(), QStringLiteral("الإعدادات"));
    EXPECT_EQ(reader->errorLabel()->text(), QStringLiteral("تعذّر تحميل بيانات المصحف"));
    EXPECT_EQ(sheetTitle->text(), QStringLiteral("حجم الخط"));
    EXPECT_EQ(sheetButton->text(), QStringLiteral("تم"));
    // Direction is checked on each layer separately, as a pushed screen or a sheet could keep the
    // direction it was opened with.
    for (QWidget *w : {static_cast<QWidget *>(reader), settingsPage, sheet->panel()})
        EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft) << w->objectName().toStdString();

    // Taken before the switch, so the next checks can tell a real change of the palette from one
    // that was dark all along.
    const QColor lightSurface = settingsPage->palette().color(QPalette::Window);
    settings->setThemeMode(ThemeMode::Dark);
    QCoreApplication::processEvents();
    const ColorScheme dark = window->scope()->theme().scheme;
    ASSERT_TRUE(dark.dark);
    EXPECT_NE(settingsPage->palette().color(QPalette::Window), lightSurface);
    EXPECT_EQ(settingsPage->palette().color(QPalette::Window).rgba(), dark.surface.rgba());
    EXPECT_EQ(settingsTitle->palette().color(QPalette::WindowText).rgba(), dark.onSurface.rgba());
    EXPECT_EQ(sheet->textColor(), dark.onSurface);
    EXPECT_EQ(sheetTitle->palette().color(QPalette::WindowText).rgba(), dark.onSurface.rgba());
    EXPECT_EQ(sheetButton->fillColor(), dark.primary);

    settings->setDesignAccent(0xFF00AA00);
    settings->setDesignPrimary(0xFF0055CC);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheetButton->fillColor(), window->scope()->theme().scheme.primary);
    EXPECT_NE(sheetButton->fillColor(), dark.primary);

    // The text scale is still 1.0 here, so this is the base size: a title measured at 20 pixels,
    // for instance, must become qRound(20 * 1.3) = 26.
    const int before = QFontInfo(sheetTitle->font()).pixelSize();
    settings->setDesignFontScale(1.3);
    QCoreApplication::processEvents();
    EXPECT_EQ(QFontInfo(sheetTitle->font()).pixelSize(), qRound(before * 1.3));
    EXPECT_EQ(QFontInfo(settingsTitle->font()).pixelSize(),
              qRound(Kit::pixelSize(Kit::TextStyle::Title) * 1.3));

    // Going back to English shows that the change works in both directions and leaves no Arabic
    // text or right-to-left layout behind.
    settings->setAppLocale("en");
    QCoreApplication::processEvents();
    EXPECT_EQ(settingsTitle->text(), QStringLiteral("Settings"));
    EXPECT_EQ(sheetTitle->text(), QStringLiteral("Text size"));
    EXPECT_EQ(sheet->panel()->layoutDirection(), Qt::LeftToRight);
    sheet->dismiss();
}
} // namespace

// Without the mushaf data the home shell says so instead of failing.
TEST_F(FirstRunTest, HomeWithoutMushafDataShowsAnError) {
    store->setBool("app_language_chosen", true);
    store->setString("app_locale", "en");
    store->setBool("onboarding_done", true);
    start("en_US");
    // The next screen is requested directly, without ending the splash, so the navigator does not
    // show it.
    auto *home = qobject_cast<HomeScreen *>(window->nextAfterSplash());
    ASSERT_NE(home, nullptr);
    // The test takes ownership of that screen. It and the page below are destroyed at the end of
    // the body, before TearDown() destroys the window whose scope they use.
    std::unique_ptr<QWidget> owned(home);
    MushafPage page(window->scope());
    EXPECT_EQ(page.mushaf(), nullptr);
    ASSERT_NE(page.errorLabel(), nullptr);
    EXPECT_EQ(page.errorLabel()->text(), QStringLiteral("The mushaf data could not be loaded"));
}

// The mushaf takes tajweed, the text scale and the page colours from the
// application settings, before any page is shown and whenever one of them
// changes; any other change of the settings (the last read ayah of every
// page turn) announces none of them.
TEST_F(FirstRunTest, TheMushafFollowsTheReadingSettings) {
    // Written before start(), so the values must already be in effect when the window has been
    // built, without any change signal.
    store->setBool("quran_tajweed", true);
    store->setDouble("quran_scale", 1.5);
    store->setInt("quran_bg", 3);
    start("en_US");
    ReadingPrefs *installed = ReadingPrefs::installed();
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(installed->tajweedEnabled());
    EXPECT_DOUBLE_EQ(installed->textScale(), 1.5);
    EXPECT_TRUE(installed->pageColors().isDark);
    QStringList changes;
    QObject::connect(installed, &ReadingPrefs::tajweedChanged, [&] { changes << "tajweed"; });
    QObject::connect(installed, &ReadingPrefs::textScaleChanged, [&] { changes << "scale"; });
    QObject::connect(installed, &ReadingPrefs::pageColorsChanged, [&] { changes << "colours"; });
    settings->saveLastRead(18, 10);
    // The application's theme and the page colours are separate settings, so switching the theme
    // to dark must not announce new page colours.
    settings->setThemeMode(ThemeMode::Dark);
    EXPECT_TRUE(changes.isEmpty());
    settings->setQuranTajweed(false);
    settings->setQuranScale(1.2);
    settings->setQuranBg(0);
    // Setting the same background again must stay silent; otherwise the list below would hold
    // "colours" twice.
    settings->setQuranBg(0);
    EXPECT_EQ(changes, (QStringList{"tajweed", "scale", "colours"}));
    EXPECT_FALSE(installed->tajweedEnabled());
    EXPECT_DOUBLE_EQ(installed->textScale(), 1.2);
    // The pages turn light with background 0 although the application theme is still dark from the
    // step above.
    EXPECT_FALSE(installed->pageColors().isDark);
    // A zoom gesture's scale is stored through it, clamped by the settings.
    installed->setTextScale(3.6);
    // The request was 3.6 and the settings allow at most 3.0, so the limit holds for values
    // arriving from the reader as well.
    EXPECT_DOUBLE_EQ(settings->quranScale(), 3.0);
    window.reset();
    // The window installs these preferences and takes them away when it is destroyed, so nobody is
    // left with a pointer to a dead object.
    EXPECT_EQ(ReadingPrefs::installed(), nullptr);
}
