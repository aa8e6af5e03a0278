#include "widgets/busy_indicator.h"

#include "widgets/sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimerEvent>

BusyIndicator::BusyIndicator(QWidget *parent, int size) : QWidget(parent) {
    setObjectName(QStringLiteral("busy"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusyIndicator::setTone(Kit::Role role) {
    m_role = role;
    m_color.reset();
    update();
}

void BusyIndicator::setColor(const QColor &color) {
    m_color = color;
    update();
}

QColor BusyIndicator::color() const {
    return m_color.value_or(Kit::color(m_role, this));
}

BusyIndicator *BusyIndicator::toned(Kit::Role role, int size, QWidget *parent) {
    auto *ring = new BusyIndicator(parent, size);
    ring->setTone(role);
    return ring;
}

QWidget *BusyIndicator::centred(QWidget *parent, int size) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("busy"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 16, 0, 16);
    row->addStretch();
    auto *ring = new BusyIndicator(box, size);
    ring->setObjectName(QStringLiteral("busyRing"));
    row->addWidget(ring);
    row->addStretch();
    return box;
}

void BusyIndicator::paintArc(QPainter &p, const QRectF &rect, int angle, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(2.0, rect.width() / 9.0);
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double inset = width / 2 + 1;
    p.drawArc(rect.adjusted(inset, inset, -inset, -inset), -angle * 16, 270 * 16);
    p.restore();
}

void BusyIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintArc(p, rect(), m_angle, color());
}

void BusyIndicator::timerEvent(QTimerEvent *e) {
    if (e->timerId() != m_timer)
        return;
    // Under a sheet the ring is not seen, and every turn would repaint the
    // sheet over it (a question waiting for its answer, at rest).
    if (underSheet())
        return;
    m_angle = (m_angle + 30) % 360;
    update();
}

bool BusyIndicator::underSheet() const {
    QWidget *top = window();
    const Sheet *own = nullptr;
    for (QWidget *w = parentWidget(); w && !own; w = w->parentWidget())
        own = qobject_cast<const Sheet *>(w);
    const QRect mine(mapTo(top, QPoint()), size());
    for (const Sheet *sheet : top->findChildren<const Sheet *>()) {
        if (sheet == own || !sheet->isVisible() || sheet->isAncestorOf(this))
            continue;
        // In a sheet, only one opened over it covers the ring.
        if (own) {
            const QObject *parent = own->parent();
            if (sheet->parent() != parent || parent->children().indexOf(const_cast<Sheet *>(sheet)) <
                                                 parent->children().indexOf(const_cast<Sheet *>(own)))
                continue;
        }
        if (QRect(sheet->mapTo(top, QPoint()), sheet->size()).intersects(mine))
            return true;
    }
    return false;
}

void BusyIndicator::showEvent(QShowEvent *) {
    if (!m_timer)
        m_timer = startTimer(60);
}

void BusyIndicator::hideEvent(QHideEvent *) {
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}
