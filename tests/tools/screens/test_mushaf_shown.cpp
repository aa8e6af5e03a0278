// The catalogue's picture of a screen with the mushaf: taken only once the
// pages in sight have drawn their words, refused when the mushaf is blank.
#include "tools/screens/mushaf_shown.h"

#include "core/theme/screen_scale.h"
#include "packages/surafolio/demo/sample_pages.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/widgets/quran_page.h"
#include "tests/packages/surafolio_views/views_fakes.h"
#include "widgets/sheet.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace surafolio;
using namespace surafolio::testing;

namespace {

class MushafShownTest : public ::testing::Test {
  protected:
    void SetUp() override {
        demo::loadSamplePages(src);
        PagePixmapCache::instance().clear();
        ScreenScale::setWindowSize(QSize(900, 800));
        // The mushaf inside a window with room around it, as a screen holds it.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(60, 60, 60, 60);
        mushaf = new SurafolioScreen(&src, &rs.port, nullptr, {});
        layout->addWidget(mushaf);
        window.resize(900, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QList<PageCanvasBase *> pagesInSight() {
        QList<PageCanvasBase *> out;
        for (auto *page : mushaf->findChildren<PageCanvasBase *>())
            if (page->isVisible() && !page->visibleRegion().isEmpty())
                out << page;
        return out;
    }
    TextPageSource src;
    ReadingState rs;
    QWidget window;
    SurafolioScreen *mushaf = nullptr;
};

} // namespace

// A page drawn with its words: the picture may be taken, and it is not blank.
TEST_F(MushafShownTest, APageThatDrewItsWordsIsReady) {
    QTRY_VERIFY_WITH_TIMEOUT(!pagesInSight().isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(MushafShown::notDrawn(&window).isEmpty(), 20000);
    EXPECT_EQ(MushafShown::blankIn(&window, window.grab().toImage()), QString());
}

// A mushaf whose pages are all out of sight (its layout torn down and not
// built again yet) shows bare paper: neither ready nor a picture to keep.
TEST_F(MushafShownTest, AMushafShowingNoPageIsNotDrawn) {
    QTRY_VERIFY_WITH_TIMEOUT(!pagesInSight().isEmpty(), 20000);
    for (auto *page : mushaf->findChildren<PageCanvasBase *>())
        page->hide();
    EXPECT_EQ(MushafShown::notDrawn(&window), QStringLiteral("the mushaf shows no page"));
    EXPECT_EQ(MushafShown::blankIn(&window, window.grab().toImage()),
              QStringLiteral("the mushaf shows no page where nothing covers it"));
}

// A page in sight that is one colour in the picture fails it, named by its number.
TEST_F(MushafShownTest, APageOfOneFlatColourInThePictureIsBlank) {
    QTRY_VERIFY_WITH_TIMEOUT(MushafShown::notDrawn(&window).isEmpty() && !pagesInSight().isEmpty(), 20000);
    QImage picture = window.grab().toImage();
    PageCanvasBase *page = pagesInSight().first();
    {
        QPainter p(&picture);
        const QRect area(page->mapTo(&window, QPoint()), page->size());
        p.fillRect(QRectF(area).adjusted(-1, -1, 1, 1), Qt::white);
    }
    EXPECT_EQ(MushafShown::blankIn(&window, picture),
              QStringLiteral("the mushaf page %1 is one flat colour in the picture").arg(page->pageNumber()));
}

// A sheet over the mushaf leaves its pages in the picture, dimmed by the
// sheet's barrier: the pages under it are waited for and looked at too, by
// the part of them the sheet's panel does not cover.
TEST_F(MushafShownTest, APageUnderASheetIsStillLookedAt) {
    QTRY_VERIFY_WITH_TIMEOUT(MushafShown::notDrawn(&window).isEmpty() && !pagesInSight().isEmpty(), 20000);
    auto *sheet = new Sheet(&window);
    sheet->body()->addWidget(new QLabel(QStringLiteral("a sheet over the page")));
    sheet->setFillHeight(0.6);
    sheet->exec();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible() && sheet->panel()->isVisible(), 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(MushafShown::notDrawn(&window), QString());
    const QImage drawn = window.grab().toImage();
    EXPECT_EQ(MushafShown::blankIn(&window, drawn), QString());
    // The page drawn without its words around the panel is blank, though the
    // panel's own text lies inside the page's rectangle.
    const QRect panel(sheet->panel()->mapTo(&window, QPoint()), sheet->panel()->size());
    PageCanvasBase *page = nullptr;
    for (PageCanvasBase *p : pagesInSight())
        if (!page && QRect(p->mapTo(&window, QPoint()), p->size()).intersects(panel))
            page = p;
    ASSERT_NE(page, nullptr);
    const QRect area(page->mapTo(&window, QPoint()), page->size());
    QImage picture = drawn;
    {
        QPainter p(&picture);
        p.setClipRegion(QRegion(area) - panel);
        p.fillRect(area, QColor(40, 40, 40));
    }
    EXPECT_EQ(MushafShown::blankIn(&window, picture),
              QStringLiteral("the mushaf page %1 shows no words where nothing covers its lines")
                  .arg(page->pageNumber()));
    // And a mushaf under it that shows no page is not ready.
    for (auto *p : mushaf->findChildren<PageCanvasBase *>())
        p->hide();
    EXPECT_EQ(MushafShown::notDrawn(&window), QStringLiteral("the mushaf shows no page"));
    sheet->dismiss();
}

// Paper that holds something other than a page of words is blank: a
// selection band, a page's header line alone, or the text of a card laid
// over the page (what lies over the page is not the page's).
TEST_F(MushafShownTest, PaperWithoutItsWordsIsBlank) {
    QTRY_VERIFY_WITH_TIMEOUT(MushafShown::notDrawn(&window).isEmpty() && !pagesInSight().isEmpty(), 20000);
    auto *card = new QLabel(QStringLiteral("A card over the page\nwith two lines of text"), &window);
    card->setAutoFillBackground(true);
    card->setAlignment(Qt::AlignCenter);
    card->hide();
    const QRect area(mushaf->mapTo(&window, QPoint()), mushaf->size());
    PageCanvasBase *page = pagesInSight().first();
    const QRect pageRect(page->mapTo(&window, QPoint()), page->size());
    struct Case {
        const char *what;
        std::function<void(QPainter &)> paint;
        bool withCard;
    };
    const Case cases[] = {
        {"a selection band",
         [&](QPainter &p) {
             // As the dark theme draws it, well apart from the paper.
             p.setBrush(QColor(92, 64, 140));
             p.setPen(Qt::NoPen);
             p.drawRoundedRect(QRectF(area.left() + 20, area.center().y() - 120, area.width() - 40, 240), 12,
                               12);
         },
         false},
        {"a header line",
         [&](QPainter &p) {
             p.setPen(QColor(230, 230, 230));
             p.drawText(pageRect.adjusted(10, 10, -10, 0), Qt::AlignTop | Qt::AlignHCenter,
                        QStringLiteral("Surah header  ·  Juz 3"));
         },
         false},
        {"a card's text", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        card->setGeometry(QRect(area.center() - QPoint(150, 60), QSize(300, 120)));
        card->setVisible(c.withCard);
        card->raise();
        QImage picture = window.grab().toImage();
        {
            QPainter p(&picture);
            QRegion paper(area);
            if (c.withCard)
                paper -= card->geometry();
            p.setClipRegion(paper);
            p.fillRect(area, QColor(18, 18, 20));
            p.setRenderHint(QPainter::Antialiasing);
            if (c.paint)
                c.paint(p);
        }
        EXPECT_TRUE(MushafShown::blankIn(&window, picture).contains(QStringLiteral("shows no words")))
            << MushafShown::blankIn(&window, picture).toStdString();
    }
}
