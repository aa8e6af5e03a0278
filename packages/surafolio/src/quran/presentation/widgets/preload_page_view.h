#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

namespace surafolio {

// The shared page position of the paged layouts: which page is shown and
// how wide a page is relative to the view.
class PageController : public QObject {
    Q_OBJECT
  public:
    PageController(int initialPage, qreal viewportFraction, QObject *parent = nullptr)
        : QObject(parent), _initial(initialPage), _fraction(viewportFraction), _position(initialPage) {}
    int initialPage() const { return _initial; }
    qreal viewportFraction() const { return _fraction; }
    qreal position() const { return _position; }
    int page() const { return qRound(_position); }
    bool isAttached() const { return _attached > 0; }

    void jumpToPage(int index);
    void animateToPage(int index);
    void setPosition(qreal p);

  signals:
    void positionChanged(qreal position);
    void animateRequested(int index);

  private:
    friend class PatchedPreloadPageView;
    int _initial;
    qreal _fraction;
    qreal _position;
    int _attached = 0;
};

// A page of the view with controls of its own. The view tells it whether it
// is shown (its controls reached by Tab) or built ahead beside the shown
// one (out of the Tab chain), and gives the keyboard it receives to the
// page's entry, when the page has one.
class PageCellKeys {
  public:
    virtual ~PageCellKeys() = default;
    virtual void setOnShownPage(bool shown) = 0;
    // Where the keyboard goes on the page; null: the view keeps it.
    virtual QWidget *keyboardEntry() const = 0;
};

// A page that may not be drawable at once (its font still loading). The view
// asks it before handing the screen over to it on a jump.
class PageCellReadiness {
  public:
    virtual ~PageCellReadiness() = default;
    // Whether it would draw its whole content now; asking starts what it waits for.
    virtual bool readyToDraw() = 0;
    // A view waits to show it (a jump's page made ready out of sight): what
    // it has drawn is kept for it as for a page on screen.
    virtual void setAwaited(bool) {}
};

// Whether every part of a page built for a view would draw its whole content
// now; asking starts what the parts wait for.
bool cellReadyToDraw(QWidget *cell);
// Tells the parts of a page built for a view whether the view waits to show it.
void setCellAwaited(QWidget *cell, bool awaited);

// Takes the controls of root (root included) out of the Tab chain, or puts
// back those it took out; a click still focuses those a click focused.
void setTabReachable(QWidget *root, bool reachable);

// The horizontal view of the 604 pages. Pages advance towards the left
// (right to left); only the current page and `preloadCount` pages on each
// side are built. Reports each settled, rounded page once.
// A jump (a position set at once, not swiped or animated) to pages that
// cannot be drawn yet keeps the pages shown on screen while those are built
// out of sight, and hands the screen over once they can be drawn whole, so
// no frame shows empty paper or a progress ring in between.
class PatchedPreloadPageView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPageCount = 604;
    using ItemBuilder = std::function<QWidget *(int index, QWidget *parent)>;

    static PatchedPreloadPageView *builder(PageController *controller, ItemBuilder itemBuilder,
                                           std::function<void(int)> onPageChanged,
                                           std::function<bool()> canScroll, int preloadCount,
                                           QWidget *parent = nullptr);
    ~PatchedPreloadPageView() override;

    PageController *controller() const { return _controller; }
    int lastReportedPage() const { return _lastReported; }
    QList<int> builtPages() const { return _cells.keys(); }
    QWidget *cell(int index) const { return _cells.value(index); }
    // Left arrow, Page Down and Space: the next page (by two in the two-page
    // layout); right arrow, Page Up and Shift+Space: the previous one; Home and
    // End: the top and the end of the page; Ctrl+Home and Ctrl+End: the first
    // and last page. A page taller than the view scrolls to its end before
    // Page Down or Space turn it; Up and Down scroll it.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers = {});
    // The current page's vertical scroll view, when its content is taller than it.
    QAbstractScrollArea *currentScroll() const;
    // A page's innermost vertical scroll view showing its text, tall or not.
    QAbstractScrollArea *scrollOf(int index) const;
    // Whether the page built at index is one shown (a pair in the two-page layout).
    bool isShownPage(int index) const;
    // A page's keyboard entry came or went: the view hands the keyboard on
    // to it and is a Tab stop only while the shown page has none.
    void refreshKeys();
    int animationMs = 220;
    // The longest a jump keeps the former pages shown: past it the pages
    // asked for are shown with their own wait (a font that cannot be read).
    int handOverLimitMs = 1500;
    // Whether a jump's pages are being made ready behind the pages shown.
    bool isHandingOver() const { return _pendingPos.has_value(); }
    // Shows a jump's pages now, ready or not (the reader acts on them).
    void handOverNow();
    // The position the pages shown are laid out at (the controller's, once a
    // jump has been handed over).
    qreal shownPosition() const { return _drawnPos; }
    // A click on a page that no control of it took (not a drag): the page's
    // tap, for pages that draw no mushaf page of their own to tap.
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

  protected:
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void focusInEvent(QFocusEvent *) override;

  private:
    PatchedPreloadPageView(QWidget *parent) : QWidget(parent) {}
    void onPosition(qreal pos);
    void syncCells();
    void settleTo(int index);
    QWidget *shownEntry() const;
    // The pages a view at this position shows (a pair in the two-page layout).
    std::pair<int, int> shownRange(qreal pos) const;
    bool shouldHandOver(qreal pos) const;
    // Shows the jump's pages once they are ready, or the limit has passed.
    void tryHandOver();
    void report(int rounded);
    // Keeps a page at its end while it lays out, until the user scrolls it.
    void pinToEnd(int index);

    QPointer<PageController> _controller;
    ItemBuilder _itemBuilder;
    std::function<void(int)> _onPageChanged;
    std::function<bool()> _canScroll;
    std::function<void()> _onTap;
    int _preload = 2;
    int _lastReported = 0;
    QMap<int, QWidget *> _cells;
    QMap<int, bool> _shown;   // each built page's last told state
    QMap<int, bool> _awaited; // and whether it was told a jump waits for it
    QVariantAnimation _anim;
    bool _dragging = false;
    bool _pressed = false;
    qreal _dragLastX = 0;
    qreal _dragStartPos = 0;
    qreal _drawnPos = 0;
    std::optional<qreal> _pendingPos;
    QTimer _handOverPoll;
    QElapsedTimer _pendingSince;
    QList<QMetaObject::Connection> _endPin;
};

} // namespace surafolio
