// The mushaf window as a reader meets it: the control overlay, the keyboard,
// zoom, selection bands and the ayah menu, bookmark undo, the reading paper
// and the contrast of the frame.
#include "audio/views/recitation_modal.h"
#include "core/theme/screen_scale.h"
#include "packages/surafolio/demo/sample_pages.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "quran/presentation/widgets/surah_info_sheet.h"
#include "tests/packages/fake_reading_prefs.h"
#include "tests/packages/surafolio_views/views_fakes.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace surafolio;
using namespace surafolio::testing;

namespace {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        demo::loadSamplePages(src);
        PagePixmapCache::instance().clear();
        rs.quran.isShowControl.set(true);
        rs.quran.state.isTajweedEnabled.set(true);
    }
    std::unique_ptr<SurafolioScreen> open(QSize size, SurafolioScreenParams p = {},
                                          AutoScrollCtrl *scroll = nullptr) {
        ScreenScale::setWindowSize(size);
        auto s = std::make_unique<SurafolioScreen>(&src, &session, scroll, std::move(p));
        s->resize(size);
        s->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.get()));
        return s;
    }
    // The screen inside a window of its own (its direction the interface's),
    // shown and active; null when the window never became active.
    SurafolioScreen *openInWindow(QWidget &host, QSize size) {
        auto *col = new QVBoxLayout(&host);
        col->setContentsMargins(0, 0, 0, 0);
        ScreenScale::setWindowSize(size);
        auto *screen = new SurafolioScreen(&src, &session, nullptr, {}, &host);
        col->addWidget(screen, 1);
        host.resize(size);
        host.show();
        QApplication::setActiveWindow(&host);
        return QTest::qWaitForWindowActive(&host) ? screen : nullptr;
    }
    template <typename T> static T *inCurrentCell(SurafolioScreen &s) {
        auto *pager = s.pager();
        QWidget *cell = pager ? pager->cell(pager->controller()->page()) : nullptr;
        return cell ? cell->findChild<T *>() : nullptr;
    }
    TextPageSource src;
    ReadingState rs;
    MushafState &session = rs.port;
};

bool inside(const QWidget *ancestor, const QWidget *w) {
    return w && (w == ancestor || ancestor->isAncestorOf(w));
}

} // namespace

TEST_F(WindowTest, ModeBarKeepsEveryButtonThroughModeChanges) {
    FakeHost host;
    AutoScrollCtrl scroll(&host, nullptr);
    scroll.setNextFrame([](std::function<void()>) {});
    auto screen = open({1440, 900}, {}, &scroll);
    screen->overlay()->fadeMs = 0;
    DisplayModeBar *bar = screen->overlay()->modeBar();
    ASSERT_EQ(bar->buttons().size(), 5);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 5; ++i) {
            auto *button = bar->buttons().value(i);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible()) << "round " << round << " button " << i;
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(session.displayMode(), int(button->mode()));
            EXPECT_TRUE(bar->isVisible());
            ASSERT_EQ(bar->buttons().size(), 5);
            for (auto *b : bar->buttons()) {
                EXPECT_TRUE(b->isVisible()) << "after choosing mode " << i;
                EXPECT_EQ(b->isCurrent, b->mode() == button->mode());
                // Reached by Tab; a click leaves the keyboard on the page.
                EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
            }
        }
    // The auto-scroll panel still comes with the controls.
    scroll.startAutoScroll(3);
    scroll.pauseAutoScroll();
    EXPECT_TRUE(screen->overlay()->isShown());
    EXPECT_TRUE(screen->overlay()->speedSlider()->isVisible());
    EXPECT_TRUE(bar->isVisible());
}

