#include "quran/presentation/widgets/preload_page_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace surafolio {

void PageController::jumpToPage(int index) {
    setPosition(std::clamp(index, 0, 603));
}

void PageController::animateToPage(int index) {
    if (_attached)
        emit animateRequested(std::clamp(index, 0, 603));
    else
        jumpToPage(index);
}

void PageController::setPosition(qreal p) {
    p = std::clamp<qreal>(p, 0, 603);
    if (p == _position)
        return;
    _position = p;
    emit positionChanged(p);
}

bool cellReadyToDraw(QWidget *cell) {
    QList<QWidget *> all = cell->findChildren<QWidget *>();
    all.prepend(cell);
    for (QWidget *w : std::as_const(all))
        if (auto *r = dynamic_cast<PageCellReadiness *>(w); r && (w == cell || w->isVisibleTo(cell)))
            if (!r->readyToDraw())
                return false;
    return true;
}

void setCellAwaited(QWidget *cell, bool awaited) {
    QList<QWidget *> all = cell->findChildren<QWidget *>();
    all.prepend(cell);
    for (QWidget *w : std::as_const(all))
        if (auto *r = dynamic_cast<PageCellReadiness *>(w))
            r->setAwaited(awaited);
}

void setTabReachable(QWidget *root, bool reachable) {
    // The policy a control had before it was taken out.
    static const char *const kTaken = "surafolioTabTaken";
    if (!root)
        return;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : std::as_const(all)) {
        if (reachable) {
            const QVariant was = w->property(kTaken);
            if (!was.isValid())
                continue;
            w->setFocusPolicy(Qt::FocusPolicy(was.toInt()));
            w->setProperty(kTaken, QVariant());
        } else if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            w->setProperty(kTaken, int(w->focusPolicy()));
            w->setFocusPolicy((w->focusPolicy() & Qt::ClickFocus) ? Qt::ClickFocus : Qt::NoFocus);
        }
    }
}

PatchedPreloadPageView *PatchedPreloadPageView::builder(PageController *controller, ItemBuilder itemBuilder,
                                                        std::function<void(int)> onPageChanged,
                                                        std::function<bool()> canScroll, int preloadCount,
                                                        QWidget *parent) {
    auto *v = new PatchedPreloadPageView(parent);
    v->_controller = controller;
    v->_itemBuilder = std::move(itemBuilder);
    v->_onPageChanged = std::move(onPageChanged);
    v->_canScroll = std::move(canScroll);
    v->_preload = std::max(0, preloadCount);
    v->_lastReported = controller->initialPage();
    v->_drawnPos = controller->position();
    v->setFocusPolicy(Qt::StrongFocus);
    // Twice a frame: a page that became ready is shown within the frame after.
    v->_handOverPoll.setInterval(8);
    connect(&v->_handOverPoll, &QTimer::timeout, v, &PatchedPreloadPageView::tryHandOver);
    ++controller->_attached;
    connect(controller, &PageController::positionChanged, v, &PatchedPreloadPageView::onPosition);
    connect(controller, &PageController::animateRequested, v, &PatchedPreloadPageView::settleTo);
    v->_anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&v->_anim, &QVariantAnimation::valueChanged, v, [v](const QVariant &val) {
        if (v->_controller)
            v->_controller->setPosition(val.toReal());
    });
    v->syncCells();
    return v;
}

PatchedPreloadPageView::~PatchedPreloadPageView() {
    if (_controller)
        --_controller->_attached;
}

void PatchedPreloadPageView::onPosition(qreal pos) {
    if (shouldHandOver(pos)) {
        if (!_pendingPos)
            _pendingSince.start();
        _pendingPos = pos;
        syncCells();
        // The page is the reader's from now on, shown or not yet: told late,
        // what the reader does meanwhile (a jump it repeats) took it back.
        report(qRound(pos));
        tryHandOver();
        return;
    }
    _pendingPos.reset();
    _handOverPoll.stop();
    _drawnPos = pos;
    syncCells();
    report(qRound(pos));
}

void PatchedPreloadPageView::report(int rounded) {
    // A scroll update counts by the rounded page; equal roundings report nothing.
    if (rounded != _lastReported) {
        _lastReported = rounded;
        if (_onPageChanged)
            _onPageChanged(rounded);
    }
}

