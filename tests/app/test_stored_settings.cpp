// The application started on what an earlier day stored: the page is drawn
// at the stored text size, in the stored display mode, on the theme's paper
// with ink that reads on it, in the stored language; and the reader's
// controls come with a click on the page in every mode.
#include "app/nuravo_app.h"
#include "core/settings/app_settings.h"
#include "core/ui/screen_awake.h"
#include "features/onboarding/splash_screen.h"
#include "features/reader/navigation/reader_navigation.h"
#include "features/reader/quran_reader_screen.h"
#include "features/reader/sheets/reader_tools_sheet.h"
#include "features/shell/home_screen.h"
#include "features/shell/wide_shell.h"
#include "preference_store.h"
#include "widgets/root_navigator.h"

#include "core/theme/styles.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/widgets/mode_views.h"
#include "quran/presentation/widgets/preload_page_view.h"
#include "quran/presentation/widgets/quran_page.h"
#include "surafolio_facade.h"
#include "tafsir/widgets/tafsir_modes.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/loopback_tafsir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>

using namespace surafolio;

namespace {

constexpr int kSettleMs = 30000;

QuranCtrl &ctrl() {
    return Surafolio::quranCtrl();
}

// The paper is the colour most of the page shows; the ink the one that
// stands out most from it.
struct InkOnPaper {
    QColor paper, ink;
    qreal ratio() const { return contrastRatio(ink, paper); }
};

// The colours of a part of a widget as its window (or the view it lies in)
// shows it (the paper is painted under the page, not by it), by how many
// pixels show each.
QHash<QRgb, int> colorsShown(QWidget *widget, QRect part = {}, QWidget *top = nullptr) {
    if (!top)
        top = widget->window();
    if (part.isNull())
        part = widget->rect();
    const QRect seen = QRect(widget->mapTo(top, part.topLeft()), part.size()) & top->rect();
    const QImage image = top->grab(seen).toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y)];
    return counts;
}

QRgb commonest(const QHash<QRgb, int> &counts) {
    QRgb most = 0;
    int n = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > n)
            n = it.value(), most = it.key();
    return most;
}

InkOnPaper inkOnPaper(QWidget *page) {
    const QHash<QRgb, int> counts = colorsShown(page);
    InkOnPaper out{QColor(commonest(counts)), QColor(commonest(counts))};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (contrastRatio(QColor(it.key()), out.paper) > out.ratio())
            out.ink = QColor(it.key());
    return out;
}

// The words' own ink in a part of the page: of the colours other than the
// paper, the one most pixels show (the strokes' edges blend into many
// colours, each on few pixels). A readable mark or frame elsewhere on the
// page says nothing of the words.
InkOnPaper wordsOnPaper(QWidget *page, QRect part, QWidget *view) {
    QHash<QRgb, int> counts = colorsShown(page, part, view);
    const QRgb paper = commonest(counts);
    counts.remove(paper);
    return {QColor(paper), QColor(counts.isEmpty() ? paper : commonest(counts))};
}

class StoredSettingsTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        ScreenAwake::apply = [](bool) -> QCoro::Task<> { co_return; };
        ReaderNavigation::install();
        QCoro::waitFor(Surafolio::init());
        // The tafsir's content host: a loopback backend that serves no edition,
        // one for every suite of the program.
        static const bool started = [] {
            auto *contentHost = new TestBackend;
            if (!contentHost->start())
                return false;
            useLoopbackContentHost(*contentHost);
            return true;
        }();
        ASSERT_TRUE(started);
    }

    void SetUp() override {
        ASSERT_EQ(ctrl().surahs.size(), 114) << "the mushaf text did not load";
        PreferenceStore::instance().setBool(QStringLiteral("app_language_chosen"), true);
        // The paper of the theme, unless a test chooses one.
        PreferenceStore::instance().remove(QStringLiteral("quran_bg"));
    }
    void TearDown() override {
        window.reset();
        settings.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What an earlier day left in the stores, then the application started on it.
    void start(QSize size, double scale, QuranDisplayMode mode, ThemeMode theme, const QString &language,
               int surah = 2, int ayah = 255) {
        {
            AppSettings before(&PreferenceStore::instance());
            before.load();
            before.markOnboardingDone();
            before.setQuranScale(scale);
            before.setThemeMode(theme);
            before.setAppLocale(language);
            before.saveLastRead(surah, ayah);
        }
        ctrl().setDisplayMode(mode);
        settings = std::make_unique<AppSettings>(&PreferenceStore::instance());
        settings->load();
        window = std::make_unique<NuravoApp>(settings.get(), nullptr, nullptr);
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto *splash = qobject_cast<SplashScreen *>(window->navigator()->top());
        ASSERT_NE(splash, nullptr);
        splash->controller()->setCurrentTime(SplashScreen::kDurationMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader() && reader()->isSettled(); }, kSettleMs));
    }

    HomeScreen *home() const {
        RootNavigator *nav = window->navigator();
        return nav->count() ? qobject_cast<HomeScreen *>(nav->widget(0)) : nullptr;
    }
    QuranReaderScreen *reader() const {
        DesktopShell *shell = home() ? home()->desktopShell() : nullptr;
        return shell ? qobject_cast<QuranReaderScreen *>(shell->reader()) : nullptr;
    }
    SurafolioScreen *screen() const { return reader() ? reader()->findChild<SurafolioScreen *>() : nullptr; }

    // The drawn page that shows most in the page area, if the mode draws pages.
    PageCanvasBase *pageShown() const {
        QWidget *area = screen()->pageArea();
        PageCanvasBase *best = nullptr;
        int most = 0;
        for (PageCanvasBase *canvas : area->findChildren<PageCanvasBase *>()) {
            if (!canvas->isVisibleTo(area))
                continue;
            const QRect seen = QRect(canvas->mapTo(area, QPoint()), canvas->size()) & area->rect();
            if (seen.width() * seen.height() > most)
                most = seen.width() * seen.height(), best = canvas;
        }
        return best;
    }
    // What the reader shows of the page: the lines of the drawn page most in
    // sight, or the ayah cards in sight; and the name on the surah's banner
    // (none while not drawn).
    struct Reading {
        QWidget *page = nullptr;
        QRect pagePart;
        QWidget *banner = nullptr;
        QRect bannerPart;
    };
    Reading readingShown() const {
        Reading r;
        if (!screen() || !reader() || !reader()->isSettled())
            return r;
        if (PageCanvasBase *canvas = pageShown()) {
            const PageGeometry *g = canvas->geometry();
            if (!g || !canvas->paintedPage())
                return r;
            QRectF lines, name;
            for (const RowGeom &row : g->rows) {
                if (row.row.kind == PageRow::Kind::line)
                    lines |= row.rect;
                // The middle of the banner, where its name is written.
                if (row.row.kind == PageRow::Kind::surahHeader && name.isEmpty())
                    name =
                        QRectF(row.rect.center().x() - 1.5 * g->fontSize,
                               row.rect.center().y() - 0.3 * g->fontSize, 3 * g->fontSize, 0.6 * g->fontSize);
            }
            QRect seen = canvas->visibleRegion().boundingRect();
            // Not under the recitation bar, which lies over the foot of the page.
            if (QWidget *bar = screen()->audioBar(); bar && bar->isVisible())
                seen.setBottom(
                    std::min(seen.bottom(), canvas->mapFromGlobal(bar->mapToGlobal(QPoint())).y() - 1));
            // The middle of the lines: the mode bar may lie over their end.
            QRect middle = canvas->pageToWidget().mapRect(lines).toAlignedRect();
            middle.adjust(middle.width() / 4, 0, -middle.width() / 4, 0);
            r.page = canvas;
            r.pagePart = middle & seen;
            if (!name.isEmpty() && seen.contains(canvas->pageToWidget().mapRect(name).toAlignedRect())) {
                r.banner = canvas;
                r.bannerPart = canvas->pageToWidget().mapRect(name).toAlignedRect();
            }
            return r;
        }
        if (AyahTafsirInlinePage *cards = ayahCards(screen()->pageArea())) {
            auto *banner = cards->findChild<QLabel *>(QStringLiteral("inline_surah_banner"));
            auto *ayah = cards->findChild<QLabel *>(QStringLiteral("inline_ayah"));
            if (ayah && ayah->isVisible())
                r.page = ayah;
            if (banner && banner->isVisible()) {
                r.banner = banner;
                r.bannerPart = banner->contentsRect(); // inside its frame
            }
        }
        return r;
    }
    // The page of ayah cards in sight, if the mode shows them.
    static AyahTafsirInlinePage *ayahCards(QWidget *area) {
        auto *view = qobject_cast<PatchedPreloadPageView *>(area);
        return view ? qobject_cast<AyahTafsirInlinePage *>(view->cell(qRound(view->controller()->position())))
                    : nullptr;
    }
    // A click on the page beside its text, as the user brings the controls:
    // at the edge of a drawn page, or between two ayah cards.
    void clickBesideText() {
        if (PageCanvasBase *page = pageShown()) {
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(4, page->height() / 2));
            return;
        }
        auto *view = qobject_cast<PatchedPreloadPageView *>(screen()->pageArea());
        auto *cards =
            view ? qobject_cast<AyahTafsirInlinePage *>(view->cell(qRound(view->controller()->position())))
                 : nullptr;
        ASSERT_TRUE(cards && cards->card(1)) << "no page and no cards to click";
        QWidget *first = cards->card(0), *second = cards->card(1);
        QWidget *between = first->parentWidget();
        const QPoint spot(first->geometry().center().x(),
                          (first->geometry().bottom() + second->geometry().top()) / 2);
        QWidget *target = between->childAt(spot);
        if (!target)
            target = between;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(between, spot));
    }

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<NuravoApp> window;
};

