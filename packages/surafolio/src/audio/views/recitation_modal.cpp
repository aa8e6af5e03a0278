/*
 * Covers its parent window with a dimmed layer that holds one panel and lets a coroutine wait
 * until the layer is closed. The constructor takes over the panel and notes the focused widget;
 * exec() shows the layer and suspends on closed(). A press on the barrier, Escape and an outside
 * close() all arrive in closeEvent(), which gives the focus back and emits closed() once.
 */
#include "audio/views/recitation_modal.h"

#include "tab_cycle.h"

#include <QApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace surafolio {

RecitationModal::RecitationModal(QWidget *context, Placement placement, QWidget *panel)
    : QWidget(context ? context->window() : nullptr), _placement(placement), _panel(panel),
      _returnFocus(QApplication::focusWidget()) {
    // The object deletes itself after closing, so code that keeps it longer needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("surafolioModal", true);
    setFocusPolicy(Qt::StrongFocus);
    _panel->setParent(this);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    else
        resize(420, 860);
    place();
}

void RecitationModal::place() {
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    const QSize s = panelSize ? panelSize(size()) : _panel->sizeHint();
    // A panel larger than the layer is cut to it: 600 × 300 in a 420 × 860 window becomes 420 ×
    // 300, at y = 560 for bottom.
    const QSize fitted(qMin(s.width(), width()), qMin(s.height(), height()));
    if (_placement == Placement::bottom)
        _panel->setGeometry((width() - fitted.width()) / 2, height() - fitted.height(), fitted.width(),
                            fitted.height());
    else
        _panel->setGeometry((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
}

QCoro::Task<void> RecitationModal::exec() {
    QPointer<RecitationModal> self(this);
    // Placed again, because panelSize can only be assigned after the constructor has placed the
    // panel by its size hint.
    place();
    show();
    raise();
    setFocus();
    // closed() is emitted only once, so waiting after it would never end.
    if (_closed)
        co_return;
    co_await qCoro(this, &RecitationModal::closed);
}

void RecitationModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void RecitationModal::mousePressEvent(QMouseEvent *e) {
    if (!_panel->geometry().contains(e->position().toPoint()))
        close();
}

void RecitationModal::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}

void RecitationModal::closeEvent(QCloseEvent *e) {
    if (!_closed) {
        _closed = true;
        // The keyboard goes back where it was, unless it has moved on outside.
        QWidget *now = QApplication::focusWidget();
        if (_returnFocus && _returnFocus->isVisible() && (!now || now == this || isAncestorOf(now)))
            _returnFocus->setFocus(Qt::OtherFocusReason);
        emit closed();
    }
    QWidget::closeEvent(e);
}

bool RecitationModal::focusNextPrevChild(bool next) {
    return TabCycle::moveWithin(_panel, next);
}

bool RecitationModal::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace surafolio
