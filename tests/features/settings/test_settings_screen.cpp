#include "app/nuravo_app.h"
#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/app/startup_runner.h"
#include "core/desktop/startup_launch.h"
#include "core/l10n/l10n.h"
#include "core/notifications/desktop_azan.h"
#include "core/settings/app_settings.h"
#include "core/speech/whisper_model_store.h"
#include "core/sync/sync_service.h"
#include "features/settings/settings_actions.h"
#include "features/settings/settings_screen.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/app_scope.h"
#include "widgets/focus_ring.h"
#include "widgets/root_navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// The root view over a fresh store, past the first-run flow; the page is
// pushed on its navigator so that theme and language follow as in the app.
class SettingsTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.sqlite")};
    AppSettings settings{&store};
    std::unique_ptr<NuravoApp> app;
    QPointer<SettingsScreen> page;
    std::unique_ptr<StartupLaunch> launch;

    void SetUp() override {
        SettingsScreen::fatihaDownloaded = [] { return false; };
        PreferenceStore::setInstance(&store);
        NuravoApp::platformIsDark = [] { return false; };
        NuravoApp::systemLocale = [] { return QLocale(QStringLiteral("en")); };
        launch = std::make_unique<StartupLaunch>(QStringLiteral("nuravo-test"),
                                                 QStringLiteral("/usr/bin/true"), dir.filePath("autostart"));
        SettingsScreen::startupLaunch = launch.get();
        settings.load();
        app = std::make_unique<NuravoApp>(&settings, nullptr, nullptr);
        app->resize(420, 860);
        app->show();
    }
    void TearDown() override {
        app.reset();
        SettingsScreen::startupLaunch = nullptr;
        PreferenceStore::setInstance(nullptr);
        l10n::setCurrentLocale(std::nullopt);
    }
    SettingsScreen *open(bool embedded) {
        page = new SettingsScreen(embedded);
        app->navigator()->push(page);
        QTest::qWait(20);
        return page;
    }
    template <typename T> T *find(const QString &name) { return page ? page->findChild<T *>(name) : nullptr; }
    // Whatever the page rebuilds happens on the next turn of the event loop.
    void settle() { QTest::qWait(20); }
    // What a second reader of the store sees.
    std::unique_ptr<AppSettings> rereadStore() {
        auto other = std::make_unique<AppSettings>(&store);
        other->load();
        return other;
    }
};

// At the narrowest window the page-background chips wrap rather than cut
// their names ("Cream", "White").
TEST_F(SettingsTest, BackgroundChipsKeepTheirNamesWhole) {
    open(true);
    settle();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto *chip = find<QAbstractButton>(QStringLiteral("bg_%1").arg(i));
        ASSERT_NE(chip, nullptr);
        EXPECT_GE(chip->width(), chip->sizeHint().width());
        EXPECT_GE(chip->parentWidget()->width() - chip->geometry().right(), 0);
    }
}

