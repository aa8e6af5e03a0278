#include "widgets/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) {
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    // Split into rows first, so that each row can be centred.
    QList<QList<QLayoutItem *>> rows;
    QList<int> widths;
    int rowWidth = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        if (rows.isEmpty() || (rowWidth > 0 && rowWidth + m_gap + w > area.width())) {
            rows.append(QList<QLayoutItem *>());
            widths.append(0);
            rowWidth = 0;
        }
        rowWidth += (rowWidth > 0 ? m_gap : 0) + w;
        rows.last().append(item);
        widths.last() = rowWidth;
    }
    int y = area.top();
    for (int r = 0; r < rows.size(); ++r) {
        int rowHeight = 0;
        for (QLayoutItem *item : rows[r])
            rowHeight = std::max(rowHeight, item->sizeHint().height());
        int x = area.left() + std::max(0, (area.width() - widths[r]) / 2);
        for (QLayoutItem *item : rows[r]) {
            const QSize s = item->sizeHint();
            if (apply) {
                QRect g(QPoint(x, y + (rowHeight - s.height()) / 2), s);
                if (rtl)
                    g.moveLeft(area.left() + area.right() - g.right());
                item->setGeometry(g);
            }
            x += s.width() + m_gap;
        }
        y += rowHeight + (r + 1 < rows.size() ? m_gap : 0);
    }
    const QMargins m = contentsMargins();
    return y - area.top() + m.top() + m.bottom();
}
