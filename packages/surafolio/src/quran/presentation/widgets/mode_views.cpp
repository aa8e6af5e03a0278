#include "quran/presentation/widgets/mode_views.h"

#include "core/theme/icons.h"
#include "core/theme/screen_scale.h"
#include "core/theme/surafolio_theme.h"
#include "quran/presentation/widgets/quran_page.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace surafolio {

namespace {

std::function<bool()> notWhilePinching(MushafState *s) {
    return [s] { return !s->isScaling(); };
}

// The single and two-page layouts report the page themselves after the frame;
// the screen's callback settles it in the controller.
std::function<void(int)> ownPageChange(const ModeViewInputs &in, QWidget *guard) {
    QPointer<QWidget> alive(guard);
    auto onChange = in.onPageChange;
    return [alive, onChange](int index) {
        QTimer::singleShot(0, [alive, onChange, index] {
            if (alive && onChange)
                onChange(index);
        });
    };
}

QWidget *cellFor(const ModeViewInputs &in, int index, QWidget *parent) {
    return new PageViewBuild(in.src, in.session, index, in.page, parent);
}

} // namespace

TafsirModeViews &TafsirModeViews::instance() {
    static TafsirModeViews views;
    return views;
}

PatchedPreloadPageView *buildDefaultPageView(const ModeViewInputs &in, PageController *controller,
                                             QWidget *parent) {
    auto builder = [in](int index, QWidget *p) { return cellFor(in, index, p); };
    auto *view = PatchedPreloadPageView::builder(controller, builder, in.onPageChange,
                                                 notWhilePinching(in.session), 2, parent);
    view->setObjectName(QStringLiteral("defaultPageView"));
    return view;
}

PatchedPreloadPageView *buildSingleScrollablePage(const ModeViewInputs &in, PageController *controller,
                                                  QWidget *parent) {
    auto builder = [in](int index, QWidget *p) -> QWidget * {
        // The screen's reading background shows through.
        auto *scroll = new PageScrollArea(p);
        scroll->setObjectName(QStringLiteral("scrollable_page_%1").arg(index));
        auto *cell = cellFor(in, index, nullptr);
        cell->setMinimumHeight(std::max(400, int(ScreenScale::current().window().height()) - 40));
        scroll->setWidget(cell);
        cell->setAutoFillBackground(false); // set by the scroll view
        return scroll;
    };
    auto *view = PatchedPreloadPageView::builder(controller, builder, nullptr, notWhilePinching(in.session),
                                                 2, parent);
    view->setObjectName(QStringLiteral("singleScrollablePage"));
    auto own = ownPageChange(in, view);
    int last = controller->page();
    QObject::connect(controller, &PageController::positionChanged, view, [own, last](qreal pos) mutable {
        const int rounded = qRound(pos);
        if (rounded != last) {
            last = rounded;
            own(rounded);
        }
    });
    return view;
}

int dualPageStartIndex(int currentPageNumber) {
    int p = std::clamp(currentPageNumber - 1, 0, 603);
    return p - p % 2;
}

int pageCellHeightForWidth(qreal width) {
    const QSizeF window = ScreenScale::current().window();
    const QSizeF box(width, std::numeric_limits<int>::max() / 4.0);
    const qreal page = PageBuild::fullPageSize(window).height() * PageBuild::fullPageScale(box, window);
    return int(std::ceil(page + 2 * TopAndBottomWidget::kBarHeight));
}

PatchedPreloadPageView *buildDualPageView(const ModeViewInputs &in, PageController *controller,
                                          QWidget *parent) {
    auto builder = [in](int index, QWidget *p) { return cellFor(in, index, p); };
    auto *view = PatchedPreloadPageView::builder(controller, builder, nullptr, notWhilePinching(in.session),
                                                 2, parent);
    view->setObjectName(QStringLiteral("dualPageView"));
    auto own = ownPageChange(in, view);
    int last = controller->page();
    QObject::connect(controller, &PageController::positionChanged, view, [own, last](qreal pos) mutable {
        // A swipe moves a whole pair: the odd page it passes mid-way is no stop.
        int rounded = qRound(pos);
        rounded -= rounded % 2;
        if (rounded != last) {
            last = rounded;
            own(rounded);
        }
    });
    return view;
}

