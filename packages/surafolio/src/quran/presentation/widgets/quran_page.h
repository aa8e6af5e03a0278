#pragma once

#include "quran/presentation/widgets/page_painter.h"
#include "quran/presentation/widgets/preload_page_view.h"
#include "quran/presentation/widgets/tap_long_press_recognizer.h"
#include "service/cache_budgets.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace surafolio {

// What the host and the screen hand down to every page.
struct PageInputs {
    PageLook look;
    QColor paper; // the reading background the page lies on; invalid: the theme's surface
    std::function<void()> onPagePress;
    // Opens the ayah menu at a global position (the screen wires it).
    std::function<void(const MenuAyah &, QWidget *page, int pageIndex, QPointF globalPos)> showAyahMenu;
    // Opens the word-study sheet; gives the sheet (deleted when it closes) or null.
    std::function<QWidget *(const PageWord &, QWidget *page)> showWordInfo;
    // A tap on a surah banner: the surah information sheet.
    std::function<void(int surah, QWidget *page)> showSurahInfo;
};

// Pixmaps of painted pages, keyed by everything that changes their look;
// a line whose highlights change is repainted alone.
class PagePixmapCache {
  public:
    struct Entry {
        size_t key = 0;
        QPixmap pixmap;
        PageGeometry geometry;
        QVector<size_t> lineFingerprints;
        QVector<size_t> inkFingerprints; // what each row's glyphs look like (hidden words are not drawn)
        QTransform toWidget;             // page units -> widget pixels
        QPoint origin;                   // where the pixmap's top left lies in the widget
        QTransform toPixmap() const { return toWidget * QTransform::fromTranslate(-origin.x(), -origin.y()); }
    };
    static PagePixmapCache &instance();
    Entry *find(int page, size_t key);
    // The page's entry whatever its key, without making it the most recent.
    const Entry *peek(int page) const;
    Entry &put(int page, Entry e);
    // The least recently used page's pixmap, taken out, when it has these
    // device pixels and a page of that size would push it out anyway: a
    // new page then paints over its memory instead of mapping fresh memory.
    QPixmap recycle(QSize pixels);
    void clear() { _entries.clear(), _order.clear(), _bytes = 0; }
    // Keeps the most recently used pages only: the page on screen and its neighbours.
    void releaseToFloor();
    int size() const { return int(_entries.size()); }
    qsizetype bytes() const { return _bytes; }
    qsizetype budget = surafolio::CacheBudgets::kPagePixmapBytes;
    // Pages whose pictures stay whatever the budget (the shared cache: the
    // pages on screen, and those a jump waits to show): pages drawn ahead
    // pushed out the one in sight, which then had nothing to paint.
    std::function<bool(int page)> keep;
    // Counters for tests and benchmarks.
    int fullPaints = 0;
    int linePaints = 0;

  private:
    // The least recently used page that may go; -1: none.
    int firstToGo() const;
    void drop(int page);
    QHash<int, Entry> _entries;
    QVector<int> _order;
    qsizetype _bytes = 0;
};

// A vertical scroll view of page content. It leaves Ctrl+wheel to the screen
// (zoom) and the keyboard to the page view, which scrolls it.
class PageScrollArea : public QScrollArea {
    Q_OBJECT
  public:
    explicit PageScrollArea(QWidget *parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent *e) override;
};

// Where a view draws an ayah: the part of a widget that must be in sight
// for the ayah to be seen, in that widget's coordinates.
struct AyahPlace {
    QPointer<QWidget> widget;
    QRect rect;
};

// A view that draws ayahs, and says where it draws one.
class AyahPlaces {
  public:
    virtual ~AyahPlaces() = default;
    // None while the view does not draw the ayah or has not been laid out.
    virtual std::optional<AyahPlace> ayahPlace(int ayahUq) = 0;
};

// The press handling shared by the fixed page and the flowing paragraphs.
class PageCanvasBase : public QWidget, public AyahPlaces, public PageCellReadiness {
    Q_OBJECT
  public:
    PageCanvasBase(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
                   QWidget *parent = nullptr);
    int pageIndex() const { return _pageIndex; }
    int pageNumber() const { return _pageIndex + 1; }
    void setInputs(const PageInputs &inputs);
    const PageInputs &inputs() const { return _inputs; }

    // Test seam for the press timers.
    static void setPressTimerFactory(PressTimerFactory f);

