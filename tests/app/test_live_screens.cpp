// Every registered screen, already open, follows a switch of the interface
// language and of the theme made through the settings: what it shows then is
// what a screen opened afresh in the new language or theme shows.
#include "app/feature_tables.h"
#include "app/nuravo_app.h"
#include "core/api/api_client.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/settings/app_settings.h"
#include "features/community/contact_screens.h"
#include "features/devotions/adhkar_screen.h"
#include "features/devotions/hadith_screen.h"
#include "features/reader/quran_reader_screen.h"
#include "preference_store.h"
#include "surafolio_facade.h"
#include "widgets/feature_screens.h"
#include "widgets/kit_helpers.h"
#include "widgets/root_navigator.h"
#include "widgets/segmented_row.h"
#include "widgets/sheet.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Nothing listens here: the screens' first requests fail at once.
constexpr auto kNoBackend = "https://127.0.0.1:1/backend/public";

// Texts that are Latin (or Arabic) in both interface languages although a
// screen opened afresh may not show them at the moment of the comparison.
const QSet<QString> kSameInBothLanguages = {
    // Brand and names written in Latin letters whatever the language.
    QStringLiteral("Nuravo"),
};

bool hasLatin(const QString &s) {
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return s.contains(latin);
}
bool hasArabic(const QString &s) {
    static const QRegularExpression arabic(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    return s.contains(arabic);
}

struct Look {
    // Visible label and button texts, with their text colour.
    QHash<QString, QRgb> texts;
    // Widgets that hold a direction of their own, by direction.
    int fixedLtr = 0;
    int fixedRtl = 0;
    QRgb surface = 0;
};

Look lookOf(QWidget *page) {
    Look look;
    look.surface = page->palette().color(QPalette::Window).rgba();
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(page))
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        text = text.trimmed();
        if (!text.isEmpty())
            look.texts.insert(text, w->palette().color(w->foregroundRole()).rgba());
        if (w->testAttribute(Qt::WA_SetLayoutDirection))
            ++(w->layoutDirection() == Qt::RightToLeft ? look.fixedRtl : look.fixedLtr);
    }
    return look;
}

class LiveScreensTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.sqlite")};
    AppSettings settings{&store};
    ApiClient client;
    MemoryTokenStore tokens;
    AuthService auth{client, tokens, &store};
    std::unique_ptr<NuravoApp> window;

    void SetUp() override {
        PreferenceStore::setInstance(&store);
        store.setString("api_base_url", kNoBackend);
        store.setBool("app_language_chosen", true);
        store.setString("app_locale", "en");
        store.setBool("onboarding_done", true);
        client.setBaseUrl(kNoBackend);
        NuravoApp::platformIsDark = [] { return false; };
        NuravoApp::systemLocale = [] { return QLocale(QStringLiteral("en_US")); };
        settings.load();
        window = std::make_unique<NuravoApp>(&settings, &auth, nullptr);
        window->resize(1000, 760);
        window->show();
        FeatureTables::installAll();
    }
    // The mushaf's data (the surah names several screens list) loaded
    // before any screen is looked at, so every look shows the same data.
    static void SetUpTestSuite() { QCoro::waitFor(Surafolio::init()); }
    void TearDown() override {
        window.reset();
        PreferenceStore::setInstance(nullptr);
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The screen as a page of its own, or as the narrow home's tabs and the
    // shell hold it (embedded).
    bool embedded = false;
    QWidget *open(const QString &key) {
        QPointer<QWidget> page;
        if (embedded) {
            page = FeatureScreens::build(key, true);
            FeatureScreens::push(window.get(), page);
        } else {
            page = FeatureScreens::open(window.get(), key);
        }
        settle();
        if (!page)
            ADD_FAILURE() << "the screen closed itself";
        return page;
    }
    // Back to the window's first screen (a screen may have pushed one of its own).
    void close() {
        for (int i = 0; i < 5 && window->navigator()->count() > 1 && window->navigator()->pop(); ++i)
            settle();
        settle();
    }
    Look freshLook(const QString &key) {
        QPointer<QWidget> page = open(key);
        if (!page)
            return {};
        const Look look = lookOf(page);
        close();
        return look;
    }
    // Switches to Arabic and back to English: after each switch what shown()
    // gives shows the texts and the direction of a copy opened in that language.
    void expectFollowsLanguage(const std::function<QWidget *()> &shown, const Look &freshAr,
                               const Look &freshEn);
    // Switches to dark and back to light: after each switch what shown() gives
    // has the colours of a copy opened in that theme.
    void expectFollowsTheme(const std::function<QWidget *()> &shown, const Look &freshLight,
                            const Look &freshDark);
};