// ---- continuous list --------------------------------------------------------------

AutoScrollPageView::AutoScrollPageView(const ModeViewInputs &in, AutoScrollCtrl *ctrl, QWidget *parent)
    : QAbstractScrollArea(parent), _in(in), _ctrl(ctrl) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The paper is painted, not taken from the palette: under an application
    // style sheet the viewport's palette is replaced when it is polished, and
    // the application's surface showed under the page's ink.
    _paper = in.backgroundColor.isValid() ? in.backgroundColor : kLightSurface;
    viewport()->setAutoFillBackground(false);
    // Twice a frame: pages that became ready are shown within the frame after.
    _handOverPoll.setInterval(8);
    connect(&_handOverPoll, &QTimer::timeout, this, &AutoScrollPageView::tryHandOver);
    if (_ctrl) {
        _ctrl->attachSurface(this);
        connect(_ctrl, &AutoScrollCtrl::listReset, this, &AutoScrollPageView::reset);
    }
    reset();
}

AutoScrollPageView::~AutoScrollPageView() {
    if (_ctrl && _ctrl->surface() == this)
        _ctrl->attachSurface(nullptr);
}

int AutoScrollPageView::pagesAboveOrigin() const {
    return _ctrl && _ctrl->state().isManualScroll ? _ctrl->state().startPage - 1 : 0;
}

qreal AutoScrollPageView::itemHeight() const {
    // Each page as wide as the list lets it be, at most three quarters
    // taller than the window (a wide window scrolls through a page instead of
    // seeing it whole), framed by its bars; the item is as tall as the page
    // drawn in it, so no band of paper is taller than the page. Measured on
    // the window, not the list: a list beside the shell's sidebar and one
    // over the whole window draw the page in one hand.
    const QSizeF window = ScreenScale::current().window();
    const qreal bars = 2 * TopAndBottomWidget::kBarHeight;
    const qreal width = viewport()->width();
    const QSizeF box(width, std::max<qreal>(400, window.height() * 1.75) - bars);
    const qreal page = PageBuild::fullPageSize(window).height() * PageBuild::fullPageScale(box, window);
    return std::max<qreal>(200, std::ceil(page + bars));
}

void AutoScrollPageView::reset() {
    const int s = _ctrl ? std::clamp(_ctrl->state().startPage, 1, 604) : 1;
    // Hand-scrolled: every page, the start page at the origin; running: from the start page on.
    const bool manual = _ctrl && _ctrl->state().isManualScroll;
    Layout next;
    next.firstPage = manual ? 1 : s;
    next.count = manual ? 604 : std::clamp(605 - s, 1, 604);
    next.itemH = itemHeight();
    // A list rebuilt while hand-scrolled (a new look, mode or size) opens at
    // the page being read, not where the hand-scrolled view began.
    next.page = manual ? std::clamp(_ctrl->state().currentPage, 1, 604) : s;
    next.value = (next.page - next.firstPage) * next.itemH;
    // A newer jump takes the place of one still waiting, within its time.
    const bool waiting = _pending.has_value();
    dropPending();
    // A hand-scrolled jump keeps the pages shown until those asked for can
    // be drawn whole; nothing is kept before the first pages, or out of sight.
    if (!manual || !isVisible() || _items.isEmpty() || viewport()->height() <= 0) {
        showLayout(next, {});
        return;
    }
    // The pages in sight at the new place, built beside the list, outside its
    // viewport: the ayah of a jump is not scrolled to in them, and no click
    // or key reaches them.
    Pending pending{next, {}};
    const int first = std::clamp(int(next.value / next.itemH), 0, next.count - 1);
    const int last =
        std::clamp(int((next.value + viewport()->height() - 1) / next.itemH), first, next.count - 1);
    for (int k = first; k <= last; ++k) {
        QWidget *item = makeItem(k, next.firstPage, this);
        item->setGeometry(width(), 0, viewport()->width(), int(next.itemH));
        setTabReachable(item, false);
        setCellAwaited(item, true);
        item->show();
        pending.items.insert(k, item);
    }
    if (!waiting)
        _pendingSince.start();
    _pending = std::move(pending);
    // The page is the reader's from now on, shown or not yet (as in the paged views).
    reportPage();
    tryHandOver();
}