std::pair<int, int> PatchedPreloadPageView::shownRange(qreal pos) const {
    const int perView = _controller ? std::max(1, int(std::round(1.0 / _controller->viewportFraction()))) : 1;
    const int first = std::clamp(qRound(pos), 0, kPageCount - 1);
    return {first, std::min(kPageCount - 1, first + perView - 1)};
}

bool PatchedPreloadPageView::shouldHandOver(qreal pos) const {
    // Only a jump: a swipe or an animation moves through the pages built
    // beside, and nothing is on screen to keep before the first pages.
    if (!_controller || _anim.state() == QAbstractAnimation::Running || _dragging || !isVisible() ||
        width() <= 0 || height() <= 0 || _cells.isEmpty() || pos != std::round(pos))
        return false;
    const auto [first, last] = shownRange(pos);
    for (int i = first; i <= last; ++i) {
        QWidget *c = _cells.value(i);
        if (!c || !cellReadyToDraw(c))
            return true;
    }
    return false;
}

void PatchedPreloadPageView::tryHandOver() {
    if (!_pendingPos) {
        _handOverPoll.stop();
        return;
    }
    bool ready = !isVisible(); // nothing on screen to keep
    if (!ready) {
        ready = true;
        const auto [first, last] = shownRange(*_pendingPos);
        for (int i = first; i <= last && ready; ++i) {
            QWidget *c = _cells.value(i);
            ready = c && cellReadyToDraw(c);
        }
    }
    if (!ready && _pendingSince.elapsed() < handOverLimitMs) {
        if (!_handOverPoll.isActive())
            _handOverPoll.start();
        return;
    }
    handOverNow();
}

void PatchedPreloadPageView::handOverNow() {
    _handOverPoll.stop();
    if (!_pendingPos)
        return;
    const qreal pos = *_pendingPos;
    _pendingPos.reset();
    _drawnPos = pos;
    syncCells();
    report(qRound(pos));
}

void PatchedPreloadPageView::syncCells() {
    if (!_controller)
        return;
    const qreal pos = _drawnPos;
    const qreal fraction = _controller->viewportFraction();
    const int perView = std::max(1, int(std::round(1.0 / fraction)));
    const int first = std::max(0, int(std::floor(pos)) - _preload);
    const int last = std::min(kPageCount - 1, int(std::ceil(pos)) + perView - 1 + _preload);
    // A jump's pages, made ready out of sight while the pages shown stay.
    const std::optional<std::pair<int, int>> pending =
        _pendingPos ? std::optional(shownRange(*_pendingPos)) : std::nullopt;
    const auto isPending = [&](int i) { return pending && i >= pending->first && i <= pending->second; };
    for (auto it = _cells.begin(); it != _cells.end();) {
        if ((it.key() < first || it.key() > last) && !isPending(it.key())) {
            // The keyboard on a page dropped (a jump far away) stays in the view.
            if (QWidget *focused = QApplication::focusWidget(); focused && it.value()->isAncestorOf(focused))
                setFocus(Qt::OtherFocusReason);
            delete it.value();
            _shown.remove(it.key());
            _awaited.remove(it.key());
            it = _cells.erase(it);
        } else {
            ++it;
        }
    }
    const qreal cellW = width() * fraction;
    for (int i = first; i <= last; ++i) {
        QWidget *c = _cells.value(i);
        if (!c) {
            c = _itemBuilder(i, this);
            _cells.insert(i, c);
            c->show();
        }
        // Right to left: page `pos` sits at the right edge, later pages to its left.
        const qreal right = width() - (i - pos) * cellW;
        c->setGeometry(QRect(int(std::round(right - cellW)), 0, int(std::round(cellW)), height()));
    }
    if (pending) {
        for (int i = pending->first; i <= pending->second; ++i) {
            if (i >= first && i <= last)
                continue;
            QWidget *c = _cells.value(i);
            if (!c) {
                c = _itemBuilder(i, this);
                _cells.insert(i, c);
                c->show();
            }
            // Past the view's right edge, at the size it will be shown at.
            const int x = width() + int(std::round((i - pending->first) * cellW));
            c->setGeometry(QRect(x, 0, int(std::round(cellW)), height()));
        }
    }
    // What the pages a jump waits for have drawn is not pushed out by others meanwhile.
    for (auto it = _cells.cbegin(); it != _cells.cend(); ++it)
        if (const bool awaited = isPending(it.key()); _awaited.value(it.key()) != awaited) {
            _awaited.insert(it.key(), awaited);
            setCellAwaited(it.value(), awaited);
        }
    refreshKeys();
}

