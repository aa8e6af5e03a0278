#include "widgets/row_view.h"

#include "widgets/focus_ring.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QScrollBar>
#include <algorithm>
#include <utility>

RowView::RowView(QWidget *parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Tab enters the rows through the view; a click on the gap between them
    // leaves the keyboard where it is.
    setFocusPolicy(Qt::TabFocus);
    verticalScrollBar()->setSingleStep(24);
    // A control of a row that gets the keyboard is scrolled into sight.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        QWidget *w = nullptr;
        if (const int row = now ? rowOf(now) : -1; row >= 0)
            w = m_rows.value(row);
        for (QWidget *end : {m_header.data(), m_footer.data()})
            if (end && now && (end == now || end->isAncestorOf(now)))
                w = end;
        if (!w)
            return;
        const QRect inView(w->mapTo(viewport(), QPoint(0, 0)), w->size());
        QScrollBar *bar = verticalScrollBar();
        if (inView.top() < 0)
            bar->setValue(bar->value() + inView.top());
        else if (inView.bottom() > viewport()->height())
            bar->setValue(bar->value() + std::min(inView.bottom() - viewport()->height(), inView.top()));
    });
}

void RowView::setModel(QAbstractItemModel *model) {
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &RowView::reset);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RowView::reset);
        connect(model, &QAbstractItemModel::rowsMoved, this, &RowView::reset);
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &parent, int first, int last) {
                    if (!parent.isValid())
                        inserted(first, last);
                });
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &parent, int first, int last) {
                    if (!parent.isValid())
                        aboutToRemove(first, last);
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &parent, int first, int last) {
                    if (!parent.isValid())
                        removed(first, last);
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to) {
                    if (!from.parent().isValid())
                        changed(from.row(), to.row());
                });
    }
    reset();
}

void RowView::setMaker(Maker maker) {
    m_maker = std::move(maker);
    reset();
}

void RowView::setRowKey(std::function<QString(int row)> key) {
    m_key = std::move(key);
}

void RowView::setColumnMargins(const QMargins &margins) {
    m_margins = margins;
    m_topsDirty = true;
    layoutRows();
}

void RowView::setSpacing(int spacing) {
    m_spacing = spacing;
    m_topsDirty = true;
    layoutRows();
}

void RowView::setMaxColumnWidth(int width) {
    m_maxWidth = width;
    layoutRows();
}

void RowView::setHeader(QWidget *header) {
    setEdge(m_header, header);
}

void RowView::setFooter(QWidget *footer) {
    setEdge(m_footer, footer);
}

void RowView::setEdge(QPointer<QWidget> &slot, QWidget *widget) {
    if (slot && slot != widget)
        dropWidget(slot);
    slot = widget;
    if (widget) {
        widget->setParent(viewport());
        widget->ensurePolished();
    }
    m_chained.clear();
    m_topsDirty = true;
    layoutRows();
}

int RowView::headerSpace() const {
    return m_header ? m_headerHeight + m_spacing : 0;
}

void RowView::placeEnds(int scroll) {
    const QRect column = columnRect();
    if (m_header) {
        m_header->setGeometry(column.x(), m_margins.top() - scroll, column.width(), m_headerHeight);
        if (m_header->isHidden())
            m_header->show();
    }
    if (m_footer) {
        const int n = int(m_heights.size());
        const int top = n > 0 ? m_tops[size_t(n)] : m_margins.top() + headerSpace();
        m_footer->setGeometry(column.x(), top - scroll, column.width(), m_footerHeight);
        if (m_footer->isHidden())
            m_footer->show();
    }
}

QWidget *RowView::rowWidget(int row) const {
    return m_rows.value(row);
}

QList<QWidget *> RowView::rowWidgets() const {
    return m_rows.values();
}

int RowView::rowOf(const QWidget *w) const {
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        if (it.value() == w || it.value()->isAncestorOf(w))
            return it.key();
    return -1;
}

QWidget *RowView::showRow(int row) {
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return nullptr;
    QScrollBar *bar = verticalScrollBar();
    const int top = topOf(row);
    const int height = m_heights[size_t(row)] >= 0 ? m_heights[size_t(row)] : m_estimate;
    if (top - m_margins.top() < bar->value())
        bar->setValue(top - m_margins.top());
    else if (top + height > bar->value() + viewport()->height())
        bar->setValue(std::min(top - m_margins.top(), top + height - viewport()->height()));
    layoutRows();
    if (!m_rows.contains(row)) {
        // Taller than the view, or not reached by the scroll bar yet: made
        // where it stands.
        make(row);
        layoutRows();
    }
    return m_rows.value(row);
}

