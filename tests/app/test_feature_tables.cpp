#include "app/feature_tables.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/shell/home_dashboard.h"
#include "features/shell/home_screen.h"
#include "features/shell/more_screen.h"
#include "features/shell/wide_shell.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Nothing listens here: the screens' first requests fail at once.
constexpr auto kNoBackend = "https://127.0.0.1:1/backend/public";

class FeatureTablesTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.sqlite")};
    AppSettings settings{&store};
    ApiClient client;
    MemoryTokenStore tokens;
    AuthService auth{client, tokens, &store};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    RootNavigator *nav = nullptr;

    void SetUp() override {
        PreferenceStore::setInstance(&store);
        store.setString("api_base_url", kNoBackend);
        client.setBaseUrl(kNoBackend);
        auto *scope = new AppScope(&settings, window.get());
        scope->setAuth(&auth);
        scope->attachTo(window.get());
        nav = new RootNavigator(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(nav);
        window->resize(1000, 760);
        window->show();
        FeatureTables::installAll();
    }
    void TearDown() override {
        window.reset();
        PreferenceStore::setInstance(nullptr);
    }
};

bool showsText(QWidget *page, const QString &text) {
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->text() == text)
            return true;
    return false;
}

// Every registered key opens its own screen (never the stand-in page) under
// its title, in both languages; a screen with its own bar shows the same
// title as the table.
TEST_F(FeatureTablesTest, EveryKeyOpensItsScreenWithItsTitle) {
    const QStringList keys = FeatureScreens::keys();
    ASSERT_GE(keys.size(), 39);
    struct Lang {
        const char *locale;
        const char *FeatureScreens::Text::*text;
    };
    for (const Lang lang : {Lang{"ar", &FeatureScreens::Text::ar}, Lang{"en", &FeatureScreens::Text::en}}) {
        l10n::setCurrentLocale(QLocale(lang.locale));
        for (const QString &key : keys) {
            const FeatureScreens::Screen *screen = FeatureScreens::find(key);
            ASSERT_NE(screen, nullptr);
            const QString title = QString::fromUtf8(screen->title.*lang.text);
            EXPECT_EQ(FeatureScreens::title(key), title) << key.toStdString();
            QPointer<QWidget> page = FeatureScreens::open(window.get(), key);
            ASSERT_NE(page, nullptr) << key.toStdString();
            EXPECT_EQ(page->findChild<UnavailablePage *>(), nullptr) << key.toStdString();
            EXPECT_TRUE(showsText(page, title)) << key.toStdString() << " " << lang.locale;
            nav->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Every destination of the sidebar names what it opens: its label shares a
// word with the screen's title (or its catalogue label); and every screen
// the narrow home's tiles open is reached in the wide layout too.
TEST_F(FeatureTablesTest, EveryDestinationNamesWhatItOpensAndEveryTileIsReachedWide) {
    l10n::setCurrentLocale(QLocale("en"));
    using P = FeatureScreens::Place;
    // Words by their first five letters ("Memorize" names "Memorization").
    const auto words = [](const QString &text) {
        QSet<QString> out;
        for (const QString &w :
             text.toLower().split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts))
            if (w.size() > 2 && w != QLatin1String("the") && w != QLatin1String("my"))
                out << w.left(5);
        return out;
    };
    QStringList sidebarKeys;
    for (const ShellGroup &group : DesktopShell::groups())
        for (const char *key : group.keys) {
            sidebarKeys << QString::fromLatin1(key);
            const auto face = FeatureScreens::shown(QString::fromLatin1(key), P::Sidebar);
            ASSERT_TRUE(face) << key;
            QSet<QString> named = words(FeatureScreens::title(QString::fromLatin1(key)));
            if (const auto cat = FeatureScreens::shown(QString::fromLatin1(key), P::Catalogue))
                named += words(cat->label);
            named += words(face->title);
            EXPECT_TRUE(words(face->label).intersects(named))
                << key << ": \"" << face->label.toStdString() << "\" opens \""
                << FeatureScreens::title(QString::fromLatin1(key)).toStdString() << "\"";
        }
    QStringList catalogueKeys;
    for (const MoreSection &section : MoreScreen::buildSections(false, false))
        for (const auto &item : section.items)
            catalogueKeys << item.key;
    for (const FeatureScreens::Shown &tile :
         FeatureScreens::shownAll({"reader", "surah_list", "prayer", "qibla"}, P::Tile))
        EXPECT_TRUE(sidebarKeys.contains(tile.key) || catalogueKeys.contains(tile.key))
            << tile.key.toStdString();
}

// A face without a label or icon of its own shows the screen's; the shell
// and the dashboard find every key they name (a misspelt key would vanish).
TEST_F(FeatureTablesTest, WaysInShowTheirFacesAndFindEveryKey) {
    l10n::setCurrentLocale(QLocale("en"));
    using P = FeatureScreens::Place;
    const auto sidebar = FeatureScreens::shown(QStringLiteral("janazah"), P::Sidebar);
    ASSERT_TRUE(sidebar);
    EXPECT_EQ(sidebar->label, "Funeral Notices");
    const auto catalogue = FeatureScreens::shown(QStringLiteral("prayer"), P::Catalogue);
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->label, "Prayer Times");
    EXPECT_EQ(catalogue->icon, FeatureScreens::find(QStringLiteral("prayer"))->icon);
    EXPECT_EQ(catalogue->subtitle, "Based on your location");
    EXPECT_FALSE(FeatureScreens::shown(QStringLiteral("no_such_feature"), P::Sidebar));

    // The narrow tab bar's buttons and its tabs' title bars.
    struct Tab {
        const char *locale;
        QStringList labels, titles;
    };
    for (const Tab &t : {Tab{"en",
                             {"Home", "Mushaf", "My Recordings", "Funeral", "More", "Settings"},
                             {"My Recordings", "Funeral Announcements", "More", "Settings"}},
                         Tab{"ar",
                             {"الرئيسية", "المصحف", "تسجيلاتي", "الجنازة", "المزيد", "الإعدادات"},
                             {"تسجيلاتي", "إعلانات الجنازة", "المزيد", "الإعدادات"}}}) {
        l10n::setCurrentLocale(QLocale(t.locale));
        QStringList labels, titles;
        for (const FeatureScreens::Shown &tab : FeatureScreens::shownAll(HomeScreen::tabKeys(), P::TabBar))
            labels << tab.label;
        for (int tab = HomeScreen::RecordingsTab; tab <= HomeScreen::SettingsTab; ++tab)
            titles << HomeScreen::tabTitle(tab);
        EXPECT_EQ(labels, t.labels) << t.locale;
        EXPECT_EQ(titles, t.titles) << t.locale;
    }
    l10n::setCurrentLocale(QLocale("en"));

    // The shell's first destination is the reader: a stand-in here.
    const auto realReader = DesktopShell::readerBuilder;
    DesktopShell::readerBuilder = [] { return new QWidget; };
    auto *shell = new DesktopShell(window.get());
    DesktopShell::readerBuilder = realReader;
    EXPECT_EQ(shell->keys().size(), 24);
    EXPECT_EQ(shell->keys().last(), "more");
    auto *dashboard = new HomeDashboard(window.get());
    EXPECT_EQ(dashboard->findChildren<QWidget *>(QStringLiteral("featureTile")).size(), 4);
    for (const char *key : {"tracker_memorization", "tracker_ibadah_journal", "tracker_fasting",
                            "tracker_khatma_planner", "greet_profile", "greet_my_messages", "greet_janazah"})
        EXPECT_NE(dashboard->findChild<QWidget *>(QString::fromLatin1(key)), nullptr) << key;
}
} // namespace