struct Stored {
    double scale;
    QuranDisplayMode mode;
    ThemeMode theme;
    const char *language;
};

class StartTest : public StoredSettingsTest, public ::testing::WithParamInterface<Stored> {};

TEST_P(StartTest, DrawsAndOffersWhatWasStored) {
    const Stored s = GetParam();
    start({1200, 800}, s.scale, s.mode, s.theme, QString::fromLatin1(s.language));
    ASSERT_FALSE(HasFatalFailure());
    // The text size and the mode the page is drawn in.
    EXPECT_EQ(ctrl().state.scaleFactor.value(), s.scale);
    EXPECT_EQ(int(ctrl().currentDisplayMode()), int(s.mode));
    // The language and the theme.
    EXPECT_EQ(window->layoutDirection(),
              QLatin1String(s.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_EQ(screen()->params().isDark, s.theme == ThemeMode::Dark);
    // A drawn page's ink reads on its paper.
    if (pageShown()) {
        // The page is drawn off the event loop: its ink comes a moment after it.
        InkOnPaper drawn;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                PageCanvasBase *page = pageShown();
                drawn = page ? inkOnPaper(page) : InkOnPaper{};
                return page && drawn.ratio() >= 4.5;
            },
            kSettleMs))
            << drawn.ink.name().toStdString() << " on " << drawn.paper.name().toStdString();
    }
    // The controls come and go with a click on the page.
    const bool before = reader()->controlsVisible();
    clickBesideText();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader()->controlsVisible() != before; }, 5000))
        << "a click on the page did not bring or hide the controls";
}