TEST_F(SettingsTest, RowsWriteTheirKeysAndThePageShowsTheStoredValue) {
    open(true);
    struct Case {
        const char *control;
        std::function<bool(const AppSettings &)> stored;
    };
    const QList<Case> cases{
        {"theme_1", [](const AppSettings &s) { return s.themeMode() == ThemeMode::Dark; }},
        {"theme_2", [](const AppSettings &s) { return s.themeMode() == ThemeMode::System; }},
        {"theme_0", [](const AppSettings &s) { return s.themeMode() == ThemeMode::Light; }},
        {"language_1", [](const AppSettings &s) { return s.localeCode() == QStringLiteral("en"); }},
        {"timeFormat_2", [](const AppSettings &s) { return s.timeFormat() == 2; }},
        {"timeFormat_1", [](const AppSettings &s) { return s.timeFormat() == 1; }},
        {"bg_3", [](const AppSettings &s) { return s.quranBg() == 3; }},
        {"bg_1", [](const AppSettings &s) { return s.quranBg() == 1; }},
        {"language_0", [](const AppSettings &s) { return s.localeCode() == QStringLiteral("ar"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        auto *button = find<QAbstractButton>(QString::fromLatin1(c.control));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        EXPECT_TRUE(c.stored(settings));
        EXPECT_TRUE(c.stored(*rereadStore()));
        // The rebuilt page marks the new value.
        auto *shown = find<QAbstractButton>(QString::fromLatin1(c.control));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isChecked());
    }

    auto *tajweed = find<QCheckBox>("tajweed");
    ASSERT_NE(tajweed, nullptr);
    const bool before = settings.quranTajweed();
    tajweed->click();
    settle();
    EXPECT_EQ(rereadStore()->quranTajweed(), !before);
    EXPECT_EQ(find<QCheckBox>("tajweed")->isChecked(), !before);
}

TEST_F(SettingsTest, TheAppFollowsThemeLanguageAndDirectionLive) {
    settings.setAppLocale(QStringLiteral("ar"));
    settings.setThemeMode(ThemeMode::Light);
    open(false);
    QTest::mouseClick(find<QAbstractButton>("theme_1"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(app->isDarkNow());
    EXPECT_EQ(app->scope()->theme().scheme.surface, AppTheme::dark().scheme.surface);

    QTest::mouseClick(find<QAbstractButton>("language_1"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(l10n::isArabic());
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    // The page itself was built again in English.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto labels = page->findChildren<QLabel *>();
        return std::any_of(labels.begin(), labels.end(),
                           [](QLabel *l) { return l->text() == QStringLiteral("Mushaf display"); });
    }));
    QTest::mouseClick(find<QAbstractButton>("language_0"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(l10n::isArabic());
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
}

// A value changed from the keyboard builds the page again: the keyboard
// stays on the control that changed it, with its ring, so the walk through
// the page goes on from there (it fell back to the window's first control).
TEST_F(SettingsTest, TheKeyboardStaysOnTheControlThatChangedAValue) {
    settings.setThemeMode(ThemeMode::Light);
    open(true);
    settle();
    QApplication::setActiveWindow(app.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    for (const char *name : {"theme_1", "bg_1", "tajweed", "timeFormat_2", "language_1"}) {
        SCOPED_TRACE(name);
        QPointer<QAbstractButton> control = find<QAbstractButton>(name);
        ASSERT_NE(control, nullptr);
        find<QScrollArea>(QStringLiteral("settingsScroll"))->ensureWidgetVisible(control);
        app->setAttribute(Qt::WA_KeyboardFocusChange); // the keyboard has been used
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(FocusRing::target(), control.data());
        QTest::keyClick(control, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !control; })) << "the page was built again";
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QWidget *now = QApplication::focusWidget();
            return now && now->objectName() == QLatin1String(name) && FocusRing::target() == now;
        })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");
    }
}

// Tab walks the page's controls, never a heading: the "Appearance" heading
// that leads to the account page is for the pointer only (nothing on it
// shows that it reacts), so Tab from Desktop's switch goes to the theme.
TEST_F(SettingsTest, TabNeverStopsOnAHeading) {
    open(true);
    settle();
    QApplication::setActiveWindow(app.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    auto *heading = find<QWidget>(QStringLiteral("appearanceHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->focusPolicy() & Qt::TabFocus, 0);
    auto *theme = find<QAbstractButton>(QStringLiteral("theme_0"));
    ASSERT_NE(theme, nullptr);
    // The walk from the Desktop section's switch goes straight to the theme's choice.
    QStringList walk;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : app.get(), Qt::Key_Tab);
        if (QWidget *w = QApplication::focusWidget()) {
            walk << w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
            EXPECT_NE(w, heading) << "Tab stopped on the Appearance heading";
        }
    }
    const qsizetype at = walk.indexOf(QStringLiteral("launchAtLogin/QCheckBox"));
    ASSERT_GE(at, 0) << walk.join(", ").toStdString();
    ASSERT_LT(at + 1, walk.size());
    EXPECT_TRUE(walk.at(at + 1).startsWith(QStringLiteral("theme_"))) << walk.join(", ").toStdString();
    // A click on it still opens the account page.
    const int pages = app->navigator()->count();
    QTest::mouseClick(heading, Qt::LeftButton, {}, QPoint(10, heading->height() / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->navigator()->count() == pages + 1; }));
}

TEST_F(SettingsTest, EmbeddedAndStandAloneFrames) {
    // No stored language: Arabic is marked.
    store.remove(QStringLiteral("app_locale"));
    settings.load();
    ASSERT_FALSE(settings.localeCode().has_value());
    open(true);
    EXPECT_EQ(page->findChild<QWidget *>("titleBar"), nullptr);
    EXPECT_TRUE(find<QAbstractButton>("language_0")->isChecked());
    // Room below the last card for the floating tab bar.
    EXPECT_EQ(page->scrollArea()->widget()->layout()->contentsMargins().bottom(), 140);

    open(false);
    auto *title = page->findChild<QLabel *>("titleLabel");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), l10n::tr(QStringLiteral("الإعدادات"), QStringLiteral("Settings")));
    EXPECT_EQ(page->scrollArea()->widget()->layout()->contentsMargins().bottom(), 16);
}