void AutoScrollPageView::showLayout(const Layout &layout, QMap<int, QWidget *> built) {
    qDeleteAll(_items);
    _items = std::move(built);
    for (QWidget *item : std::as_const(_items)) {
        item->setParent(viewport());
        setTabReachable(item, true);
        setCellAwaited(item, false);
        item->show();
    }
    _firstPage = layout.firstPage;
    _count = layout.count;
    _itemH = layout.itemH;
    relayout(layout.value);
    syncItems();
    // A jump moves the list in place: the screen hears of the new page as of a scroll.
    if (_reportedPage == 0)
        _reportedPage = layout.page;
    else
        reportPage();
}

void AutoScrollPageView::dropPending() {
    _handOverPoll.stop();
    if (_pending)
        qDeleteAll(_pending->items);
    _pending.reset();
}

void AutoScrollPageView::tryHandOver() {
    if (!_pending) {
        _handOverPoll.stop();
        return;
    }
    bool ready = !isVisible(); // nothing on screen to keep
    if (!ready) {
        const QList<QWidget *> items = _pending->items.values();
        ready = std::all_of(items.begin(), items.end(), cellReadyToDraw);
    }
    if (!ready && _pendingSince.elapsed() < handOverLimitMs) {
        if (!_handOverPoll.isActive())
            _handOverPoll.start();
        return;
    }
    handOverNow();
}

void AutoScrollPageView::handOverNow() {
    _handOverPoll.stop();
    if (!_pending)
        return;
    Pending pending = std::move(*_pending);
    _pending.reset();
    showLayout(pending.layout, std::move(pending.items));
}

QWidget *AutoScrollPageView::makeItem(int k, int firstPage, QWidget *parent) {
    auto *item = new PageViewBuild(_in.src, _in.session, firstPage + k - 1, _in.page, parent);
    item->setObjectName(QStringLiteral("auto_scroll_page_%1").arg(firstPage + k));
    return item;
}

void AutoScrollPageView::relayout(qreal value) {
    _relayingOut = true;
    verticalScrollBar()->setRange(0, std::max(0, int(_count * _itemH - viewport()->height())));
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setValue(int(std::round(value)));
    _relayingOut = false;
}

void AutoScrollPageView::reportPage() {
    if (!_ctrl || !_ctrl->state().isActive || !_in.onPageChange)
        return;
    const auto page = pageAtCenter();
    if (!page || *page == _reportedPage)
        return;
    _reportedPage = *page;
    _in.onPageChange(*page - 1);
}

qreal AutoScrollPageView::offset() const {
    return verticalScrollBar()->value() - pagesAboveOrigin() * _itemH;
}

qreal AutoScrollPageView::maxExtent() const {
    return verticalScrollBar()->maximum() - pagesAboveOrigin() * _itemH;
}

qreal AutoScrollPageView::position() const {
    // While a jump's pages are made ready, the place they will be shown at.
    if (_pending)
        return _pending->layout.firstPage + _pending->layout.value / _pending->layout.itemH;
    return _firstPage + verticalScrollBar()->value() / _itemH;
}

void AutoScrollPageView::setPosition(qreal position) {
    relayout((position - _firstPage) * _itemH);
    syncItems();
}

void AutoScrollPageView::jumpTo(qreal o) {
    // The place a jump's pages wait to be shown at already, as a jump's own move asks.
    if (_pending && std::abs(o + pagesAboveOrigin() * _pending->layout.itemH - _pending->layout.value) < 1)
        return;
    handOverNow();
    verticalScrollBar()->setValue(int(std::round(o + pagesAboveOrigin() * _itemH)));
}