INSTANTIATE_TEST_SUITE_P(
    StoredSettings, StartTest,
    ::testing::Values(Stored{1.0, QuranDisplayMode::defaultMode, ThemeMode::Light, "ar"},
                      Stored{1.5, QuranDisplayMode::defaultMode, ThemeMode::Dark, "en"},
                      Stored{2.5, QuranDisplayMode::singleScrollable, ThemeMode::Light, "en"},
                      Stored{1.5, QuranDisplayMode::dualPage, ThemeMode::Dark, "ar"},
                      Stored{1.0, QuranDisplayMode::quranWithTafsirSide, ThemeMode::Light, "ar"},
                      Stored{1.5, QuranDisplayMode::ayahWithTafsirInline, ThemeMode::Dark, "en"},
                      Stored{2.5, QuranDisplayMode::ayahWithTafsirInline, ThemeMode::Light, "ar"}),
    [](const auto &info) { return "row" + std::to_string(info.index); });

// Ink and paper come from the one look in force, whatever the display mode
// chosen in the reader's tools and the order of the switches of theme, page
// background and language that led to it: the words' ink reads on their
// paper as the window shows it, and so does the name on the surah's banner.
TEST_F(StoredSettingsTest, InkReadsOnItsPaperInEveryModeAfterEveryOrderOfSwitches) {
    const struct {
        const char *name;
        int pill; // its place among the tools' display modes
        std::function<bool(QWidget *)> shows;
    } modes[] = {
        {"mushaf page", 0, [](QWidget *area) { return area->objectName() == "defaultPageView"; }},
        // In a window wider than tall: the hand-scrolled list of pages.
        {"vertical scroll", 1,
         [](QWidget *area) { return qobject_cast<AutoScrollPageView *>(area) != nullptr; }},
        {"ayah with its tafsir", 2, [](QWidget *area) { return ayahCards(area) != nullptr; }},
    };
    const struct {
        const char *name;
        std::function<void(AppSettings &)> flip;
    } switches[] = {
        {"theme",
         [](AppSettings &a) {
             a.setThemeMode(a.themeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
         }},
        {"background", [](AppSettings &a) { a.setQuranBg((a.quranBg() + 1) % 4); }},
        {"language",
         [](AppSettings &a) {
             a.setAppLocale(a.localeCode() == QLatin1String("en") ? QStringLiteral("ar")
                                                                  : QStringLiteral("en"));
         }},
    };
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        PreferenceStore::instance().remove(QStringLiteral("quran_bg"));
        // A new English reader at the window's first size, on the page that opens al-Baqarah.
        start({1200, 800}, 1.0, QuranDisplayMode::defaultMode, ThemeMode::Light, QStringLiteral("en"), 2, 1);
        ASSERT_FALSE(HasFatalFailure());
        reader()->openTools();
        ReaderToolsSheet *tools = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (tools = window->findChild<ReaderToolsSheet *>()) != nullptr; }, kSettleMs));
        const QList<QPushButton *> pills =
            tools->findChild<QWidget *>(QStringLiteral("toolsModeCard"))->findChildren<QPushButton *>();
        ASSERT_EQ(pills.size(), 3);
        pills[mode.pill]->click();
        tools->dismiss();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return screen() && screen()->pageArea() && mode.shows(screen()->pageArea()); }, kSettleMs))
            << "the mode chosen does not show";
        int order[] = {0, 1, 2};
        do {
            for (int i : order) {
                switches[i].flip(*settings);
                const std::string after = std::string("after ") + switches[i].name + " in the order " +
                                          switches[order[0]].name + "," + switches[order[1]].name + "," +
                                          switches[order[2]].name;
                // The page and the banner are drawn off the event loop: their ink comes a moment after them.
                InkOnPaper words, name;
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const Reading shown = readingShown();
                        // As the mushaf shows it, not a fading picture of the look before.
                        words =
                            shown.page ? wordsOnPaper(shown.page, shown.pagePart, screen()) : InkOnPaper{};
                        name = shown.banner ? wordsOnPaper(shown.banner, shown.bannerPart, screen())
                                            : InkOnPaper{};
                        return shown.page && shown.banner && words.ratio() >= 4.5 && name.ratio() >= 4.5;
                    },
                    kSettleMs))
                    << after << ": the words " << words.ink.name().toStdString() << " on "
                    << words.paper.name().toStdString() << ", the banner's name "
                    << name.ink.name().toStdString() << " on " << name.paper.name().toStdString();
                EXPECT_TRUE(mode.shows(screen()->pageArea())) << after << ": another mode shows";
            }
        } while (std::next_permutation(std::begin(order), std::end(order)));
        TearDown();
    }
}

