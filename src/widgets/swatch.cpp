#include "widgets/swatch.h"

#include "widgets/kit_style.h"

#include <QPainter>

Swatch::Swatch(const QBrush &fill, int diameter, QWidget *parent)
    : QAbstractButton(parent), m_fill(fill), m_diameter(diameter) {
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(diameter, diameter);
    setIconSize(QSize(16, 16));
}

QBrush Swatch::diagonal(const QColor &from, const QColor &to) {
    QLinearGradient g(QPointF(1, 0), QPointF(0, 1));
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return QBrush(g);
}

void Swatch::setFill(const QBrush &fill) {
    m_fill = fill;
    update();
}

QSize Swatch::sizeHint() const {
    return {m_diameter, m_diameter};
}

void Swatch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal ring = isChecked() ? 3 : 1;
    const QRectF r = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    // The chosen ring in the primary: it reads at 3:1 on the sheet in both themes.
    p.setPen(QPen(isChecked() ? Kit::color(Kit::Role::Primary, this) : Kit::color(Kit::Role::Outline, this),
                  ring));
    p.setBrush(m_fill);
    p.drawEllipse(r);
    if (hasFocus() && !isChecked()) {
        p.setPen(QPen(Kit::alpha(Kit::color(Kit::Role::Primary, this), 0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
    }
    if (!icon().isNull()) {
        const QSize s = iconSize();
        icon().paint(&p, QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
}