// Hidden controls are out of the keyboard's reach: Tab from the page never
// lands on a mode button nobody sees (Return there switched the mode unseen);
// shown again, Tab reaches them.
TEST_F(WindowTest, TabReachesTheModeBarOnlyWhileItShows) {
    QWidget host;
    SurafolioScreen *screen = openInWindow(host, {1440, 900});
    ASSERT_NE(screen, nullptr);
    screen->overlay()->fadeMs = 0;
    DisplayModeBar *bar = screen->overlay()->modeBar();
    ASSERT_FALSE(bar->buttons().isEmpty());
    const auto tabsReachTheBar = [&] {
        screen->focusPage();
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Tab);
            if (inside(bar, QApplication::focusWidget()))
                return true;
        }
        return false;
    };
    for (const bool shown : {false, true}) {
        session.setShowControl(shown);
        ASSERT_EQ(screen->overlay()->isShown(), shown);
        EXPECT_EQ(tabsReachTheBar(), shown) << (shown ? "shown" : "hidden");
    }
}

TEST_F(WindowTest, PageTakesTheKeyboardAndKeysTurnPages) {
    // A host with a field before the mushaf, as the application's shell has.
    QWidget host;
    auto *col = new QVBoxLayout(&host);
    auto *field = new QLineEdit(&host);
    col->addWidget(field);
    ScreenScale::setWindowSize({420, 860});
    rs.quran.state.currentPageNumber.set(11);
    auto *screen = new SurafolioScreen(&src, &session, nullptr, {}, &host);
    col->addWidget(screen, 1);
    host.resize(420, 900);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QTRY_VERIFY(inside(screen, QApplication::focusWidget()));
    screen->pager()->animationMs = 0;

    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int expected; // page index, from index 10
    } const cases[] = {
        {Qt::Key_Left, {}, 11},
        {Qt::Key_Right, {}, 9},
        {Qt::Key_PageDown, {}, 11},
        {Qt::Key_Space, {}, 11},
        {Qt::Key_PageUp, {}, 9},
        {Qt::Key_Space, Qt::ShiftModifier, 9},
        {Qt::Key_Home, {}, 10},
        {Qt::Key_End, {}, 10},
        {Qt::Key_Home, Qt::ControlModifier, 0},
        {Qt::Key_End, Qt::ControlModifier, 603},
    };
    for (const auto &c : cases) {
        screen->pager()->controller()->jumpToPage(10);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(c.key), c.mods);
        EXPECT_EQ(screen->pager()->controller()->page(), c.expected) << "key " << std::hex << c.key;
        EXPECT_TRUE(inside(screen, QApplication::focusWidget()));
    }
}