TEST_F(SettingsTest, ZoomIsWrittenOnceAtTheEndOfADrag) {
    settings.setQuranScale(1.0);
    open(true);
    QSignalSpy changes(&settings, &AppSettings::changed);
    auto *slider = find<QSlider>("zoomSlider");
    ASSERT_NE(slider, nullptr);
    slider->setSliderDown(true);
    for (int position : {1, 2, 3, 5})
        slider->setValue(position);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_DOUBLE_EQ(settings.quranScale(), 1.0);
    EXPECT_DOUBLE_EQ(page->shownScale(), 2.25);
    EXPECT_EQ(find<QLabel>("zoomValue")->text(), QStringLiteral("2.25×"));
    slider->setSliderDown(false);
    settle();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_DOUBLE_EQ(rereadStore()->quranScale(), 2.25);
    EXPECT_EQ(find<QLabel>("zoomValue")->text(), QStringLiteral("2.25×"));
}

// 1.00× is the slider's start: the right end in Arabic, the left in English,
// also after the language changes while the page is open.
TEST_F(SettingsTest, ZoomHandleStartsAtTheReadingDirectionsStart) {
    settings.setQuranScale(1.0);
    auto handleOnRight = [this] {
        auto *slider = find<QSlider>("zoomSlider");
        EXPECT_NE(slider, nullptr);
        if (!slider)
            return false;
        QStyleOptionSlider opt;
        opt.initFrom(slider);
        opt.orientation = slider->orientation();
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = slider->sliderPosition();
        opt.sliderValue = slider->value();
        // As QSlider itself: the direction goes into upsideDown.
        opt.upsideDown = slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft);
        opt.direction = Qt::LeftToRight;
        const QRect handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
        return handle.center().x() > slider->width() / 2;
    };
    for (bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "embedded" : "stand-alone");
        settings.setAppLocale("ar");
        settle();
        open(embedded);
        EXPECT_TRUE(handleOnRight());
        QTest::mouseClick(find<QAbstractButton>("language_1"), Qt::LeftButton);
        settle();
        EXPECT_FALSE(handleOnRight());
        QTest::mouseClick(find<QAbstractButton>("language_0"), Qt::LeftButton);
        settle();
        EXPECT_TRUE(handleOnRight());
        app->navigator()->pop();
    }
}

TEST_F(SettingsTest, HighlightSwatchesMarkTheStoredColourAndStoreATappedOne) {
    settings.setAyahHighlightColor(0xFF123456); // not in the palette
    open(true);
    auto selectedIn = [&](const char *row) {
        QList<quint32> marked;
        for (QWidget *w : find<QWidget>(QString::fromLatin1(row))->findChildren<QWidget *>())
            if (w->property("selected").toBool())
                marked << w->property("argb").value<quint32>();
        return marked;
    };
    EXPECT_TRUE(selectedIn("ayahHighlight").isEmpty());
    EXPECT_EQ(selectedIn("wordHighlight"), QList<quint32>{settings.wordHighlightColor()});

    for (QWidget *w : find<QWidget>("ayahHighlight")->findChildren<QWidget *>())
        if (w->property("argb").value<quint32>() == SettingsScreen::highlightPalette().at(4))
            QTest::mouseClick(w, Qt::LeftButton);
    settle();
    EXPECT_EQ(rereadStore()->ayahHighlightColor(), SettingsScreen::highlightPalette().at(4));
    EXPECT_EQ(selectedIn("ayahHighlight"), QList<quint32>{SettingsScreen::highlightPalette().at(4)});
}

TEST_F(SettingsTest, AChangeMadeElsewhereShowsAtOnce) {
    open(true);
    settings.setQuranBg(2);
    settings.setQuranScale(1.5);
    settle();
    EXPECT_TRUE(find<QAbstractButton>("bg_2")->isChecked());
    EXPECT_EQ(find<QLabel>("zoomValue")->text(), QStringLiteral("1.50×"));
}

