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
              QStringLiteral("the mushaf shows no page in the picture"));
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
// sheet's barrier: the pages under it are waited for and looked at too.
TEST_F(MushafShownTest, APageUnderASheetIsStillLookedAt) {
    QTRY_VERIFY_WITH_TIMEOUT(MushafShown::notDrawn(&window).isEmpty() && !pagesInSight().isEmpty(), 20000);
    auto *sheet = new Sheet(&window);
    sheet->body()->addWidget(new QLabel(QStringLiteral("a sheet over the page")));
    sheet->exec();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(MushafShown::notDrawn(&window), QString());
    // The page under the barrier drawn as one flat colour is blank.
    QImage picture = window.grab().toImage();
    PageCanvasBase *page = nullptr;
    for (auto *p : mushaf->findChildren<PageCanvasBase *>())
        if (p->isVisible() && !page)
            page = p;
    ASSERT_NE(page, nullptr);
    {
        QPainter p(&picture);
        const QRect area(page->mapTo(&window, QPoint()), page->size());
        p.fillRect(QRectF(area).adjusted(-1, -1, 1, 1), Qt::darkGray);
    }
    EXPECT_FALSE(MushafShown::blankIn(&window, picture).isEmpty());
    // And a mushaf under it that shows no page is not ready.
    for (auto *p : mushaf->findChildren<PageCanvasBase *>())
        p->hide();
    EXPECT_EQ(MushafShown::notDrawn(&window), QStringLiteral("the mushaf shows no page"));
    sheet->dismiss();
}
