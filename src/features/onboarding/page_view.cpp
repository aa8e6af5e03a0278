#include "features/onboarding/page_view.h"

#include <QMouseEvent>
#include <cmath>

PageView::PageView(QWidget *parent) : QWidget(parent) {
    m_anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setOffset(v.toDouble()); });
}

void PageView::addPage(QWidget *page) {
    page->setParent(this);
    m_pages.append(page);
    page->show();
    layoutPages();
}

void PageView::animateToPage(int page, int durationMs) {
    page = std::clamp(page, 0, std::max(0, count() - 1));
    m_anim.stop();
    if (durationMs <= 0) {
        setOffset(page);
        return;
    }
    m_anim.setDuration(durationMs);
    m_anim.setStartValue(m_offset);
    m_anim.setEndValue(double(page));
    m_anim.start();
}

void PageView::setOffset(double offset) {
    m_offset = std::clamp(offset, 0.0, double(std::max(0, count() - 1)));
    layoutPages();
    const int rounded = int(std::lround(m_offset));
    if (rounded != m_current) {
        m_current = rounded;
        emit pageChanged(rounded);
    }
}

void PageView::layoutPages() {
    const int w = width();
    for (int i = 0; i < m_pages.size(); ++i) {
        const double x = (i - m_offset) * w * direction();
        m_pages[i]->setGeometry(int(std::lround(x)), 0, w, height());
    }
}

void PageView::resizeEvent(QResizeEvent *) {
    layoutPages();
}

void PageView::mousePressEvent(QMouseEvent *e) {
    m_anim.stop();
    m_dragging = true;
    m_dragStartX = e->position().x();
    m_dragStartOffset = m_offset;
}

void PageView::mouseMoveEvent(QMouseEvent *e) {
    if (!m_dragging || width() <= 0)
        return;
    const double dx = e->position().x() - m_dragStartX;
    setOffset(m_dragStartOffset - dx / width() * direction());
}

void PageView::mouseReleaseEvent(QMouseEvent *) {
    if (!m_dragging)
        return;
    m_dragging = false;
    // A drag of a fifth of the page is enough to turn it.
    const double moved = m_offset - m_dragStartOffset;
    int target = int(std::lround(m_dragStartOffset));
    if (moved > 0.2)
        target += 1;
    else if (moved < -0.2)
        target -= 1;
    animateToPage(target, 300);
}