bool PatchedPreloadPageView::isShownPage(int index) const {
    if (!_controller)
        return false;
    const int perView = std::max(1, int(std::round(1.0 / _controller->viewportFraction())));
    const int first = qRound(_drawnPos);
    return index >= first && index < first + perView;
}

QWidget *PatchedPreloadPageView::shownEntry() const {
    auto *keys = _controller ? dynamic_cast<PageCellKeys *>(_cells.value(qRound(_drawnPos))) : nullptr;
    return keys ? keys->keyboardEntry() : nullptr;
}

void PatchedPreloadPageView::refreshKeys() {
    // Pages built ahead hold controls the keyboard must not reach: Tab would
    // go off the page shown, and their number would grow with every page.
    QWidget *focused = QApplication::focusWidget();
    bool leftBehind = false;
    for (auto it = _cells.cbegin(); it != _cells.cend(); ++it) {
        const bool shown = isShownPage(it.key());
        if (!shown && focused && it.value()->isAncestorOf(focused))
            leftBehind = true;
        if (_shown.contains(it.key()) && _shown.value(it.key()) == shown)
            continue;
        _shown.insert(it.key(), shown);
        if (auto *keys = dynamic_cast<PageCellKeys *>(it.value()))
            keys->setOnShownPage(shown);
        else
            setTabReachable(it.value(), shown);
    }
    // A page with an entry of its own (its cards) is the Tab stop in place of the view.
    QWidget *entry = shownEntry();
    const Qt::FocusPolicy own = entry ? Qt::ClickFocus : Qt::StrongFocus;
    if (focusPolicy() != own)
        setFocusPolicy(own);
    // The keys turned the page away from under the keyboard: it follows to the page shown.
    if (leftBehind || (entry && hasFocus()))
        (entry ? entry : this)->setFocus(Qt::OtherFocusReason);
}

void PatchedPreloadPageView::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    if (QWidget *entry = shownEntry())
        entry->setFocus(e->reason());
}

void PatchedPreloadPageView::resizeEvent(QResizeEvent *) {
    syncCells();
}

void PatchedPreloadPageView::settleTo(int index) {
    if (!_controller)
        return;
    _anim.stop();
    _anim.setStartValue(_controller->position());
    _anim.setEndValue(qreal(std::clamp(index, 0, kPageCount - 1)));
    _anim.setDuration(animationMs);
    if (animationMs <= 0)
        _controller->setPosition(index);
    else
        _anim.start();
}

void PatchedPreloadPageView::mousePressEvent(QMouseEvent *e) {
    _dragging = false;
    _pressed = e->button() == Qt::LeftButton;
    _dragLastX = e->globalPosition().x();
    e->accept();
}

void PatchedPreloadPageView::mouseMoveEvent(QMouseEvent *e) {
    if (!_controller || !(e->buttons() & Qt::LeftButton) || (_canScroll && !_canScroll()))
        return;
    if (!_dragging) {
        _dragging = true;
        _anim.stop();
        _dragStartPos = _controller->position();
        _dragLastX = e->globalPosition().x();
        return;
    }
    const qreal dx = e->globalPosition().x() - _dragLastX;
    _dragLastX = e->globalPosition().x();
    const qreal cellW = std::max<qreal>(1, width() * _controller->viewportFraction());
    // Dragging right brings the next page in from the left.
    _controller->setPosition(_controller->position() + dx / cellW);
}

void PatchedPreloadPageView::mouseReleaseEvent(QMouseEvent *e) {
    const bool pressed = std::exchange(_pressed, false);
    if (!_dragging && pressed && e->button() == Qt::LeftButton && _onTap) {
        _onTap();
        return;
    }
    if (!_dragging || !_controller)
        return;
    _dragging = false;
    const qreal pos = _controller->position();
    const int step = _controller->viewportFraction() < 1 ? 2 : 1;
    int target = qRound(pos);
    // A short swipe still turns the page.
    if (pos - _dragStartPos > 0.15)
        target = int(std::ceil(pos));
    else if (_dragStartPos - pos > 0.15)
        target = int(std::floor(pos));
    if (step == 2)
        target -= target % 2;
    settleTo(target);
}