TEST_F(WindowTest, EscapeClosesTheSheetAndTheMenuAndGivesTheKeyboardBack) {
    src.setSurahInfo(0, {1, QStringLiteral("مكية"), 7, QStringLiteral("أسماء"), QString(),
                         QStringLiteral("عن"), QString()});
    rs.quran.state.currentPageNumber.set(2);
    auto screen = open({420, 860});
    QApplication::setActiveWindow(screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QTRY_VERIFY(inside(screen.get(), QApplication::focusWidget()));

    QPointer<SurahInfoSheet> sheet =
        SurahInfoExtension::surahInfoBottomSheetWidget(screen.get(), &src, 0, false);
    ASSERT_TRUE(sheet);
    QTRY_VERIFY(inside(sheet, QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet);
    EXPECT_TRUE(inside(screen.get(), QApplication::focusWidget()));

    auto *canvas = inCurrentCell<PageCanvasBase>(*screen);
    ASSERT_NE(canvas, nullptr);
    QPointer<QWidget> menu = showAyahMenuDialog(*src.ayahByUq(8), canvas, &session, false, 1,
                                                canvas->mapToGlobal(QPoint(100, 200)));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(session.isShowMenu());
    QTRY_VERIFY(inside(menu, QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!menu);
    EXPECT_FALSE(session.isShowMenu());
    EXPECT_TRUE(inside(screen.get(), QApplication::focusWidget()));

    // A sheet over the window (the tafsir's) gives the keyboard back to what
    // held it, not to the next control in the window's chain.
    auto *held = new QLineEdit(screen.get());
    held->show();
    held->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), held);
    QPointer<RecitationModal> modal = new RecitationModal(screen.get(), RecitationModal::Placement::bottom,
                                                          new QLabel(QStringLiteral("—")));
    modal->exec();
    QTRY_VERIFY(inside(modal, QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!modal);
    EXPECT_EQ(QApplication::focusWidget(), held);
}

// The menu opened over the page takes the keys: Tab walks its buttons in
// reading order without leaving it, from play at the edge where the
// interface's lines start (the right in Arabic, the left in English), the
// arrow towards the line's end goes on as Tab does, and Return presses the
// button reached.
TEST_F(WindowTest, TheAyahMenuIsWalkedByTabInReadingOrderAndPressedByReturn) {
    rs.quran.state.currentPageNumber.set(2);
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        const bool arabic = direction == Qt::RightToLeft;
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // The window follows the interface's language; the page in it stays right to left.
        QWidget host;
        host.setLayoutDirection(direction);
        SurafolioScreen *screen = openInWindow(host, {1200, 800});
        ASSERT_NE(screen, nullptr);
        PageCanvasBase *canvas = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (canvas = inCurrentCell<PageCanvasBase>(*screen)) != nullptr; }));
        const MenuAyah ayah = *src.ayahByUq(8);
        QPointer<QWidget> menu =
            showAyahMenuDialog(ayah, canvas, &session, false, 1, canvas->mapToGlobal(QPoint(100, 200)));
        ASSERT_TRUE(menu);
        QTRY_VERIFY(inside(menu, QApplication::focusWidget()));
        auto *bar = menu->findChild<AyahMenuDialog *>();
        ASSERT_NE(bar, nullptr);
        const QVector<AyahMenuDialog::Slot> &buttons = bar->slots_();
        ASSERT_GE(buttons.size(), 4);
        // The buttons stand in reading order along the line.
        for (int i = 1; i < buttons.size(); ++i)
            EXPECT_EQ(buttons[i].rect.center().x() < buttons[i - 1].rect.center().x(), arabic)
                << "button " << i;
        // Tab reaches them in that order, and a whole round comes back to the first.
        for (int i = 0; i <= buttons.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(inside(menu, QApplication::focusWidget())) << "Tab " << i;
            EXPECT_EQ(bar->accessibleName(), AyahMenuDialog::label(buttons[i % buttons.size()].item))
                << "Tab " << i;
        }
        // From play on to the tafsir by the arrow towards the line's end, and a step back by the other.
        const Qt::Key onward = arabic ? Qt::Key_Left : Qt::Key_Right;
        const Qt::Key back = arabic ? Qt::Key_Right : Qt::Key_Left;
        QTest::keyClick(QApplication::focusWidget(), onward);
        QTest::keyClick(QApplication::focusWidget(), onward);
        EXPECT_EQ(bar->accessibleName(), AyahMenuDialog::label(AyahMenuDialog::Item::tafsir));
        QTest::keyClick(QApplication::focusWidget(), back);
        EXPECT_EQ(bar->accessibleName(), AyahMenuDialog::label(AyahMenuDialog::Item::playFromHere));
        // Then copy, pressed by Return.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(QApplication::focusWidget(), onward);
        QTest::keyClick(QApplication::focusWidget(), onward);
        ASSERT_EQ(bar->accessibleName(), AyahMenuDialog::label(AyahMenuDialog::Item::copy));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), ayah.text);
        QTRY_VERIFY(!menu);
        EXPECT_TRUE(inside(screen, QApplication::focusWidget()));
    }
}