// The texts the switched screen shows in the old language only, where the
// screen opened in the new language does not show them ("" when none).
std::string staleTexts(const Look &switched, const Look &fresh, bool arabicNow) {
    QStringList stale;
    for (auto it = switched.texts.cbegin(); it != switched.texts.cend(); ++it) {
        const QString &text = it.key();
        const bool oldOnly =
            arabicNow ? hasLatin(text) && !hasArabic(text) : hasArabic(text) && !hasLatin(text);
        if (oldOnly && !fresh.texts.contains(text) && !kSameInBothLanguages.contains(text))
            stale << text;
    }
    return stale.join(QStringLiteral(" | ")).toStdString();
}

// The texts the switched screen shows in another colour than the fresh one ("" when none).
std::string wrongColours(const Look &switched, const Look &fresh) {
    QStringList wrong;
    for (auto it = switched.texts.cbegin(); it != switched.texts.cend(); ++it)
        if (fresh.texts.contains(it.key()) && fresh.texts.value(it.key()) != it.value())
            wrong << it.key() + QStringLiteral(" ") + QColor::fromRgba(it.value()).name() +
                         QStringLiteral(" instead of ") +
                         QColor::fromRgba(fresh.texts.value(it.key())).name();
    return wrong.join(QStringLiteral(" | ")).toStdString();
}

void LiveScreensTest::expectFollowsLanguage(const std::function<QWidget *()> &shown, const Look &freshAr,
                                            const Look &freshEn) {
    for (const bool arabic : {true, false}) {
        settings.setAppLocale(arabic ? "ar" : "en");
        settle();
        QWidget *page = shown();
        ASSERT_NE(page, nullptr);
        const Look switched = lookOf(page);
        if (arabic) {
            EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
            EXPECT_EQ(staleTexts(switched, freshAr, true), "");
            EXPECT_LE(switched.fixedLtr, freshAr.fixedLtr) << "widgets held left to right";
        } else {
            EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight);
            EXPECT_EQ(staleTexts(switched, freshEn, false), "");
            EXPECT_LE(switched.fixedRtl, freshEn.fixedRtl) << "widgets held right to left";
        }
    }
}

void LiveScreensTest::expectFollowsTheme(const std::function<QWidget *()> &shown, const Look &freshLight,
                                         const Look &freshDark) {
    for (const auto &[mode, fresh] :
         {std::pair{ThemeMode::Dark, &freshDark}, std::pair{ThemeMode::Light, &freshLight}}) {
        settings.setThemeMode(mode);
        settle();
        QWidget *page = shown();
        ASSERT_NE(page, nullptr);
        const Look switched = lookOf(page);
        EXPECT_EQ(QColor(switched.surface).name(), QColor(fresh->surface).name());
        EXPECT_EQ(wrongColours(switched, *fresh), "") << (mode == ThemeMode::Dark ? "dark" : "light");
    }
}

// Each screen opened in English and switched to Arabic shows what it shows
// when opened in Arabic (texts and direction), and back again.
TEST_F(LiveScreensTest, EveryScreenFollowsALanguageSwitch) {
    const QStringList keys = FeatureScreens::keys();
    ASSERT_GE(keys.size(), 39);
    // A page of its own in a wide window; a tab in a narrow one.
    for (const bool inTab : {false, true})
        for (const QString &key : keys) {
            SCOPED_TRACE(key.toStdString() + (inTab ? " embedded" : ""));
            embedded = inTab;
            window->resize(inTab ? 420 : 1440, 900);
            settings.setAppLocale("en");
            // Data a screen loads on its first opening (the mushaf) is there from
            // then on: opened once before its first look.
            if (!inTab)
                freshLook(key);
            const Look freshEn = freshLook(key);
            settings.setAppLocale("ar");
            const Look freshAr = freshLook(key);

            settings.setAppLocale("en");
            QPointer<QWidget> page = open(key);
            ASSERT_NE(page, nullptr);
            ASSERT_NO_FATAL_FAILURE(expectFollowsLanguage([&] { return page.data(); }, freshAr, freshEn));
            close();
        }
}