    // The ayah long press: a bookmarked ayah loses its bookmark; otherwise it
    // is selected and its menu opens.
    void ayahLongPress(int ayahUq, QPointF globalPos);
    // The menu opened by the keyboard: of the ayah given, else of the one
    // selected on this page, else of its first; false while it has no lines.
    bool openAyahMenu(int ayahUq = 0);
    // The ayah the menu key opens on this page: the selected one, else the
    // one the reader was last brought to, else the first (found: one of the
    // first two).
    int keyboardAyahHere(bool *found = nullptr) const;
    // The ayahs whose words lie on this page, in reading order.
    QList<int> ayahsHere() const;
    void pageTap();
    // Where an ayah's words lie on this page, in global coordinates (empty when not here).
    QRectF ayahGlobalRect(int ayahUq) const;

    // Geometry as last laid out, in page units, and its mapping to the widget.
    virtual const PageGeometry *geometry() const = 0;
    virtual QTransform pageToWidget() const = 0;
    // The page's font or blocks arrived: measure again.
    virtual void invalidateLayout() {}
    // The page laid out for its present size, without painting it; null
    // while it cannot be (no text, font or size yet). Maps with layoutToWidget.
    virtual const PageGeometry *layoutNow() = 0;
    virtual QTransform layoutToWidget() const = 0;
    // Scrolls the line with this anchor to the middle of every scroll view
    // around the page; false when the line is not on this page.
    bool centerLine(int anchorKey, int durationMs);
    // Whether its last paint drew the page's words (not the progress ring).
    bool paintedPage() const { return _paintedPage; }
    // The lines of the ayah on this page: its words and end mark.
    std::optional<AyahPlace> ayahPlace(int ayahUq) override;
    // Laid out with its font: its paint draws its words.
    bool readyToDraw() override { return ensureReady() && layoutNow() != nullptr; }
    // How long a page waits for its font or data before it shows its
    // progress ring: one that comes sooner shows no ring at all.
    static constexpr int kProgressDelayMs = 150;
    // How many times the ring, and the page's text, were drawn (for tests
    // and benchmarks).
    int progressPaints() const { return _progressPaints; }
    int contentPaints() const { return _contentPaints; }

  protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    // The progress ring, once the page has waited long enough for it to
    // be more than a flash; until then the paper shows.
    void paintProgress(QPainter &p);
    // The page has painted its content: a later wait starts anew.
    void contentPainted() {
        _waitingSince.invalidate();
        ++_contentPaints;
    }
    bool ensureReady(); // false: shows the progress indicator
    // While the readings tab is shown without tajweed: has the readings of
    // the surahs drawn loaded after this frame, once for each load of them.
    void askForReadings(const PageGeometry &g);
    // Before the page's font is asked for: a page that can say how it will
    // be painted tells its source.
    virtual void expectLook() {}
    // Once the page's font is asked for: work that can be done before it comes.
    virtual void whileFontLoads() {}

    bool _paintedPage = false;
    MushafPageSource *_src;
    MushafState *_session;
    int _pageIndex;
    PageInputs _inputs;

  private:
    std::unique_ptr<TapLongPressRecognizer> _recognizer;
    QTimer _markTimer;
    std::optional<int> _markAyah;
    QPointF _pressPos;
    bool _markFired = false;
    bool _dragging = false;
    int _headerSurah = 0;
    bool _fontsRequested = false;
    QList<int> _readingsSurahs;
    int _readingsRevision = -1;
    int _progressPaints = 0;
    int _contentPaints = 0;
    QElapsedTimer _waitingSince; // since the page first had nothing to show
    bool _ringDue = false;       // a repaint for the ring is asked for
};

// The printed page: every layout row drawn at one size and scaled down to fit.
// As soon as it knows its size and page, it has the images of its glyphs
// drawn ahead at the size they are painted at; its pixmap follows once they
// are in, so turning to it only copies that.
class PageBuild : public PageCanvasBase {
    Q_OBJECT
  public:
    PageBuild(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
              QWidget *parent = nullptr);
    ~PageBuild() override;
    const PageGeometry *geometry() const override;
    QTransform pageToWidget() const override;
    const PageGeometry *layoutNow() override;
    QTransform layoutToWidget() const override { return _fitted.toWidget; }
    // The line glyph size for this page and window.
    static qreal lineFontSize(int pageIndex, QSizeF window);
    // The margins of a page: pages 1 and 2 are inset.
    static QMarginsF pageInsets(int pageIndex, QSizeF window);
    // A full page of the ordinary pages (fifteen lines) at their line size.
    static QSizeF fullPageSize(QSizeF window);
    // The scale such a page is drawn at in a box of that size (at most 1):
    // every page is drawn in its hand, the opening pages too.
    static qreal fullPageScale(QSizeF box, QSizeF window);

    // The page's pixmap, painted now when missing or out of date (null while not ready).
    PagePixmapCache::Entry *ensureCached();
    // Its pixmap for the present size and look is painted: a paint only
    // copies it. Never paints it here (a page ahead paints into memory a
    // worker clears, once that is ready).
    bool readyToDraw() override;