TEST_F(SettingsTest, LaunchAtLoginOnOffAndFailure) {
    open(true);
    auto box = [&] { return find<QCheckBox>("launchAtLogin"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return box() && box()->isEnabled(); }));
    EXPECT_FALSE(box()->isChecked());
    box()->click();
    EXPECT_TRUE(box()->isChecked());
    EXPECT_TRUE(launch->isEnabled());
    box()->click();
    EXPECT_FALSE(box()->isChecked());
    EXPECT_FALSE(launch->isEnabled());

    // A registration that cannot be written falls back to off.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StartupLaunch failing(QStringLiteral("nuravo-test"), QStringLiteral("/usr/bin/true"),
                          dir.filePath("blocked/autostart"));
    SettingsScreen::startupLaunch = &failing;
    box()->click();
    EXPECT_FALSE(box()->isChecked());
    EXPECT_TRUE(box()->isEnabled());
}
TEST_F(SettingsTest, DeleteMyDataFromThePage) {
    TestBackend backend;
    TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
    ASSERT_TRUE(backend.start());
    backend.route("POST", "/api/device/delete-data", Access::Public, [](const BackendRequest &) {
        return BackendReply::json({{"ok", true}});
    });
    ApiClient::instance().setBaseUrl(backend.baseUrl());
    const auto savedHooks = SyncService::reloadHooks();
    SyncService::reloadHooks() = {[this]() -> QCoro::Task<> {
        settings.load();
        co_return;
    }};
    settings.setQuranScale(2.5);
    open(true);
    auto confirm = [&](bool yes) {
        QTest::mouseClick(find<QWidget>("deleteMyData"), Qt::LeftButton);
        auto *alert = app->findChild<QWidget *>("deleteDataConfirm");
        ASSERT_NE(alert, nullptr);
        auto *button = alert->findChild<QAbstractButton *>(yes ? "alertConfirm" : "alertCancel");
        ASSERT_NE(button, nullptr);
        button->click();
    };
    // Cancel sends nothing and changes nothing.
    confirm(false);
    settle();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_FALSE(page->isDeleting());

    confirm(true);
    EXPECT_TRUE(page->isDeleting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isDeleting(); }, 20000));
    EXPECT_EQ(backend.requests().size(), 1);
    settle();
    // The page shows the defaults the reloaded settings put in place.
    EXPECT_EQ(find<QLabel>("zoomValue")->text(), QStringLiteral("1.00×"));
    auto *snack = app->findChild<QLabel *>("snackBar");
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(),
              l10n::tr(QStringLiteral("تم حذف بياناتك. أعد تشغيل التطبيق لتطبيق التغييرات."),
                       QStringLiteral("Your data was deleted. Restart the app to apply changes.")));
    SyncService::reloadHooks() = savedHooks;
}

// A build without a server address still deletes the data on this device
// after the confirmation, and says the server part could not be done.
TEST_F(SettingsTest, DeleteMyDataWithoutAServerClearsThisDevice) {
    ApiClient noServer;
    ASSERT_TRUE(noServer.baseUrl().isEmpty());
    ApiClient::setInstance(&noServer);
    const auto savedHooks = SyncService::reloadHooks();
    SyncService::reloadHooks() = {[this]() -> QCoro::Task<> {
        settings.load();
        co_return;
    }};
    settings.setQuranScale(2.5);
    open(true);
    QTest::mouseClick(find<QWidget>("deleteMyData"), Qt::LeftButton);
    auto *alert = app->findChild<QWidget *>("deleteDataConfirm");
    ASSERT_NE(alert, nullptr);
    alert->findChild<QAbstractButton *>("alertConfirm")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isDeleting(); }, 20000));
    settle();
    EXPECT_EQ(find<QLabel>("zoomValue")->text(), QStringLiteral("1.00×"));
    auto *snack = app->findChild<QLabel *>("snackBar");
    ASSERT_NE(snack, nullptr);
    EXPECT_TRUE(snack->text().contains(l10n::tr(QStringLiteral("هذه النسخة من التطبيق بلا عنوان للخادم"),
                                                QStringLiteral("no server address"))))
        << snack->text().toStdString();
    SyncService::reloadHooks() = savedHooks;
    ApiClient::setInstance(nullptr);
}
} // namespace