// Each screen opened in the light theme and switched to dark takes the dark
// colours of a screen opened in the dark theme, and back again.
TEST_F(LiveScreensTest, EveryScreenFollowsAThemeSwitch) {
    for (const QString &key : FeatureScreens::keys()) {
        SCOPED_TRACE(key.toStdString());
        settings.setThemeMode(ThemeMode::Light);
        const Look freshLight = freshLook(key);
        settings.setThemeMode(ThemeMode::Dark);
        const Look freshDark = freshLook(key);

        settings.setThemeMode(ThemeMode::Light);
        QPointer<QWidget> page = open(key);
        ASSERT_NE(page, nullptr);
        ASSERT_NO_FATAL_FAILURE(expectFollowsTheme([&] { return page.data(); }, freshLight, freshDark));
        close();
    }
}

// The controls of a page that Tab never reaches: a widget that reacts to a
// click (it shows the hand pointer) but takes no keyboard focus. A list's
// surface counts as its list, a segment as its row's Tab stop.
QStringList unreachable(QWidget *page) {
    QStringList out;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(page) || !w->isEnabled() || !w->testAttribute(Qt::WA_SetCursor) ||
            w->cursor().shape() != Qt::PointingHandCursor)
            continue;
        QWidget *taker = w->focusProxy() ? w->focusProxy() : w;
        if (auto *row = qobject_cast<SegmentedRow *>(w->parentWidget()))
            taker = row->tabStop();
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
            area && area->viewport() == w)
            taker = area;
        if ((taker->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            out << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                 QString::fromLatin1(w->metaObject()->className()));
    }
    return out;
}

// Every control of every screen is reached with Tab.
TEST_F(LiveScreensTest, EveryTapTargetIsReachedByTab) {
    for (const QString &key : FeatureScreens::keys()) {
        SCOPED_TRACE(key.toStdString());
        QPointer<QWidget> page = open(key);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(unreachable(page).join(QStringLiteral(", ")).toStdString(), "");
        close();
    }
}

// What a way in leaves on top: the sheet over the window, else the top page.
QWidget *shownOn(NuravoApp *window) {
    const QList<Sheet *> sheets = window->findChildren<Sheet *>(Qt::FindDirectChildrenOnly);
    for (auto it = sheets.crbegin(); it != sheets.crend(); ++it)
        if ((*it)->isVisible() && !(*it)->isClosed())
            return *it;
    return window->navigator()->top();
}

template <class T> T *inside(QWidget *page) {
    if (auto *self = qobject_cast<T *>(page))
        return self;
    return page ? page->findChild<T *>() : nullptr;
}

// Pages and sheets opened from inside a screen, each way a screen opens one.
struct Inner {
    const char *name;
    const char *from; // the screen it is opened from
    std::function<void(QWidget *screen)> open;
};

const QList<Inner> kInner = {
    {"reader tools sheet", "reader",
     [](QWidget *page) {
         if (auto *reader = inside<QuranReaderScreen>(page))
             reader->openTools();
     }},
    {"difficult ayahs sheet", "reader",
     [](QWidget *page) {
         if (auto *reader = inside<QuranReaderScreen>(page))
             reader->openDifficultAyahs();
     }},
    {"index sheet over the reader", "reader",
     [](QWidget *page) {
         if (auto *reader = inside<QuranReaderScreen>(page))
             reader->openIndex();
     }},
    {"sign-in form", "account",
     [](QWidget *page) {
         if (auto *signIn = page->findChild<QAbstractButton *>(QStringLiteral("accountSignIn")))
             QTest::mouseClick(signIn, Qt::LeftButton);
     }},
    {"adhkar of a category", "adhkar",
     [](QWidget *page) {
         if (auto *list = inside<AdhkarScreen>(page); list && list->card(0))
             QTest::mouseClick(list->card(0), Qt::LeftButton);
     }},
    {"hadith collection", "hadith",
     [](QWidget *page) {
         auto *hadith = inside<HadithScreen>(page);
         if (!hadith)
             return;
         hadith->showTab(HadithScreen::Collections);
         if (hadith->collectionCard(0))
             QTest::mouseClick(hadith->collectionCard(0), Qt::LeftButton);
     }},
    {"support conversation", "my_messages",
     [](QWidget *page) {
         if (auto *list = inside<MyMessagesScreen>(page)) {
             ContactThreadSummary thread;
             thread.id = 7;
             thread.name = QStringLiteral("Support");
             StartupRunner::detach(list->_open(thread));
         }
     }},
};

