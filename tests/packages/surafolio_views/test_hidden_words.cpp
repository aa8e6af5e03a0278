// The hide-word mask over the shipped page fonts: a hidden word shows
// nothing of its glyphs (letter tops, dots, vowel marks included) at any
// size, on every reading background, in the fixed and the flowing layout,
// and also after the mask comes back over a page already drawn.
#include "core/theme/screen_scale.h"
#include "pages/engine_page_source.h"
#include "quran/presentation/widgets/page_painter.h"
#include "quran/presentation/widgets/quran_page.h"
#include "tests/packages/surafolio_views/views_fakes.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace surafolio;
using namespace surafolio::testing;

namespace {

constexpr int kPage = 3; // marks above and below the lines, two ayah ends on a line

struct Background {
    const char *name;
    QRgb paper, ink;
    bool dark;
};
// The four reading backgrounds (paper and text colour).
const Background kBackgrounds[] = {{"cream", 0xFFF5F0E6, 0xFF1A1A1A, false},
                                   {"sepia", 0xFFF4ECD8, 0xFF4B3826, false},
                                   {"white", 0xFFFFFFFF, 0xFF1A1A1A, false},
                                   {"night", 0xFF121212, 0xFFEDEDED, true}};

class HiddenWordsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        source = new EnginePageSource;
        source->start();
        ASSERT_TRUE(QTest::qWaitFor([] { return source->isLoaded(); }, 60000))
            << source->loadError().toStdString();
        source->ensurePagesLoaded(kPage, 0);
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return source->isFontReady(kPage) && !source->rows(kPage).isEmpty(); }, 60000));
    }
    static void TearDownTestSuite() {
        delete source;
        source = nullptr;
    }
    void SetUp() override {
        ScreenScale::setWindowSize({480, 760});
        PagePixmapCache::instance().clear();
        // Every word of every surah hidden: only ayah numbers, banners and the basmala stay.
        rs.quran.hifzStart(2, 1.0);
        rs.quran.hifzSurah.reset();
    }

    // Whether a pixel is the mask, the paper, or the edge between the two
    // (where two blanks meet); glyph ink is none of these.
    static bool blankOrPaper(QRgb pixel, QRgb paper, QRgb mask) {
        const double p[3] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel))};
        const double a[3] = {double(qRed(paper)), double(qGreen(paper)), double(qBlue(paper))};
        const double b[3] = {double(qRed(mask)), double(qGreen(mask)), double(qBlue(mask))};
        double dot = 0, len = 0;
        for (int i = 0; i < 3; ++i) {
            dot += (p[i] - a[i]) * (b[i] - a[i]);
            len += (b[i] - a[i]) * (b[i] - a[i]);
        }
        const double t = len > 0 ? std::clamp(dot / len, 0.0, 1.0) : 1.0;
        for (int i = 0; i < 3; ++i)
            if (std::abs(p[i] - (a[i] + t * (b[i] - a[i]))) > 3)
                return false;
        return true;
    }

    // Pixels of glyph ink inside the hidden words' ink boxes: none may be
    // left. Ayah numbers and non-text rows may overlap a word's ink box;
    // they are visible by design and left out of the check.
    static QStringList leaks(const QImage &image, const PageGeometry &g, const QTransform &toImage,
                             QRgb paper, QRgb mask) {
        QVector<QRectF> visible;
        for (const RowGeom &row : g.rows) {
            if (row.row.kind != PageRow::Kind::line && row.row.kind != PageRow::Kind::flow)
                visible << toImage.mapRect(row.rect);
            for (const WordBox &w : row.words)
                if (!w.mark.isEmpty())
                    visible << toImage.mapRect(w.mark).adjusted(-3, -3, 3, 3);
        }
        QStringList out;
        for (const RowGeom &row : g.rows)
            for (const WordBox &w : row.words) {
                const QRect box =
                    toImage.mapRect(w.ink).toAlignedRect().adjusted(1, 1, -1, -1) & image.rect();
                int bad = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x) {
                        const QPointF c(x + 0.5, y + 0.5);
                        if (blankOrPaper(image.pixel(x, y), paper, mask) ||
                            std::any_of(visible.begin(), visible.end(),
                                        [&](const QRectF &r) { return r.contains(c); }))
                            continue;
                        ++bad;
                    }
                if (bad)
                    out << QStringLiteral("%1:%2:%3 (%4 px)")
                               .arg(w.word.surah)
                               .arg(w.word.ayah)
                               .arg(w.word.word)
                               .arg(bad);
            }
        return out;
    }

    static inline EnginePageSource *source = nullptr;
    ReadingState rs;
};

} // namespace

