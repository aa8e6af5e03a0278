#pragma once

#include "quran/presentation/controllers/auto_scroll_ctrl.h"
#include "quran/presentation/widgets/page_frame.h"
#include "quran/presentation/widgets/preload_page_view.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QLabel>
#include <QMap>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <optional>

namespace surafolio {

// Everything a mode view needs from the screen.
struct ModeViewInputs {
    MushafPageSource *src = nullptr;
    MushafState *session = nullptr;
    PageInputs page;
    std::function<void(int)> onPageChange; // the screen's page-change handler
    QColor backgroundColor;
};

// The default layout: one page per view, two built on each side.
PatchedPreloadPageView *buildDefaultPageView(const ModeViewInputs &in, PageController *controller,
                                             QWidget *parent);
// One page per view, each in a vertical scroll view.
PatchedPreloadPageView *buildSingleScrollablePage(const ModeViewInputs &in, PageController *controller,
                                                  QWidget *parent);
// Two pages side by side: an even index on the right, the next odd one beside it.
PatchedPreloadPageView *buildDualPageView(const ModeViewInputs &in, PageController *controller,
                                          QWidget *parent);
// The page index the two-page layout opens at for the current page number.
int dualPageStartIndex(int currentPageNumber);
// How tall a page cell of this width is when it shows a full page fitted to
// the width, with its bars (for a column that scrolls the page with
// something below it).
int pageCellHeightForWidth(qreal width);

// Builds the two tafsir modes' page areas; the tafsir views set it, and
// without it those modes show the default page view.
struct TafsirModeViews {
    std::function<QWidget *(int mode, const ModeViewInputs &in, PageController *controller, QWidget *parent)>
        build;
    static TafsirModeViews &instance();
};

// The continuous vertical list of pages moved by auto-scroll or by hand.
class AutoScrollPageView : public QAbstractScrollArea, public ScrollSurface {
    Q_OBJECT
  public:
    AutoScrollPageView(const ModeViewInputs &in, AutoScrollCtrl *ctrl, QWidget *parent = nullptr);
    ~AutoScrollPageView() override;

    // First page of the list and the page at the scroll origin.
    int firstPage() const { return _firstPage; }
    int itemCount() const { return _count; }
    int pagesAboveOrigin() const;
    qreal itemHeight() const;
    QList<int> builtPages() const { return _items.keys(); }

    bool isAttached() const override { return true; }
    qreal offset() const override;
    qreal maxExtent() const override;
    qreal viewportHeight() const override { return viewport()->height(); }
    void jumpTo(qreal offset) override;
    std::optional<int> pageAtCenter() const override;
    // The scroll position in pages (page number and the part of it above the
    // top edge): a list built again in its place takes it over.
    qreal position() const;
    void setPosition(qreal position);

    // The longest a jump keeps the pages shown, as in the paged views: past
    // it the pages asked for are shown with their own wait.
    int handOverLimitMs = 1500;
    // Whether a jump's pages are being made ready behind the pages shown.
    bool isHandingOver() const { return _pending.has_value(); }
    // Shows a jump's pages now, ready or not (the reader acts on them).
    void handOverNow();

    // The keys of the paged views, in the list: left arrow the next page's
    // top, right arrow the current page's top (the previous page's when
    // already there), Space and Shift+Space a screen down and up, Home and
    // End the top and the end of the page in the middle of the view,
    // Ctrl+Home and Ctrl+End the first and the last page; Up, Down, Page Up
    // and Page Down scroll as in any list.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers = {});

  protected:
    void resizeEvent(QResizeEvent *) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

  private:
    // Where the list stands: its first page, how many, their height and the scroll value.
    struct Layout {
        int firstPage = 1;
        int count = 604;
        qreal itemH = 400;
        int page = 1; // at the top of the view
        qreal value = 0;
    };
    // A jump's layout and the pages in sight there, built out of sight
    // while the pages shown stay.
    struct Pending {
        Layout layout;
        QMap<int, QWidget *> items;
    };
    void reset();
    // Shows a layout with the pages built for it.
    void showLayout(const Layout &layout, QMap<int, QWidget *> built);
    void dropPending();
    // Shows the jump's pages once they are ready, or the limit has passed.
    void tryHandOver();
    QWidget *makeItem(int k, int firstPage, QWidget *parent);
    void syncItems();
    // Sets the scroll position without it counting as a scroll by the reader.
    void relayout(qreal value);
    // Tells the screen of a new page at the centre, hand-scrolled or running:
    // each page the list passes is settled like a turned page.
    void reportPage();
    ModeViewInputs _in;
    QColor _paper;
    QPointer<AutoScrollCtrl> _ctrl;
    int _firstPage = 1;
    int _count = 604;
    // The item height the scroll position was laid out with: a new width
    // changes the height, and the position is carried over in items.
    qreal _itemH = 400;
    bool _relayingOut = false;
    int _reportedPage = 0;
    QMap<int, QWidget *> _items;
    std::optional<Pending> _pending;
    QTimer _handOverPoll;
    QElapsedTimer _pendingSince;
};

// The panel shown while auto-scroll is paused: close, speed and resume.
class AutoScrollSpeedSlider : public QWidget {
    Q_OBJECT
  public:
    AutoScrollSpeedSlider(AutoScrollCtrl *ctrl, MushafState *session, bool isDark, QWidget *parent = nullptr);
    QSlider *slider() const { return _slider; }
    void refresh();
    // The screen's look changed: its colours follow the dark flag.
    void setDark(bool isDark);

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    QPointer<AutoScrollCtrl> _ctrl;
    MushafState *_session;
    bool _dark;
    AutoScrollStyle _style;
    QToolButton *_close;
    QSlider *_slider;
    QLabel *_label;
    QToolButton *_play;
    void applyStyle();
};

} // namespace surafolio
