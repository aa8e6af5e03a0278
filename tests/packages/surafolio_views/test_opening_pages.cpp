// The opening pages (Al-Fatiha, the start of Al-Baqarah) hold a few short
// lines; on a wide window they are drawn in the hand of the other pages,
// not blown up to fill the space.
#include "core/theme/screen_scale.h"
#include "pages/engine_page_source.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/widgets/mode_views.h"
#include "quran/presentation/widgets/page_painter.h"
#include "quran/presentation/widgets/quran_page.h"
#include "tests/packages/surafolio_views/views_fakes.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace surafolio;
using namespace surafolio::testing;

namespace {

class OpeningPagesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        source = new EnginePageSource;
        source->start();
        ASSERT_TRUE(QTest::qWaitFor([] { return source->isLoaded(); }, 60000))
            << source->loadError().toStdString();
        source->ensurePagesLoaded(2, 1);
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                for (int page : {1, 2, 3})
                    if (!source->isFontReady(page) || source->rows(page).isEmpty())
                        return false;
                return true;
            },
            60000));
    }
    static void TearDownTestSuite() {
        delete source;
        source = nullptr;
    }

    struct Drawn {
        QRectF page;      // the page's rows on the widget
        qreal lineHeight; // one line of words on the widget
    };
    // Page n laid out in a widget of the size, as the reader beside its rail shows it.
    Drawn draw(int page, QSize window, QSize area) {
        ScreenScale::setWindowSize(window);
        PagePixmapCache::instance().clear();
        PageBuild build(source, &rs.port, page - 1, PageInputs{});
        build.resize(area);
        build.show();
        const PagePixmapCache::Entry *entry = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (entry = build.ensureCached()) != nullptr; }, 20000));
        if (!entry)
            return {};
        const QTransform t = entry->toWidget;
        Drawn d{t.mapRect(QRectF(QPointF(), entry->geometry.size)), 0};
        for (const RowGeom &row : entry->geometry.rows)
            if (row.row.kind == PageRow::Kind::line && !row.words.isEmpty()) {
                d.lineHeight = t.mapRect(row.rect).height();
                break;
            }
        return d;
    }

    // Line height of a page's first line of words in a built page.
    static qreal lineHeightOf(PageBuild *build) {
        const PagePixmapCache::Entry *entry = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (entry = build->ensureCached()) != nullptr; }, 20000));
        if (!entry)
            return 0;
        for (const RowGeom &row : entry->geometry.rows)
            if (row.row.kind == PageRow::Kind::line && !row.words.isEmpty())
                return entry->toWidget.mapRect(row.rect).height();
        return 0;
    }

    static inline EnginePageSource *source = nullptr;
    ReadingState rs;
};

} // namespace

TEST_F(OpeningPagesTest, AreFittedInTheHandOfTheOtherPagesOnWideWindows) {
    for (const QSize window : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        const QSize area(window.width() - 330, window.height()); // beside the reader's rail
        const Drawn third = draw(3, window, area);
        ASSERT_GT(third.lineHeight, 0);
        for (int page : {1, 2}) {
            SCOPED_TRACE(page);
            const Drawn opening = draw(page, window, area);
            ASSERT_GT(opening.lineHeight, 0);
            // The same line height (within rounding), and a page no larger than a full one.
            EXPECT_NEAR(opening.lineHeight / third.lineHeight, 1.0, 0.05);
            EXPECT_LE(opening.page.height(), third.page.height() + 1);
            EXPECT_LE(opening.page.width(), third.page.width() + 1);
            // Still in the middle of its space.
            EXPECT_NEAR(opening.page.center().x(), area.width() / 2.0, 2);
        }
    }
}

// The hand-scrolled list of pages shows the opening pages in the hand of
// the others, and each page about as tall as it is drawn: no band of paper
// taller than the page around it.
TEST_F(OpeningPagesTest, KeepTheirHandInTheScrolledList) {
    // The reader's page area (its screen sets the scale's window to its own
    // size): beside the shell's sidebar and rail at 1440 and 1920, a phone.
    for (const QSize area : {QSize(870, 900), QSize(1350, 1080), QSize(420, 800), QSize(1000, 600)}) {
        SCOPED_TRACE(area.width());
        ScreenScale::setWindowSize(area);
        PagePixmapCache::instance().clear();
        FakeHost host;
        AutoScrollCtrl scroll(&host, nullptr);
        scroll.enableManualScroll(1);
        ModeViewInputs in{source, &rs.port, PageInputs{}, nullptr, QColor()};
        AutoScrollPageView list(in, &scroll);
        list.resize(area);
        list.show();
        list.verticalScrollBar()->setValue(int(list.itemHeight())); // pages 1 to 3 built
        QMap<int, qreal> lines;
        for (int page : {1, 2, 3}) {
            auto *item =
                list.viewport()->findChild<QWidget *>(QStringLiteral("auto_scroll_page_%1").arg(page));
            ASSERT_TRUE(item) << page;
            auto *build = item->findChild<PageBuild *>();
            ASSERT_TRUE(build) << page;
            lines[page] = lineHeightOf(build);
            ASSERT_GT(lines[page], 0) << page;
            if (page == 3) {
                const PagePixmapCache::Entry *entry = build->ensureCached();
                ASSERT_TRUE(entry);
                const qreal drawn = entry->toWidget.mapRect(QRectF(QPointF(), entry->geometry.size)).height();
                EXPECT_GT(drawn, 0.85 * build->height()) << "page in a band of " << build->height();
                // Wider than tall, the list scrolls through a page rather than shrinking it into view.
                if (area.width() > area.height())
                    EXPECT_GT(drawn, area.height());
            }
        }
        for (int page : {1, 2})
            EXPECT_NEAR(lines[page] / lines[3], 1.0, 0.05) << "page " << page;
    }
}

// A reader's mushaf lies beside the shell's sidebar, or fills the window when
// the reader is opened over another screen: in one window both draw the page
// in the same hand, whatever width their own area has.
TEST_F(OpeningPagesTest, OneWindowDrawsThePageInOneHandBesideTheSidebarOrNot) {
    for (const QSize window : {QSize(1440, 900), QSize(1920, 1080)}) {
        QList<qreal> lines;
        for (const int aside : {264 + 330, 330}) { // sidebar and rail, or the rail alone
            SCOPED_TRACE(QStringLiteral("%1 beside %2").arg(window.width()).arg(aside).toStdString());
            PagePixmapCache::instance().clear();
            FakeHost host;
            AutoScrollCtrl scroll(&host, nullptr);
            scroll.enableManualScroll(3); // the list a reader wider than tall shows
            QWidget top;
            auto *row = new QHBoxLayout(&top);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto *beside = new QWidget(&top);
            beside->setFixedWidth(aside);
            row->addWidget(beside);
            auto *screen = new SurafolioScreen(source, &rs.port, &scroll, {}, &top);
            row->addWidget(screen, 1);
            top.resize(window);
            top.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
            PageBuild *build = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    auto *item = screen->findChild<QWidget *>(QStringLiteral("auto_scroll_page_3"));
                    build = item ? item->findChild<PageBuild *>() : nullptr;
                    return build && build->ensureCached();
                },
                20000));
            lines << lineHeightOf(build);
            ASSERT_GT(lines.last(), 0);
        }
        EXPECT_NEAR(lines[1] / lines[0], 1.0, 0.02) << window.width();
    }
}