void RowView::remakeRows() {
    holdFocus(-1, int(m_heights.size()));
    for (QWidget *w : std::as_const(m_rows))
        dropWidget(w);
    m_rows.clear();
    std::fill(m_heights.begin(), m_heights.end(), -1);
    m_topsDirty = true;
    layoutRows();
    giveFocusBack();
}

void RowView::reset() {
    const int before = int(m_heights.size());
    // The item whose control holds the keyboard keeps it at its new place
    // (a new order, a filter that keeps it), brought into sight there.
    QWidget *kept = nullptr;
    int keptAt = -1;
    if (m_key && isVisible()) {
        if (QWidget *focused = focusedRowWidget()) {
            const QString key = m_keyOf.value(focused);
            const int n = m_model ? m_model->rowCount() : 0;
            for (int row = 0; row < n && keptAt < 0; ++row)
                if (m_key(row) == key)
                    keptAt = row;
            if (keptAt >= 0)
                kept = focused;
            else
                holdFocus(-1, before); // filtered out: the row now in its place
        }
        for (QWidget *w : std::as_const(m_rows)) {
            if (w == kept)
                continue;
            const QString key = m_keyOf.value(w);
            if (m_spare.contains(key)) // two rows of one key: one is kept
                dropWidget(w);
            else
                m_spare.insert(key, w);
        }
    } else {
        holdFocus(-1, before);
        for (QWidget *w : std::as_const(m_rows))
            dropWidget(w);
    }
    m_rows.clear();
    m_heights.assign(size_t(m_model ? m_model->rowCount() : 0), -1);
    if (kept)
        m_rows.insert(keptAt, kept);
    m_topsDirty = true;
    layoutRows();
    if (kept)
        showRow(keptAt);
    giveFocusBack();
}

void RowView::holdFocus(int first, int last) {
    m_held = {};
    QWidget *f = QApplication::focusWidget();
    const int row = f ? rowOf(f) : -1;
    if (row < 0 || (first >= 0 && (row < first || row > last)))
        return;
    m_held = {row, f->objectName(), FocusRing::target() == f};
    // Not passed on by Qt to another control while its row goes.
    f->clearFocus();
}