class LiveInnerTest : public LiveScreensTest {
  protected:
    // Opens the screen, then the page or sheet from it: what is on top then.
    QWidget *openInner(const Inner &inner) {
        QWidget *screen = open(QString::fromLatin1(inner.from));
        if (!screen)
            return nullptr;
        const QWidget *before = shownOn(window.get());
        inner.open(screen);
        settle();
        QWidget *shown = shownOn(window.get());
        if (shown == before)
            ADD_FAILURE() << "nothing opened over the screen";
        return shown;
    }
    Look freshInnerLook(const Inner &inner) {
        QWidget *shown = openInner(inner);
        const Look look = shown ? lookOf(shown) : Look{};
        closeAll();
        return look;
    }
    void closeAll() {
        for (Sheet *sheet : window->findChildren<Sheet *>(Qt::FindDirectChildrenOnly))
            sheet->dismiss();
        settle();
        close();
    }
};

// A page or a sheet opened over a screen follows a language switch as the
// screen does: it shows what it shows when opened in the new language.
TEST_F(LiveInnerTest, PagesAndSheetsOverAScreenFollowALanguageSwitch) {
    window->resize(1440, 900);
    for (const Inner &inner : kInner) {
        SCOPED_TRACE(inner.name);
        settings.setAppLocale("en");
        freshInnerLook(inner);
        const Look freshEn = freshInnerLook(inner);
        settings.setAppLocale("ar");
        const Look freshAr = freshInnerLook(inner);

        settings.setAppLocale("en");
        ASSERT_NE(openInner(inner), nullptr);
        expectFollowsLanguage([&] { return shownOn(window.get()); }, freshAr, freshEn);
        closeAll();
    }
}

// And every control of a page or a sheet over a screen is reached with Tab.
TEST_F(LiveInnerTest, EveryTapTargetOverAScreenIsReachedByTab) {
    window->resize(1440, 900);
    for (const Inner &inner : kInner) {
        SCOPED_TRACE(inner.name);
        QWidget *shown = openInner(inner);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(unreachable(shown).join(QStringLiteral(", ")).toStdString(), "");
        closeAll();
    }
}

// And a theme switch: it takes the colours it has when opened in the new theme.
TEST_F(LiveInnerTest, PagesAndSheetsOverAScreenFollowAThemeSwitch) {
    window->resize(1440, 900);
    for (const Inner &inner : kInner) {
        SCOPED_TRACE(inner.name);
        settings.setThemeMode(ThemeMode::Light);
        const Look freshLight = freshInnerLook(inner);
        settings.setThemeMode(ThemeMode::Dark);
        const Look freshDark = freshInnerLook(inner);

        settings.setThemeMode(ThemeMode::Light);
        ASSERT_NE(openInner(inner), nullptr);
        expectFollowsTheme([&] { return shownOn(window.get()); }, freshLight, freshDark);
        closeAll();
    }
}

// The icons of the reader's toolbar and rail (the back arrows, the rows'
// icons and chevrons), as images in the order they are laid out.
QList<QImage> readerIcons(QWidget *page) {
    QList<QImage> out;
    for (const char *bar : {"readerToolbar", "readerDesktopRail"}) {
        auto *box = page->findChild<QWidget *>(QString::fromLatin1(bar));
        if (!box)
            continue;
        for (auto *button : box->findChildren<QAbstractButton *>())
            if (!button->icon().isNull())
                out << button->icon().pixmap(QSize(16, 16)).toImage();
        for (auto *glyph : box->findChildren<GlyphLabel *>())
            out << glyph->pixmap().toImage();
    }
    return out;
}

// The reader's arrows point the way of the new language after a switch, and
// its icons take the new theme's colours.
TEST_F(LiveScreensTest, ReaderIconsFollowTheSwitches) {
    window->resize(1440, 900);
    const auto setLanguage = [this](bool arabic) { settings.setAppLocale(arabic ? "ar" : "en"); };
    const auto setDark = [this](bool dark) {
        settings.setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    };
    for (const auto &[name, set] : {std::pair{"language", std::function<void(bool)>(setLanguage)},
                                    std::pair{"theme", std::function<void(bool)>(setDark)}})
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(name) + (on ? " on" : " off"));
            set(on);
            QWidget *fresh = open(QStringLiteral("reader"));
            ASSERT_NE(fresh, nullptr);
            const QList<QImage> expected = readerIcons(fresh);
            close();
            ASSERT_GE(expected.size(), 14);

            set(!on);
            QPointer<QWidget> page = open(QStringLiteral("reader"));
            ASSERT_NE(page, nullptr);
            set(on);
            settle();
            ASSERT_FALSE(page.isNull());
            EXPECT_TRUE(readerIcons(page) == expected);
            close();
        }
}
} // namespace