// Without a pointer: the menu key opens the menu of the page's first ayah
// (or of the one selected), Up and Down move it to the ayah before or after,
// Shift+F10 does what the menu key does, and Escape closes it.
TEST_F(WindowTest, TheMenuKeyOpensAnAyahsMenuAndTheArrowsMoveItAlongThePage) {
    rs.quran.state.currentPageNumber.set(2);
    auto screen = open({1200, 800});
    QApplication::setActiveWindow(screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QTRY_VERIFY(inside(screen.get(), QApplication::focusWidget()));
    auto *canvas = inCurrentCell<PageCanvasBase>(*screen);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->ayahsHere().size() >= 3; }));
    const QList<int> here = canvas->ayahsHere();
    auto shownMenu = [&]() -> QWidget * {
        for (QWidget *m : screen->window()->findChildren<QWidget *>(QStringLiteral("ayahMenuBarrier")))
            if (m->isVisible())
                return m;
        return nullptr;
    };

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
    ASSERT_NE(shownMenu(), nullptr);
    EXPECT_TRUE(inside(shownMenu(), QApplication::focusWidget()));
    EXPECT_EQ(session.selectedAyahs(), QList<int>{here[0]});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(session.selectedAyahs(), QList<int>{here[2]});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(session.selectedAyahs(), QList<int>{here[1]});
    ASSERT_NE(shownMenu(), nullptr);
    EXPECT_TRUE(session.isShowMenu());
    EXPECT_TRUE(inside(shownMenu(), QApplication::focusWidget()));
    // Up at the first ayah stays there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(session.selectedAyahs(), QList<int>{here[0]});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!shownMenu());
    EXPECT_FALSE(session.isShowMenu());
    ASSERT_TRUE(inside(screen.get(), QApplication::focusWidget()));

    // An ayah selected on the page (a search result's) is the one the key opens.
    rs.quran.clearSelection();
    session.toggleAyahSelection(here.last());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(shownMenu(), nullptr);
    EXPECT_EQ(session.selectedAyahs(), QList<int>{here.last()});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!shownMenu());

    // The ayah the reader was brought to stays the key's once its highlight
    // is gone (and the menu closed by Escape cleared the selection).
    rs.quran.clearSelection();
    session.setKeyboardAyah(here[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
    ASSERT_NE(shownMenu(), nullptr);
    EXPECT_EQ(session.selectedAyahs(), QList<int>{here[1]});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!shownMenu());
    // An ayah of another page is not the key's here.
    rs.quran.clearSelection();
    session.setKeyboardAyah(999999);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
    ASSERT_NE(shownMenu(), nullptr);
    EXPECT_EQ(session.selectedAyahs(), QList<int>{here[0]});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!shownMenu());
}

// The reader's menu has every button (share, save recitation, difficult
// ayah beside play, tafsir, copy and the bookmarks): in a narrow window it
// stays inside the window with every button whole, wherever the press is.
TEST_F(WindowTest, AyahMenuWithEveryButtonStaysInsideANarrowWindow) {
    rs.quran.state.currentPageNumber.set(2);
    SurafolioScreenParams p;
    auto style = std::make_shared<AyahMenuStyle>(AyahMenuStyle::defaults(StyleContext{}, false));
    style->share = {true, std::nullopt, std::nullopt, [](const MenuAyah &) {}};
    style->saveRecitation = {true, std::nullopt, std::nullopt, [](const MenuAyah &) {}};
    style->markDifficult = {true, std::nullopt, std::nullopt, [](const MenuAyah &) {}};
    p.ayahMenuStyle = style;
    for (const int width : {420, 360, 1200}) {
        auto screen = open({width, 860}, p);
        auto *canvas = inCurrentCell<PageCanvasBase>(*screen);
        ASSERT_NE(canvas, nullptr);
        for (const qreal at : {0.05, 0.5, 0.95}) {
            const QPoint press(int(canvas->width() * at), canvas->height() / 2);
            QPointer<QWidget> barrier =
                showAyahMenuDialog(*src.ayahByUq(8), canvas, &session, false, 1, canvas->mapToGlobal(press));
            ASSERT_TRUE(barrier);
            auto *bar = barrier->findChild<AyahMenuDialog *>(QStringLiteral("ayahMenu"));
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(screen->rect().contains(QRect(bar->mapTo(screen.get(), QPoint()), bar->size())))
                << width << " at " << at;
            const auto &cells = bar->slots_();
            EXPECT_EQ(cells.size(), 10) << width;
            for (int i = 0; i < cells.size(); ++i) {
                EXPECT_TRUE(QRectF(bar->rect()).contains(cells[i].rect)) << width << " slot " << i;
                for (int j = i + 1; j < cells.size(); ++j)
                    EXPECT_LT((cells[i].rect & cells[j].rect).width(), 0.5) << width << " " << i << "/" << j;
            }
            barrier->close();
            QTRY_VERIFY(!barrier);
        }
    }
}