void RowView::giveFocusBack() {
    const Held held = std::exchange(m_held, {});
    if (held.row < 0)
        return;
    const int n = int(m_heights.size());
    QWidget *w = n > 0 ? showRow(std::min(held.row, n - 1)) : nullptr;
    QWidget *target = nullptr;
    if (w) {
        const auto usable = [this](QWidget *c) { return c && c->isVisibleTo(this) && c->isEnabled(); };
        target = w->objectName() == held.name ? w : w->findChild<QWidget *>(held.name);
        if (!usable(target)) {
            target = nullptr;
            for (QWidget *stop : stopsOf(w))
                if (usable(stop)) {
                    target = stop;
                    break;
                }
        }
    }
    // No row to take it (the list emptied, a row without controls): the list
    // itself keeps the keyboard, and Tab goes on from here.
    if (!target && isVisible() && isEnabled()) {
        // Not by Tab's reason: that would walk on into the first row or past the list.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (target)
        target->setFocus(held.ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void RowView::inserted(int first, int last) {
    const int count = last - first + 1;
    m_heights.insert(m_heights.begin() + first, size_t(count), -1);
    QMap<int, QWidget *> moved;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        moved.insert(it.key() >= first ? it.key() + count : it.key(), it.value());
    m_rows = moved;
    m_topsDirty = true;
    layoutRows();
}

void RowView::aboutToRemove(int first, int last) {
    holdFocus(first, last);
    for (int row = first; row <= last; ++row)
        if (QWidget *w = m_rows.take(row))
            dropWidget(w);
}

void RowView::removed(int first, int last) {
    const int count = last - first + 1;
    m_heights.erase(m_heights.begin() + first, m_heights.begin() + first + count);
    QMap<int, QWidget *> moved;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        moved.insert(it.key() > last ? it.key() - count : it.key(), it.value());
    m_rows = moved;
    m_topsDirty = true;
    layoutRows();
    // The keyboard goes on to the row that took the removed one's place.
    if (m_held.row >= 0)
        m_held.row = first;
    giveFocusBack();
}

void RowView::changed(int first, int last) {
    holdFocus(first, last);
    for (int row = first; row <= last; ++row) {
        m_heights[size_t(row)] = -1;
        if (QWidget *w = m_rows.take(row))
            dropWidget(w);
    }
    m_topsDirty = true;
    layoutRows();
    giveFocusBack();
}

void RowView::dropWidget(QWidget *w) {
    // It may be the sender of what changed the list (a button of its own):
    // out of the tree now, deleted once that event is done.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
    m_chained.removeAll(w);
    m_keyOf.remove(w);
}

QWidget *RowView::make(int row) {
    const QString key = m_key ? m_key(row) : QString();
    if (QWidget *kept = m_key ? m_spare.take(key) : nullptr) {
        m_rows.insert(row, kept);
        return kept;
    }
    QWidget *w = m_maker ? m_maker(row) : nullptr;
    if (!w)
        w = new QWidget;
    w->setParent(viewport());
    w->ensurePolished();
    m_rows.insert(row, w);
    if (m_key)
        m_keyOf.insert(w, key);
    return w;
}

int RowView::measure(QWidget *w) const {
    const int width = columnRect().width();
    int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
    if (h < 0)
        h = w->sizeHint().height();
    return std::clamp(h, w->minimumHeight(), w->maximumHeight());
}

QRect RowView::columnRect() const {
    const QRect area = viewport()->rect().marginsRemoved(QMargins(m_margins.left(), 0, m_margins.right(), 0));
    int width = std::max(0, area.width());
    if (m_maxWidth > 0 && width > m_maxWidth)
        width = m_maxWidth;
    return {area.left() + (area.width() - width) / 2, 0, width, 0};
}

void RowView::updateTops() {
    if (!m_topsDirty)
        return;
    const size_t n = m_heights.size();
    m_tops.resize(n + 1);
    int y = m_margins.top() + headerSpace();
    for (size_t r = 0; r < n; ++r) {
        m_tops[r] = y;
        y += (m_heights[r] >= 0 ? m_heights[r] : m_estimate) + m_spacing;
    }
    m_tops[n] = y;
    m_topsDirty = false;
}

int RowView::topOf(int row) {
    updateTops();
    return m_tops[size_t(row)];
}

int RowView::rowAtY(int y) {
    updateTops();
    const int n = int(m_heights.size());
    const auto end = m_tops.begin() + n;
    const int row = int(std::upper_bound(m_tops.begin(), end, y) - m_tops.begin()) - 1;
    return std::clamp(row, 0, std::max(0, n - 1));
}

void RowView::layoutRows() {
    // A list out of sight (a tab behind another) makes its rows once shown.
    if (m_laying || !isVisible())
        return;
    m_laying = true;
    const int n = int(m_heights.size());
    const QRect column = columnRect();
    if (column.width() != m_measuredWidth) {
        // Heights are for one width.
        m_measuredWidth = column.width();
        std::fill(m_heights.begin(), m_heights.end(), -1);
        m_topsDirty = true;
    }
    for (auto [end, height] :
         {std::pair{m_header.data(), &m_headerHeight}, std::pair{m_footer.data(), &m_footerHeight}})
        if (end && measure(end) != *height) {
            *height = measure(end);
            m_topsDirty = true;
        }
    QScrollBar *bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    int first = 0, last = -1;
    for (int pass = 0; pass < 3; ++pass) {
        updateTops();
        const int ends = (m_footer ? m_footerHeight : -m_spacing) + m_margins.bottom();
        const int content = n > 0 || m_header || m_footer ? m_tops[size_t(n)] + ends : 0;
        bar->setRange(0, std::max(0, content - viewHeight));
        bar->setPageStep(viewHeight);
        if (n == 0)
            break;
        const int y = bar->value();
        first = rowAtY(y);
        last = rowAtY(y + viewHeight);
        bool moved = false;
        int measured = 0, total = 0;
        for (int row = first; row <= last; ++row) {
            QWidget *w = m_rows.value(row);
            // A widget there is keeps its height until its content asks
            // again (a layout request); a new one is measured.
            const bool made = !w;
            if (made)
                w = make(row);
            else if (m_heights[size_t(row)] >= 0)
                continue;
            const int h = measure(w);
            total += h;
            ++measured;
            if (m_heights[size_t(row)] != h) {
                m_heights[size_t(row)] = h;
                moved = true;
            }
        }
        if (measured > 0)
            m_estimate = std::max(1, total / measured);
        if (!moved)
            break;
        m_topsDirty = true;
    }
    for (QWidget *w : std::as_const(m_spare))
        dropWidget(w);
    m_spare.clear();
    QWidget *held = focusedRowWidget();
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if ((it.key() < first || it.key() > last) && it.value() != held) {
            dropWidget(it.value());
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    const int y = bar->value();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const int row = it.key();
        const int h = m_heights[size_t(row)] >= 0 ? m_heights[size_t(row)] : measure(it.value());
        it.value()->setGeometry(column.x(), topOf(row) - y, column.width(), h);
        if (it.value()->isHidden())
            it.value()->show();
    }
    placeEnds(y);
    chainTabs();
    m_laying = false;
}

QList<QWidget *> RowView::stopsOf(QWidget *rowWidget) const {
    QList<QWidget *> stops;
    if (rowWidget->focusPolicy() & Qt::TabFocus)
        stops << rowWidget;
    for (QWidget *w : rowWidget->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus)
            stops << w;
    return stops;
}

void RowView::chainTabs() {
    QList<QWidget *> rows = m_rows.values();
    if (m_header)
        rows.prepend(m_header);
    if (m_footer)
        rows.append(m_footer);
    if (rows == m_chained)
        return;
    m_chained = rows;
    QWidget *previous = this;
    for (QWidget *row : rows)
        for (QWidget *stop : stopsOf(row)) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
}

QWidget *RowView::focusedRowWidget() const {
    QWidget *f = QApplication::focusWidget();
    if (!f || !viewport()->isAncestorOf(f))
        return nullptr;
    return m_rows.value(rowOf(f));
}

bool RowView::focusNextPrevChild(bool next) {
    QWidget *f = QApplication::focusWidget();
    const int row = f ? rowOf(f) : -1;
    const int n = m_model ? m_model->rowCount() : 0;
    if (row >= 0) {
        QList<QWidget *> stops;
        for (QWidget *w : stopsOf(m_rows.value(row)))
            if (w->isVisibleTo(this) && w->isEnabled())
                stops << w;
        const qsizetype at = stops.indexOf(f);
        const bool atEdge = at < 0 || (next ? at == stops.size() - 1 : at == 0);
        if (atEdge) {
            // On to the next row (or back to the one before), made and
            // scrolled into sight if it is not there yet.
            for (int other = row + (next ? 1 : -1); other >= 0 && other < n; other += next ? 1 : -1) {
                QWidget *w = showRow(other);
                if (!w)
                    break;
                QList<QWidget *> its;
                for (QWidget *s : stopsOf(w))
                    if (!s->isHidden() && s->isEnabled())
                        its << s;
                if (!its.isEmpty()) {
                    (next ? its.first() : its.last())
                        ->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                    return true;
                }
            }
            // Past the last row, or before the first: out of the list (or
            // into the header, next in the chain).
            if (!next && !m_header) {
                QWidget::setFocus(Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void RowView::focusInEvent(QFocusEvent *e) {
    QAbstractScrollArea::focusInEvent(e);
    if (e->reason() == Qt::BacktabFocusReason) {
        // Shift+Tab from the first row goes on to what stands before the list.
        QAbstractScrollArea::focusNextPrevChild(false);
        return;
    }
    if (e->reason() != Qt::TabFocusReason)
        return;
    // Tab enters at the header, else the first row in sight.
    if (m_header && m_header->geometry().bottom() >= 0)
        for (QWidget *s : stopsOf(m_header))
            if (s->isVisibleTo(this) && s->isEnabled()) {
                s->setFocus(Qt::TabFocusReason);
                return;
            }
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it.value()->geometry().bottom() < 0)
            continue;
        for (QWidget *s : stopsOf(it.value()))
            if (s->isVisibleTo(this) && s->isEnabled()) {
                s->setFocus(Qt::TabFocusReason);
                return;
            }
    }
    QAbstractScrollArea::focusNextPrevChild(true);
}

bool RowView::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest) {
        // A row's content changed its height (the player's rows opened).
        bool moved = (m_header && measure(m_header) != m_headerHeight) ||
                     (m_footer && measure(m_footer) != m_footerHeight);
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            const int h = measure(it.value());
            if (m_heights[size_t(it.key())] != h) {
                m_heights[size_t(it.key())] = h;
                moved = true;
            }
        }
        if (moved) {
            m_topsDirty = true;
            layoutRows();
        }
        // Controls a row made meanwhile (its player's rows) join the chain.
        m_chained.clear();
        chainTabs();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void RowView::showEvent(QShowEvent *e) {
    QAbstractScrollArea::showEvent(e);
    layoutRows();
}

void RowView::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    layoutRows();
}

void RowView::scrollContentsBy(int, int) {
    layoutRows();
}