    // Starts drawing the glyph images for the present size and look now
    // (a resize waits a moment first); an older preparation is stopped.
    void prepareGlyphs();
    // Whether the images for the present size and look are in.
    bool glyphsPrepared() const;
    // Whether a cleared canvas waits for this page's pixmap (for tests).
    bool holdsCanvas() const { return _canvasPending || !_canvas.isNull(); }
    // The cleared canvas at hand, empty while none is (for tests).
    QSize clearedCanvasSize() const { return _canvas.size(); }
    // How long a resize waits before preparing again: a window dragged
    // wider does not start one per step.
    static constexpr int kResizePrepareDelayMs = 120;
    void invalidateLayout() override;
    void setAwaited(bool awaited) override { _awaited = awaited; }
    // Whether a page built now is on screen, or awaited by a view.
    static bool held(int pageNumber);

  protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void expectLook() override;
    void whileFontLoads() override;

  private:
    // Its picture in the cache while its font is not in, when no line of it must be painted anew.
    PagePixmapCache::Entry *drawnWithoutFont();
    struct Fitted {
        PageGeometry geometry;
        QTransform toWidget;
    };
    // The page laid out and fitted; kept for the present size and look.
    const Fitted &fit(const QVector<PageRow> &rows);
    size_t lookKey(qreal dpr) const;
    size_t glyphKey(const Fitted &f) const;
    static QStringList pageGlyphs(const Fitted &f);
    // Where the page's pixmap lies in the widget.
    QRect pixmapBounds(const Fitted &f) const;
    // The same, known before the page's font (wide enough for any page's
    // lines): the pixmap a worker clears while the font loads.
    QRect canvasBounds(const Fitted &f) const;
    void clearCanvasAhead(const Fitted &f);
    qreal devicePixelSize(const Fitted &f) const;
    void schedulePrepare(int delayMs);
    void stopPreparing();
    void registerLineAnchors(const PageGeometry &g);
    // The layout of the last paint, held by the page itself: the cache's
    // entry may be dropped, or its place taken by another page's, meanwhile.
    std::optional<PageGeometry> _geometry;
    QTransform _toWidget;
    Fitted _fitted;
    size_t _fittedKey = 0;
    QTimer _prepareTimer;
    size_t _preparedKey = 0;          // of the images asked for last
    bool _prepared = false;           // and whether they are in
    bool _resizing = false;           // a resize is resting before its preparation
    bool _paintWithoutImages = false; // a preparation just ended: paint whatever it kept
    std::shared_ptr<std::atomic<bool>> _prepareStop;
    void dropCanvas();
    QImage _canvas;                          // a cleared pixmap for the images being prepared
    bool _canvasPending = false;             // being cleared on a worker
    QSize _canvasPixels;                     // of the one being cleared
    quint64 _canvasRequest = 0;              // of the clear asked for last: older ones land nowhere
    std::function<void()> _paintAfterCanvas; // a page ahead of the view, waiting for its canvas
    bool _awaited = false;
};

// The zoomed page: paragraphs of words that wrap at the width.
class FlowingPage : public PageCanvasBase {
    Q_OBJECT
  public:
    FlowingPage(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
                QWidget *parent = nullptr);
    const PageGeometry *geometry() const override { return &_geometry; }
    QTransform pageToWidget() const override { return QTransform::fromTranslate(_side, kTopPad); }
    const PageGeometry *layoutNow() override;
    QTransform layoutToWidget() const override { return pageToWidget(); }
    // Room on each side for ink that reaches past a word's advance; grows with the font.
    static qreal sidePadding(qreal fontSize) { return std::max<qreal>(8, 0.3 * fontSize); }
    static constexpr qreal kTopPad = 8;
    void invalidateLayout() override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

  private:
    void relayout(int width);
    PageGeometry _geometry;
    int _laidOutWidth = -1;
    qreal _side = 8;
};

// One page: the fixed layout, or the flowing one above a text scale of 1.3.
class QuranFontsPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr qreal kFlowingAbove = 1.3;
    QuranFontsPage(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
                   QWidget *parent = nullptr);
    bool isFlowing() const { return _flowing; }
    PageCanvasBase *canvas() const { return _canvas; }
    void rebuild();

  protected:
    void resizeEvent(QResizeEvent *) override;

  private:
    MushafPageSource *_src;
    MushafState *_session;
    int _pageIndex;
    PageInputs _inputs;
    bool _flowing = false;
    QPointer<PageCanvasBase> _canvas;
    QPointer<PageScrollArea> _scroll;
};

} // namespace surafolio