QAbstractScrollArea *PatchedPreloadPageView::currentScroll() const {
    if (!_controller)
        return nullptr;
    QAbstractScrollArea *area = scrollOf(qRound(_drawnPos));
    return area && area->verticalScrollBar()->maximum() > 0 ? area : nullptr;
}

QAbstractScrollArea *PatchedPreloadPageView::scrollOf(int index) const {
    QWidget *cell = _cells.value(index);
    if (!cell)
        return nullptr;
    QList<QAbstractScrollArea *> areas = cell->findChildren<QAbstractScrollArea *>();
    if (auto *self = qobject_cast<QAbstractScrollArea *>(cell))
        areas.prepend(self);
    // The innermost scrolling view is the one showing the page's text; a
    // page that fits has none taller than the view, and its text view is the
    // innermost one shown.
    QAbstractScrollArea *found = nullptr, *tall = nullptr;
    for (auto *a : areas) {
        if (!a->isVisibleTo(cell->parentWidget()))
            continue;
        found = a;
        if (a->verticalScrollBar()->maximum() > 0)
            tall = a;
    }
    return tall ? tall : found;
}

void PatchedPreloadPageView::pinToEnd(int index) {
    for (const QMetaObject::Connection &c : std::as_const(_endPin))
        disconnect(c);
    _endPin.clear();
    QAbstractScrollArea *area = scrollOf(index);
    if (!area)
        return;
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Cards built after the page came in lengthen it: the end stays in view
    // until the user moves the page themselves.
    _endPin << connect(bar, &QScrollBar::rangeChanged, this, [bar](int, int max) { bar->setValue(max); })
            << connect(bar, &QScrollBar::actionTriggered, this, [this] {
                   for (const QMetaObject::Connection &c : std::as_const(_endPin))
                       disconnect(c);
                   _endPin.clear();
               });
}

bool PatchedPreloadPageView::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    if (!_controller)
        return false;
    const int step = _controller->viewportFraction() < 1 ? 2 : 1;
    const int current = qRound(_controller->position());
    QScrollBar *bar = currentScroll() ? currentScroll()->verticalScrollBar() : nullptr;
    int target = current;
    switch (key) {
    case Qt::Key_Left:
        target = current + step;
        break;
    case Qt::Key_Right:
        target = current - step;
        break;
    case Qt::Key_Space:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        const bool back = key == Qt::Key_PageUp || (key == Qt::Key_Space && (modifiers & Qt::ShiftModifier));
        if (bar && (back ? bar->value() > bar->minimum() : bar->value() < bar->maximum())) {
            bar->triggerAction(back ? QAbstractSlider::SliderPageStepSub
                                    : QAbstractSlider::SliderPageStepAdd);
            return true;
        }
        target = back ? current - step : current + step;
        break;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = key == Qt::Key_Home;
        // Home and End move within the page; with Ctrl, to the first or the last page.
        if (!(modifiers & Qt::ControlModifier)) {
            if (bar)
                bar->setValue(home ? bar->minimum() : bar->maximum());
            return true;
        }
        target = home ? 0 : kPageCount - 1;
        target -= step == 2 ? target % 2 : 0;
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (bar)
            bar->triggerAction(key == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
        return true;
    default:
        return false;
    }
    if (target >= 0 && target < kPageCount && target != current)
        settleTo(target);
    return true; // handled even at the first or last page
}

void PatchedPreloadPageView::keyPressEvent(QKeyEvent *e) {
    if (!handleKey(e->key(), e->modifiers()))
        QWidget::keyPressEvent(e);
}

void PatchedPreloadPageView::wheelEvent(QWheelEvent *e) {
    if (e->modifiers() & Qt::ControlModifier) {
        e->ignore(); // zoom belongs to the screen
        return;
    }
    const QPoint d = e->angleDelta();
    const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
    if (std::abs(delta) >= 60 && _anim.state() != QAbstractAnimation::Running && _controller) {
        const qreal before = _controller->position();
        handleKey(delta < 0 ? Qt::Key_Left : Qt::Key_Right);
        // The wheel goes on from where it was: turned back off the top of a
        // page, it comes to the end of the page before, not to its top, so
        // the next notch moves the text by a few lines and not a page.
        const qreal target = _anim.state() == QAbstractAnimation::Running ? _anim.endValue().toReal()
                                                                          : _controller->position();
        if (delta > 0 && std::abs(d.y()) >= std::abs(d.x()) && target < before)
            pinToEnd(qRound(target));
    }
    e->accept();
}

} // namespace surafolio