std::optional<int> AutoScrollPageView::pageAtCenter() const {
    const bool waiting = _pending.has_value();
    const qreal h = waiting ? _pending->layout.itemH : _itemH;
    const qreal c =
        (waiting ? _pending->layout.value : verticalScrollBar()->value()) + viewport()->height() / 2.0;
    const int k = int(c / h);
    if (k < 0 || k >= (waiting ? _pending->layout.count : _count))
        return std::nullopt;
    return (waiting ? _pending->layout.firstPage : _firstPage) + k;
}

void AutoScrollPageView::syncItems() {
    const qreal h = _itemH;
    const qreal top = verticalScrollBar()->value();
    const qreal extent = 3 * viewport()->height();
    const int first = std::max(0, int((top - extent) / h));
    const int last = std::min(_count - 1, int((top + viewport()->height() + extent) / h));
    for (auto it = _items.begin(); it != _items.end();) {
        if (it.key() < first || it.key() > last) {
            delete it.value();
            it = _items.erase(it);
        } else {
            ++it;
        }
    }
    for (int k = first; k <= last; ++k) {
        QWidget *item = _items.value(k);
        if (!item) {
            item = makeItem(k, _firstPage, viewport());
            _items.insert(k, item);
            item->show();
        }
        item->setGeometry(0, int(k * h - top), viewport()->width(), int(h));
    }
}

void AutoScrollPageView::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    handOverNow(); // made for the old size
    // The position in items, measured with the height it was laid out with,
    // stays where it is under the new height: the same page stays in view.
    const qreal items = verticalScrollBar()->value() / _itemH;
    _itemH = itemHeight();
    relayout(items * _itemH);
    syncItems();
}

void AutoScrollPageView::scrollContentsBy(int, int) {
    if (_pending && !_relayingOut) {
        // Moved by the reader while a jump's pages were made ready: they are shown now.
        handOverNow();
        return;
    }
    syncItems();
    if (_relayingOut)
        return;
    if (_ctrl)
        _ctrl->onListScrolled();
    reportPage();
}

bool AutoScrollPageView::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Space && key != Qt::Key_Home &&
        key != Qt::Key_End)
        return false;
    handOverNow(); // the keys move from the page asked for
    QScrollBar *bar = verticalScrollBar();
    const qreal h = _itemH;
    const int value = bar->value();
    // The item at the top edge and how far into it the view is.
    const int top = std::clamp(int(value / h), 0, _count - 1);
    const qreal into = value - top * h;
    const int middle = pageAtCenter() ? *pageAtCenter() - _firstPage : top;
    const auto go = [bar](qreal to) { bar->setValue(int(std::round(to))); };
    switch (key) {
    case Qt::Key_Left:
        if (top + 1 < _count)
            go((top + 1) * h);
        return true;
    case Qt::Key_Right:
        // A few pixels into a page count as its top.
        go(into > 4 ? top * h : std::max(0, top - 1) * h);
        return true;
    case Qt::Key_Space:
        bar->triggerAction((modifiers & Qt::ShiftModifier) ? QAbstractSlider::SliderPageStepSub
                                                           : QAbstractSlider::SliderPageStepAdd);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = key == Qt::Key_Home;
        if (modifiers & Qt::ControlModifier)
            go(home ? 0 : bar->maximum());
        else
            go(home ? middle * h : (middle + 1) * h - viewport()->height());
        return true;
    }
    default:
        return false;
    }
}

void AutoScrollPageView::keyPressEvent(QKeyEvent *e) {
    if (!handleKey(e->key(), e->modifiers()))
        QAbstractScrollArea::keyPressEvent(e);
}