TEST_F(WindowTest, ZoomedPageScrollsBeforeTheWheelTurnsItAndCtrlWheelZooms) {
    rs.quran.state.currentPageNumber.set(2);
    rs.quran.state.scaleFactor.set(3.0);
    FakeReadingPrefs prefs;
    prefs.scale = 3.0;
    ReadingPrefs::install(&prefs);
    const QList<qreal> &stored = prefs.storedScales;
    auto screen = open({420, 860});
    auto *page = inCurrentCell<QuranFontsPage>(*screen);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isFlowing());
    auto *scroll = page->findChild<PageScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);

    // A wheel from the window system goes up the parents until one takes it;
    // an event sent by hand would stop at the first.
    auto wheel = [&](int dy, Qt::KeyboardModifiers mods = {}) {
        const QPointF global = scroll->viewport()->mapToGlobal(scroll->viewport()->rect().center());
        for (QWidget *w = scroll->viewport(); w; w = w->parentWidget()) {
            QWheelEvent e(w->mapFromGlobal(global), global, QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
            if (QApplication::sendEvent(w, &e) && e.isAccepted())
                break;
        }
    };
    auto *bar = scroll->verticalScrollBar();
    wheel(-120);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(screen->pager()->controller()->page(), 1) << "the page turned before its end was seen";
    // Ctrl+wheel over the zoomed page zooms, and the host is told the scale to keep.
    const qreal before = session.scaleFactor();
    wheel(-120, Qt::ControlModifier);
    EXPECT_LT(session.scaleFactor(), before);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_DOUBLE_EQ(stored.first(), session.scaleFactor());

    // At its end the wheel turns the page.
    page = inCurrentCell<QuranFontsPage>(*screen);
    scroll = page->findChild<PageScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    screen->pager()->animationMs = 0;
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    wheel(-120);
    EXPECT_EQ(screen->pager()->controller()->page(), 2);
}

namespace {

// A page font whose marks hang below the line, as kasras do: a black block
// under every word reaching a third of a line into the row below.
class HangingInkSource : public TextPageSource {
  public:
    void paint(QPainter &p, int, QPointF baseline, const QString &glyphs, qreal px, GlyphVariant,
               const QColor &) const override {
        const qreal w = advance(0, glyphs, px);
        p.fillRect(QRectF(baseline.x(), baseline.y(), w, px * kHang), Qt::black);
    }
    static constexpr qreal kHang = 1.6; // rows are 2 px tall; the baseline sits about mid-row
};

} // namespace