// The wheel turned up from the top of a page of ayah cards goes on into the
// page before, a few lines at a time, as it does within a page: two notches
// leave the ayah before the page's first one in view.
TEST_F(StoredSettingsTest, TheWheelUpFromTheTopOfAPageOfCardsKeepsThePreviousAyahInView) {
    for (const auto &[surah, ayah] : {std::pair{2, 113}, std::pair{2, 127}}) {
        SCOPED_TRACE(std::to_string(surah) + ":" + std::to_string(ayah));
        start({1200, 800}, 1.0, QuranDisplayMode::ayahWithTafsirInline, ThemeMode::Light,
              QStringLiteral("ar"), surah, ayah);
        ASSERT_FALSE(HasFatalFailure());
        auto *view = qobject_cast<PatchedPreloadPageView *>(screen()->pageArea());
        ASSERT_NE(view, nullptr);
        view->animationMs = 0;
        const int page = ctrl().state.currentPageNumber.value();
        const QList<AyahModel> before = ctrl().getAyahsByPage(page - 1);
        ASSERT_FALSE(before.isEmpty());
        const int previousAyah = before.last().ayahUQNumber;
        auto *cards = qobject_cast<AyahTafsirInlinePage *>(view->cell(page - 1));
        ASSERT_NE(cards, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cards->cardCount() > 0; }, kSettleMs));
        cards->scrollArea()->verticalScrollBar()->setValue(0);
        for (int notch = 0; notch < 2; ++notch) {
            // The view may be built again as the page turns: taken afresh.
            auto *now = qobject_cast<PatchedPreloadPageView *>(screen()->pageArea());
            ASSERT_NE(now, nullptr);
            now->animationMs = 0;
            auto *shown =
                qobject_cast<AyahTafsirInlinePage *>(now->cell(qRound(now->controller()->position())));
            ASSERT_NE(shown, nullptr);
            QWidget *under = shown->scrollArea()->viewport();
            // As the window system's wheel arrives: each widget from the one
            // under the pointer up to the window, until one takes it.
            const QPoint global = under->mapToGlobal(under->rect().center());
            QList<QPointer<QWidget>> chain;
            for (QWidget *w = under; w; w = w->parentWidget())
                chain << w;
            for (const QPointer<QWidget> &w : std::as_const(chain)) {
                if (!w)
                    break;
                const QPointF at = w->mapFromGlobal(QPointF(global));
                QWheelEvent wheel(at, QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                const bool taken = QApplication::sendEvent(w, &wheel);
                if ((taken && wheel.isAccepted()) || !w || w->isWindow())
                    break;
            }
            QCoreApplication::processEvents();
        }
        // The page before is shown, and on it the ayah just before the page left.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ctrl().state.currentPageNumber.value() == page - 1; }, 5000));
        view = qobject_cast<PatchedPreloadPageView *>(screen()->pageArea());
        ASSERT_NE(view, nullptr);
        auto *previous = qobject_cast<AyahTafsirInlinePage *>(view->cell(page - 2));
        ASSERT_NE(previous, nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto place = previous->ayahPlace(previousAyah);
                if (!place || !place->widget)
                    return false;
                QWidget *port = previous->scrollArea()->viewport();
                const QRect seen(place->widget->mapTo(port, place->rect.topLeft()), place->rect.size());
                return port->rect().intersects(seen);
            },
            5000))
            << "the ayah before the page is out of view";
        TearDown();
    }
}

} // namespace