bool AutoScrollPageView::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::Paint) {
        QPainter p(viewport());
        p.fillRect(static_cast<QPaintEvent *>(e)->rect(), _paper);
    }
    // Not while a pinch is in progress.
    if (e->type() == QEvent::Wheel && _in.session && _in.session->isScaling())
        return true;
    // Ctrl+wheel zooms: it goes on to the screen.
    if (e->type() == QEvent::Wheel && (static_cast<QWheelEvent *>(e)->modifiers() & Qt::ControlModifier)) {
        e->ignore();
        return false;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// ---- speed panel --------------------------------------------------------------------

AutoScrollSpeedSlider::AutoScrollSpeedSlider(AutoScrollCtrl *ctrl, MushafState *session, bool isDark,
                                             QWidget *parent)
    : QWidget(parent), _ctrl(ctrl), _session(session), _dark(isDark) {
    setFixedWidth(65);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(6);
    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("autoScrollClose"));
    _close->setAutoRaise(true);
    _close->setToolTip(QStringLiteral("إغلاق"));
    connect(_close, &QToolButton::clicked, this, [this] {
        if (_ctrl)
            _ctrl->stopAutoScroll();
    });
    _slider = new QSlider(Qt::Vertical, this);
    _slider->setObjectName(QStringLiteral("autoScrollSpeed"));
    _slider->setRange(5, 500); // hundredths of 0.05 .. 5.0
    _slider->setFixedHeight(150);
    connect(_slider, &QSlider::valueChanged, this, [this](int v) {
        if (_ctrl)
            _ctrl->updateSpeed(v / 100.0);
    });
    _label = new QLabel(this);
    _label->setAlignment(Qt::AlignCenter);
    _label->setFixedWidth(36);
    _play = new QToolButton(this);
    _play->setObjectName(QStringLiteral("autoScrollResume"));
    _play->setAutoRaise(true);
    connect(_play, &QToolButton::clicked, this, [this] {
        if (_ctrl)
            _ctrl->togglePause();
        _session->setShowControl(false);
    });
    // Reached by Tab; a click leaves the keyboard on the page.
    for (QWidget *w :
         {static_cast<QWidget *>(_close), static_cast<QWidget *>(_slider), static_cast<QWidget *>(_play)})
        w->setFocusPolicy(Qt::TabFocus);
    col->addWidget(_close, 0, Qt::AlignHCenter);
    col->addWidget(_slider, 0, Qt::AlignHCenter);
    col->addWidget(_label, 0, Qt::AlignHCenter);
    col->addWidget(_play, 0, Qt::AlignHCenter);
    applyStyle();
    if (_ctrl)
        connect(_ctrl, &AutoScrollCtrl::stateChanged, this, &AutoScrollSpeedSlider::refresh);
    refresh();
}

void AutoScrollSpeedSlider::setDark(bool isDark) {
    _dark = isDark;
    applyStyle();
}

void AutoScrollSpeedSlider::applyStyle() {
    _style = styleOf<AutoScrollStyle>(this, _dark);
    const auto icon = [](Icon glyph, const QColor &color) {
        QPixmap pix(24, 24);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        paintIcon(p, glyph, QRectF(0, 0, 24, 24), color);
        return QIcon(pix);
    };
    _close->setIcon(icon(Icon::Close, _style.closeIconColor));
    _play->setIcon(icon(Icon::Play, _style.playIconColor));
    _label->setFont(_style.speedLabel.font());
    QPalette lp = _label->palette();
    lp.setColor(QPalette::WindowText, _style.speedLabel.color);
    _label->setPalette(lp);
    update();
}

void AutoScrollSpeedSlider::refresh() {
    const bool shown = _ctrl && _ctrl->state().isActive && _ctrl->state().isPaused;
    setVisible(shown);
    if (!_ctrl)
        return;
    const QSignalBlocker block(_slider);
    _slider->setValue(int(std::round(_ctrl->state().speed * 100)));
    _label->setText(toArabicDigits(QString::number(_ctrl->state().speed, 'f', 1)));
    adjustSize();
}

void AutoScrollSpeedSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 0.15));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 0, -1, 0), 16, 16);
    p.setBrush(_style.background);
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 16, 16);
}

} // namespace surafolio