namespace {
// Records what the azan test asks of its player.
struct FakeAzanPlayer : AzanPlayer {
    QStringList *log;
    bool assetsInstalled = true; // the built-in azans came with the build
    explicit FakeAzanPlayer(QStringList *l) : log(l) {}
    bool playFile(const QString &path, std::function<void()>, QString *) override {
        if (!QFileInfo::exists(path))
            return false;
        *log << "file:" + path;
        return true;
    }
    bool playAsset(const QString &asset, std::function<void()>, QString *) override {
        if (!assetsInstalled)
            return false;
        *log << "asset:" + asset;
        return true;
    }
    void stop() override { *log << "stop"; }
};

class SettingsActionsTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsActions::azanPlayerFactory = [this] { return std::make_unique<FakeAzanPlayer>(&played); };
        SettingsTest::SetUp();
        WhisperModelStore::Config config;
        config.directory = models.path();
        // Nothing listens there: the download fails at its first connection.
        config.baseUrl = [] { return QStringLiteral("https://127.0.0.1:9"); };
        config.sha256 = [this] { return digest; };
        model = std::make_unique<WhisperModelStore>(config);
        WhisperModelStore::setInstance(model.get());
    }
    void TearDown() override {
        SettingsTest::TearDown();
        SettingsScreen::fatihaDownloaded = [] { return false; };
        SettingsScreen::fatihaDownload = {};
        WhisperModelStore::setInstance(nullptr);
        SettingsActions::azanPlayerFactory = [] { return createMediaAzanPlayer(); };
    }
    QWidget *overlay(const char *name) const { return app->findChild<QWidget *>(QString::fromLatin1(name)); }
    QString digest = QString(64, QLatin1Char('a')); // the release's model digest
    QString lastSnack() const {
        const auto bars = app->findChildren<QLabel *>("snackBar");
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
    void placeModel() {
        QFile f(model->_diskPath());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(f).absolutePath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(WhisperModelStore::kMinimumBytes));
    }

    QStringList played;
    QTemporaryDir models;
    std::unique_ptr<WhisperModelStore> model;
};
} // namespace

TEST_F(SettingsActionsTest, SmartRecitationWithTheModelPresentIsOnAtOnceAndOffNeverAsks) {
    placeModel();
    open(true);
    QCoro::waitFor(page->onSmartRecitation(true));
    EXPECT_TRUE(settings.smartRecitation());
    EXPECT_EQ(overlay("modelDownloadConfirm"), nullptr);
    QCoro::waitFor(page->onSmartRecitation(false));
    EXPECT_FALSE(settings.smartRecitation());
    EXPECT_EQ(overlay("modelDownloadConfirm"), nullptr);
}

TEST_F(SettingsActionsTest, MissingModelIsAskedForAndAFailedDownloadLeavesItOff) {
    open(true);
    for (const char *answer : {"alertCancel", "alertConfirm"}) {
        SCOPED_TRACE(answer);
        bool finished = false;
        StartupRunner::detach([](SettingsScreen *p, bool *done) -> QCoro::Task<> {
            co_await p->onSmartRecitation(true);
            *done = true;
        }(page, &finished));
        ASSERT_TRUE(QTest::qWaitFor([this] { return overlay("modelDownloadConfirm"); }, 10000));
        QTest::mouseClick(overlay("modelDownloadConfirm")->findChild<QPushButton *>(answer), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
        settle();
        EXPECT_FALSE(settings.smartRecitation());
        auto *progress = qobject_cast<ModelDownloadDialog *>(overlay("modelDownloadDialog"));
        EXPECT_TRUE(!progress || progress->isClosed());
    }
    EXPECT_EQ(lastSnack(), "Model download failed. Check your connection and try later.");
}

// A build without the model's digest offers no download it would refuse.
TEST_F(SettingsActionsTest, WithoutAModelDigestSmartRecitationSaysItIsNotConfigured) {
    digest.clear();
    open(true);
    const auto smartSwitch = [this] { return page->findChild<QCheckBox *>("smartRecitation"); };
    ASSERT_NE(smartSwitch(), nullptr);
    smartSwitch()->click(); // as the user turns it on
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !lastSnack().isEmpty() || overlay("modelDownloadConfirm"); }, 10000));
    if (QWidget *ask = overlay("modelDownloadConfirm")) {
        ADD_FAILURE() << "a download was offered";
        QTest::mouseClick(ask->findChild<QPushButton *>("alertCancel"), Qt::LeftButton);
    }
    settle();
    EXPECT_FALSE(settings.smartRecitation());
    EXPECT_EQ(overlay("modelDownloadDialog"), nullptr);
    EXPECT_EQ(lastSnack(), "On-device recognition is not configured in this build.");
    // The switch shows the setting, not the tap.
    ASSERT_NE(smartSwitch(), nullptr);
    EXPECT_FALSE(smartSwitch()->isChecked());
    // A model already in place is used as before.
    placeModel();
    QCoro::waitFor(page->onSmartRecitation(true));
    EXPECT_TRUE(settings.smartRecitation());
}