TEST(SelectionBands, NeighboursInkStaysOverABand) {
    HangingInkSource src;
    demo::loadSamplePages(src);
    ReadingState rs;
    MushafState &session = rs.port;
    PagePixmapCache::instance().clear();
    ScreenScale::setWindowSize({420, 860});
    PageBuild page(&src, &session, 1, {});
    page.resize(400, 700);
    const auto *first = page.ensureCached();
    ASSERT_NE(first, nullptr);
    const PageGeometry g = first->geometry;
    const QTransform toWidget = first->toWidget;
    // The first line of ayah 9 that has a text line above it.
    int row = -1;
    for (int i = 1; i < g.rows.size() && row < 0; ++i)
        if (g.rows[i - 1].row.kind == PageRow::Kind::line && !g.rows[i - 1].words.isEmpty())
            for (const auto &w : g.rows[i].words)
                if (w.word.ayahUq == 9)
                    row = i;
    ASSERT_GE(row, 1);
    // A point inside row `row` where the line above hangs its ink and the band lies.
    QPointF probe;
    bool found = false;
    for (const auto &above : g.rows[row - 1].words)
        for (const auto &w : g.rows[row].words)
            if (w.word.ayahUq == 9) {
                const QRectF overlap =
                    above.glyph.intersected(w.glyph.adjusted(0, -g.rows[row].rect.height(), 0, 0));
                if (overlap.width() > 4 && !found) {
                    probe = QPointF(overlap.center().x(), g.rows[row].rect.top() + 2);
                    found = true;
                }
            }
    ASSERT_TRUE(found);
    const QPoint px = toWidget.map(probe).toPoint();
    auto pixelAt = [&] {
        const PagePixmapCache::Entry *e = page.ensureCached();
        return e->pixmap.toImage().pixelColor((px - e->origin) * e->pixmap.devicePixelRatio());
    };
    ASSERT_EQ(pixelAt(), QColor(Qt::black)) << "the probe is not on hanging ink";

    // Selected after the page was drawn: only the line is painted again.
    rs.quran.toggleAyahSelection(9, true);
    EXPECT_EQ(pixelAt(), QColor(Qt::black));
    // Selected before the page is drawn.
    PagePixmapCache::instance().clear();
    EXPECT_EQ(pixelAt(), QColor(Qt::black));
    // And the band is there around the ink.
    const auto d = PagePainter::decorFor(g.rows[row], session, PageLook{});
    ASSERT_FALSE(d.selected.isEmpty());
}

TEST(AyahMenu, OpensBesideTheSelectionNeverOverIt) {
    const AyahMenuStyle style = AyahMenuStyle::defaults(StyleContext{}, false);
    const QSizeF screen(420, 860), bar(308, 56);
    struct Case {
        const char *name;
        QPointF at;
        QRectF selection;
        QPointF expected;
    } const cases[] = {
        {"clear of the selection stays", {50, 100}, {0, 300, 420, 80}, {50, 100}},
        {"over it moves above it", {50, 330}, {0, 300, 420, 80}, {50, 300 - 10 - 56}},
        {"no room above: below it", {50, 30}, {0, 40, 420, 80}, {50, 130}},
        {"fills the window: the press placement", {50, 400}, {0, 20, 420, 820}, {50, 400}},
    };
    for (const auto &c : cases) {
        const QPointF got = AyahMenuDialog::placeBeside(c.at, bar, c.selection, screen, {}, style);
        EXPECT_EQ(got, c.expected) << c.name;
        if (QPointF(c.expected) != c.at)
            EXPECT_FALSE(QRectF(got, bar).intersects(c.selection)) << c.name;
    }
}

TEST_F(WindowTest, LongPressRemovesABookmarkWithUndo) {
    rs.quran.state.currentPageNumber.set(2);
    auto screen = open({420, 860});
    const QColor red = QColor::fromRgba(0xAAF36077);
    session.saveBookmark(9, red);
    auto *canvas = inCurrentCell<PageCanvasBase>(*screen);
    ASSERT_NE(canvas, nullptr);
    canvas->ayahLongPress(9, canvas->mapToGlobal(QPoint(100, 100)));
    EXPECT_FALSE(session.bookmarkFor(9));
    EXPECT_TRUE(session.selectedAyahs().isEmpty());
    auto *snack = screen->window()->findChild<QWidget *>(QStringLiteral("surafolioActionSnackBar"));
    ASSERT_NE(snack, nullptr);
    EXPECT_TRUE(snack->isVisible());
    auto *undo = snack->findChild<QPushButton *>(QStringLiteral("snackBarAction"));
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    const auto back = session.bookmarkFor(9);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->color, red);
}