TEST_F(HiddenWordsTest, NoInkShowsAtAnySizeOnAnyBackground) {
    for (const Background &bg : kBackgrounds)
        for (const qreal px : {14.0, 26.0, 44.0})
            for (const bool flowing : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 px %3")
                                 .arg(bg.name)
                                 .arg(px)
                                 .arg(flowing ? "flowing" : "fixed")
                                 .toStdString());
                PageLook look;
                look.isDark = bg.dark;
                look.textColor = QColor::fromRgba(bg.ink);
                look.paper = QColor::fromRgba(bg.paper);
                // A blank of the page, never a block that outweighs the words
                // on the night paper.
                const QColor mask = PagePainter::maskColor(look);
                EXPECT_LT(contrastRatio(mask, look.paper), 1.25);
                const PageGeometry g =
                    flowing ? PagePainter::layoutFlowing(*source, kPage, source->flowRows(kPage), px, 12 * px,
                                                         look)
                            : PagePainter::layoutFixed(*source, kPage, source->rows(kPage), px, look);
                // A margin of a line around the page for ink that hangs past it.
                const QTransform toImage = QTransform::fromTranslate(2 * px, 2 * px);
                QImage image((g.size + QSizeF(4 * px, 4 * px)).toSize(), QImage::Format_ARGB32);
                image.fill(QColor::fromRgba(bg.paper));
                {
                    QPainter p(&image);
                    p.setTransform(toImage);
                    QVector<LineDecor> decors;
                    for (const RowGeom &row : g.rows)
                        decors << PagePainter::decorFor(row, rs.port, look);
                    for (unsigned layer :
                         {PagePainter::bands, PagePainter::blanks, PagePainter::ink, PagePainter::masks})
                        for (int i = 0; i < g.rows.size(); ++i)
                            PagePainter::paintRow(p, *source, g, g.rows[i], look, decors[i], layer);
                }
                if (qEnvironmentVariableIsSet("NURAVO_SHOTS"))
                    image.save(qEnvironmentVariable("NURAVO_SHOTS") +
                               QStringLiteral("/hidden_%1_%2_%3.png").arg(bg.name).arg(px).arg(flowing));
                const QStringList leaked = leaks(image, g, toImage, bg.paper, mask.rgba());
                EXPECT_TRUE(leaked.isEmpty()) << leaked.join(", ").toStdString();
            }
}

TEST_F(HiddenWordsTest, HidingAgainOnADrawnPageLeavesNothingOfTheWords) {
    QWidget paper;
    paper.setAutoFillBackground(true);
    QPalette pal = paper.palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF5F0E6));
    paper.setPalette(pal);
    paper.resize(480, 760);
    PageInputs in;
    in.look.textColor = QColor::fromRgba(0xFF1A1A1A);
    auto *page = new PageBuild(source, &rs.port, kPage - 1, in, &paper);
    page->resize(paper.size());
    paper.show();
    // Drawn with every word showing, then the blanks come back line by line.
    rs.quran.hifzRevealAll([&] {
        QList<int> all;
        for (const PageRow &row : source->rows(kPage))
            for (const PageWord &w : row.words)
                all << w.ayahUq;
        return all;
    }());
    rs.quran.update();
    // The page draws once its glyph images are prepared.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            (void)paper.grab();
            return page->geometry() != nullptr;
        },
        20000));
    rs.quran.hifzResetAll();
    rs.quran.update();
    const QImage image = paper.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_NE(page->geometry(), nullptr);
    const QStringList leaked = leaks(image, *page->geometry(), page->pageToWidget(), 0xFFF5F0E6,
                                     PagePainter::maskColor(in.look).rgba());
    EXPECT_TRUE(leaked.isEmpty()) << leaked.join(", ").toStdString();
}