TEST_F(SettingsActionsTest, AzanTestPlaysTheFirstBuiltInForACustomAzanAndStopsOnClose) {
    open(true);
    FakeAzanPlayer player(&played);
    StartupRunner::detach(SettingsActions::diagnoseAzan(page, player, "custom"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return overlay("azanDiagnosis"); }, 10000));
    EXPECT_EQ(played, QStringList{"asset:" + PrayerSounds::builtInAzans().first().asset});
    // A tap beside the card closes it, and the sound with it.
    QTest::mouseClick(overlay("azanDiagnosis"), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return played.size() == 2; }, 10000));
    EXPECT_EQ(played.last(), "stop");
}

// Without a built-in azan installed, the test plays the user's own file, or
// says there is nothing to play and how to choose a file; it never claims a
// sound that is not playing.
TEST_F(SettingsActionsTest, AzanTestWithNothingToPlaySaysSo) {
    open(true);
    QTemporaryDir files;
    const QString own = files.filePath("azan.mp3");
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID3");
    }
    struct Case {
        const char *what;
        std::optional<QString> custom;
        QStringList played;
        const char *says;
    };
    const Case cases[] = {
        {"nothing chosen", std::nullopt, {}, "There is no azan sound to play"},
        {"chosen file gone", files.filePath("gone.mp3"), {}, "There is no azan sound to play"},
        {"own file chosen", own, {"file:" + own}, "The azan is playing now"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        played.clear();
        FakeAzanPlayer player(&played);
        player.assetsInstalled = false;
        StartupRunner::detach(SettingsActions::diagnoseAzan(page, player, "custom", c.custom));
        ASSERT_TRUE(QTest::qWaitFor([this] { return overlay("azanDiagnosis"); }, 10000));
        QString text;
        for (const QLabel *label : overlay("azanDiagnosis")->findChildren<QLabel *>())
            text += label->text() + "\n";
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        EXPECT_EQ(text.contains("Upload azan from phone"), c.played.isEmpty()) << text.toStdString();
        EXPECT_EQ(played, c.played);
        QTest::mouseClick(overlay("azanDiagnosis")->findChild<QPushButton *>("azanDiagnosisStop"),
                          Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !overlay("azanDiagnosis"); }, 10000));
    }
}

TEST_F(SettingsActionsTest, AlFatihaDownloadStatusAndTheCardsLock) {
    bool onDisk = false;
    int downloads = 0;
    std::optional<std::runtime_error> thrown;
    SettingsScreen::fatihaDownloaded = [&] { return onDisk; };
    SettingsScreen::fatihaDownload = [&]() -> QCoro::Task<> {
        ++downloads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (thrown)
            throw *thrown;
    };
    open(true);
    auto status = [this] { return page->fatihaStatus().value_or(QString()); };

    // Failing inside the audio part: the attempt still counts as started.
    StartupRunner::detach(page->downloadAlFatiha());
    EXPECT_TRUE(page->downloadingFatiha());
    StartupRunner::detach(page->downloadAlFatiha()); // a second tap while it runs does nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->downloadingFatiha(); }, 10000));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(status(), "Download started. Wait until it finishes, then try airplane mode.");
    EXPECT_TRUE(settings.offlineFatihaRequested());

    // An error thrown out of the audio part.
    store.remove("offline_fatiha_requested");
    settings.load();
    thrown = std::runtime_error("no audio");
    QCoro::waitFor(page->downloadAlFatiha());
    EXPECT_EQ(status(), "Download failed. Check your internet connection.");
    EXPECT_FALSE(settings.offlineFatihaRequested());

    thrown.reset();
    onDisk = true;
    QCoro::waitFor(page->downloadAlFatiha());
    EXPECT_TRUE(page->fatihaReady());
    EXPECT_EQ(status(), "Surah Al-Fatiha is ready for offline listening.");
    QCoro::waitFor(page->downloadAlFatiha()); // ready: the card no longer starts one
    EXPECT_EQ(downloads, 3);
}