TEST_F(WindowTest, EveryLayoutLiesOnTheReadingBackground) {
    const QColor night = QColor::fromRgba(0xFF121212);
    SurafolioScreenParams p;
    p.isDark = true;
    p.backgroundColor = night;
    for (int mode : {0, 1, 2}) {
        rs.quran.state.displayMode.set(QuranDisplayMode(mode));
        rs.quran.state.currentPageNumber.set(2);
        auto screen = open({1440, 900}, p);
        // Beside the page, clear of its words, frame and controls, once laid out.
        const auto sides = [&] {
            const QImage shot = screen->grab().toImage();
            return std::pair{shot.pixelColor(3, shot.height() / 2),
                             shot.pixelColor(shot.width() - 3, shot.height() / 2)};
        };
        (void)QTest::qWaitFor([&] { return sides() == std::pair{night, night}; }, 20000);
        EXPECT_EQ(sides().first, night) << "mode " << mode;
        EXPECT_EQ(sides().second, night) << "mode " << mode;
    }
}

// A new look (the dark theme's night paper) stays on the page and on the
// controls over it when the application's style sheet is set again, as it is
// for a new interface language: the style sheet gives each widget back the
// palette it had when first polished, the light paper, under the night's ink.
TEST_F(WindowTest, ANewLookStaysThroughTheApplicationsStyleSheetSetAgain) {
    const QColor cream = QColor::fromRgba(0xFFF5F0E6), night = QColor::fromRgba(0xFF121212);
    FakeReadingPrefs prefs;
    prefs.colors = {false, cream, QColor::fromRgba(0xFF1A1A1A)};
    ReadingPrefs::install(&prefs);
    const QString sheet = QStringLiteral("QWidget { color: #202020; }");
    qApp->setStyleSheet(sheet);
    const auto noSheet = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    rs.quran.state.currentPageNumber.set(2);
    SurafolioScreenParams p;
    p.showReadingsTabBar = true;
    auto screen = open({1440, 900}, p);
    screen->overlay()->fadeMs = 0;
    session.setShowControl(true);
    prefs.setColors({true, night, QColor::fromRgba(0xFFEDEDED)});
    qApp->setStyleSheet(sheet);
    // Beside the page, clear of its words and frame; and the readings tab's own fill.
    QuranOrTenRecitationsTabBar *tab = screen->overlay()->readingsTabBar();
    ASSERT_NE(tab, nullptr);
    const auto shown = [&] {
        const QImage shot = screen->grab().toImage();
        const QPoint inTab = tab->mapTo(screen.get(), QPoint(3, tab->height() / 2));
        return QList<QColor>{shot.pixelColor(3, shot.height() / 2), shot.pixelColor(inTab)};
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return shown() == QList<QColor>{night, night};
        },
        20000))
        << "the paper " << shown().value(0).name().toStdString() << ", the readings tab "
        << shown().value(1).name().toStdString();
}

TEST_F(WindowTest, FrameLabelsAndAccentsReadOnEveryPaper) {
    const QColor printed = QColor::fromRgba(0xFF77554B);
    for (QRgb paper : {0xFFF5F0E6u, 0xFFF4ECD8u, 0xFFFFFFFFu, 0xFF121212u, 0xFFF8F4E9u, 0xFF1E1E1Eu}) {
        SurafolioScreenParams p;
        p.backgroundColor = QColor::fromRgba(paper);
        p.isDark = p.backgroundColor.lightness() < 128;
        rs.quran.state.currentPageNumber.set(2);
        auto screen = open({420, 860}, p);
        auto *cell = qobject_cast<PageViewBuild *>(screen->pager()->cell(1));
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->frame(), nullptr);
        for (QColor label : {cell->frame()->top()->labelColor(), cell->frame()->bottom()->labelColor()}) {
            EXPECT_GE(contrastRatio(label, p.backgroundColor), 4.5) << std::hex << paper;
            if (contrastRatio(printed, p.backgroundColor) >= 4.5)
                EXPECT_EQ(label, printed) << "the printed brown reads here: " << std::hex << paper;
        }
        const PageInputs in = screen->pageInputs();
        EXPECT_GE(contrastRatio(in.look.primary, p.backgroundColor), 4.5) << std::hex << paper;
    }
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-6);
    EXPECT_NEAR(contrastRatio(printed, printed), 1.0, 1e-9);
}

TEST_F(WindowTest, LongPressOnTheOnlySelectedAyahKeepsItSelected) {
    rs.quran.state.currentPageNumber.set(2);
    auto screen = open({420, 860});
    auto *canvas = inCurrentCell<PageCanvasBase>(*screen);
    ASSERT_NE(canvas, nullptr);
    const struct {
        QList<int> before;
        QList<int> after;
    } cases[] = {{{9}, {9}}, {{8, 9}, {8}}, {{8}, {9}}};
    for (const auto &c : cases) {
        rs.quran.clearSelection();
        for (int uq : c.before)
            rs.quran.selectedAyahs.mutableValue() << uq;
        canvas->ayahLongPress(9, canvas->mapToGlobal(QPoint(100, 100)));
        EXPECT_EQ(session.selectedAyahs(), c.after);
        for (QWidget *menu : screen->window()->findChildren<QWidget *>(QStringLiteral("ayahMenuBarrier")))
            menu->close();
    }
}

TEST_F(WindowTest, TheSecondaryButtonOnAWordOpensItsAyahsMenu) {
    rs.quran.state.currentPageNumber.set(2);
    auto screen = open({1200, 800});
    auto *canvas = inCurrentCell<PageCanvasBase>(*screen);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->geometry() && !canvas->geometry()->rows.isEmpty(); }));
    const WordBox *word = nullptr;
    for (const RowGeom &row : canvas->geometry()->rows)
        for (const WordBox &w : row.words)
            if (!word && w.word.ayahUq > 8)
                word = &w;
    ASSERT_NE(word, nullptr);
    const int ayah = word->word.ayahUq;
    const QPoint at = canvas->pageToWidget().map(word->range().center()).toPoint();
    QTest::mouseClick(canvas, Qt::RightButton, {}, at);
    EXPECT_EQ(session.selectedAyahs(), QList<int>{ayah});
    EXPECT_FALSE(screen->window()->findChildren<QWidget *>(QStringLiteral("ayahMenuBarrier")).isEmpty());
    for (QWidget *menu : screen->window()->findChildren<QWidget *>(QStringLiteral("ayahMenuBarrier")))
        menu->close();
    // Beside the page, where no word is, the secondary button does nothing.
    rs.quran.clearSelection();
    QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_TRUE(session.selectedAyahs().isEmpty());
}

TEST_F(WindowTest, CentringAWordOnAnotherPageTurnsToItAndCentresItsLine) {
    rs.quran.state.displayMode.set(QuranDisplayMode::singleScrollable);
    rs.quran.state.currentPageNumber.set(1);
    auto screen = open({420, 330});
    // Page 2 is built beside the shown page; its lines register their words.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *pager = screen->pager();
            QWidget *cell = pager ? pager->cell(1) : nullptr;
            auto *page = cell ? cell->findChild<PageBuild *>() : nullptr;
            return page && page->ensureCached();
        },
        20000));
    auto *pager = screen->pager();
    auto *page = pager->cell(1)->findChild<PageBuild *>();
    const RowGeom *last = nullptr;
    for (const auto &row : page->ensureCached()->geometry.rows)
        if (row.row.kind == PageRow::Kind::line && !row.words.isEmpty())
            last = &row;
    ASSERT_NE(last, nullptr);
    const PageWord w = last->words.first().word;
    QList<int> centred;
    QObject::connect(&rs.quran, &QuranCtrl::centerLineRequested, [&](int anchor, int) { centred << anchor; });
    rs.quran.centerWord(w.surah, w.ayah, w.word);
    EXPECT_EQ(session.currentPageNumber(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !centred.isEmpty(); }, 5000));
    EXPECT_EQ(centred.first(), rs.quran.lineAnchorKey(w.wordId));
    // The page's scroll view brings the last line to the middle.
    auto *scroll = qobject_cast<QAbstractScrollArea *>(pager->cell(1));
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->value() > 0; }, 5000));
}
