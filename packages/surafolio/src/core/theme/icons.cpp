/*
 * Draws each pictogram from strokes and filled paths laid out on a 24-unit grid, which is scaled
 * to the largest centred square that fits the caller's box. The painter state is set up once,
 * small helpers turn grid units into painter coordinates, and a switch issues the shapes. Outline
 * drawing is the resting state: the fill helpers put pen and brush back, so filled and stroked
 * parts can be mixed within one case.
 */
#include "core/theme/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace surafolio {

// The closing restore undoes the pen, brush and render hint set here, so a case has to leave by
// break and not by return.
void paintIcon(QPainter &p, Icon icon, const QRectF &box, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A box of 48 x 30 gives s = 30 and u = 1.25, and the square starts 9 in from the left edge,
    // so a pictogram is centred and not stretched.
    const qreal s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const qreal u = s / 24.0; // shapes are drawn on a 24-unit grid
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    auto rect = [&](qreal x, qreal y, qreal w, qreal h) { return QRectF(at(x, y), QSizeF(w * u, h * u)); };
    // Strokes are 2 grid units wide; below an icon size of 12 that would be less than 1, so the
    // floor keeps them visible.
    QPen pen(color, std::max<qreal>(1.0, 2 * u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Filling goes without a pen, since a 2-unit outline would fatten the shape by a unit on each
    // side.
    auto fillPath = [&](const QPainterPath &path) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    auto triangle = [&](qreal x0, qreal y0, qreal x1, qreal y1, qreal x2, qreal y2) {
        QPainterPath path;
        path.moveTo(at(x0, y0));
        path.lineTo(at(x1, y1));
        path.lineTo(at(x2, y2));
        path.closeSubpath();
        fillPath(path);
    };
    switch (icon) {
    case Icon::Play:
        triangle(8, 5, 8, 19, 19, 12);
        break;
    case Icon::PlaylistPlay:
        p.drawLine(at(3, 6), at(15, 6));
        p.drawLine(at(3, 11), at(15, 11));
        p.drawLine(at(3, 16), at(10, 16));
        triangle(14, 14, 14, 21, 20, 17.5);
        break;
    case Icon::TextSnippet:
    case Icon::Article:
        p.drawRoundedRect(rect(4, 3, 16, 18), 2 * u, 2 * u);
        p.drawLine(at(8, 9), at(16, 9));
        p.drawLine(at(8, 13), at(16, 13));
        p.drawLine(at(8, 17), at(13, 17));
        break;
    case Icon::MenuBookRounded:
    // The right page mirrors the left about x = 12 (2 becomes 22, 7 becomes 17). Both paths stay
    // open at the spine, which is stroked once on its own.
    case Icon::AutoStories: {
        QPainterPath left, right;
        left.moveTo(at(12, 7));
        left.quadTo(at(7, 4), at(2, 5));
        left.lineTo(at(2, 19));
        left.quadTo(at(7, 18), at(12, 20));
        right.moveTo(at(12, 7));
        right.quadTo(at(17, 4), at(22, 5));
        right.lineTo(at(22, 19));
        right.quadTo(at(17, 18), at(12, 20));
        p.drawPath(left);
        p.drawPath(right);
        p.drawLine(at(12, 7), at(12, 20));
        break;
    }
    case Icon::Copy:
        p.drawRoundedRect(rect(8, 7, 12, 14), 2 * u, 2 * u);
        // The rear sheet is only its left and top sides, kept clear of the front sheet that starts
        // at (8, 7), so no overlap has to be erased.
        p.drawPolyline(QPolygonF{at(5, 17), at(5, 3), at(15, 3)});
        break;
    case Icon::Share:
        p.drawLine(at(7, 12), at(17, 6));
        p.drawLine(at(7, 12), at(17, 18));
        // The pen stays on here, so each dot reaches half a stroke beyond its 2.5-unit radius.
        p.setBrush(color);
        for (auto c : {at(7, 12), at(17, 6), at(17, 18)})
            p.drawEllipse(c, 2.5 * u, 2.5 * u);
        break;
    case Icon::School:
        // The two triangles share the edge from (1, 10) to (23, 10) and together form the diamond.
        triangle(1, 10, 12, 4, 23, 10);
        triangle(1, 10, 12, 16, 23, 10);
        p.drawLine(at(6, 13), at(6, 18));
        p.drawLine(at(6, 18), at(18, 18));
        p.drawLine(at(18, 13), at(18, 18));
        break;
    case Icon::Psychology: {
        QPainterPath head;
        head.moveTo(at(8, 21));
        head.lineTo(at(8, 17));
        head.quadTo(at(3, 14), at(4, 9));
        head.quadTo(at(6, 2), at(13, 3));
        head.quadTo(at(20, 4), at(19, 11));
        head.lineTo(at(21, 14));
        head.lineTo(at(19, 15));
        head.lineTo(at(19, 19));
        head.lineTo(at(15, 19));
        head.lineTo(at(15, 21));
        // The outline is not closed, which leaves the neck open between x = 8 and x = 15.
        p.drawPath(head);
        p.drawEllipse(at(12, 10), 2.5 * u, 2.5 * u);
        break;
    }
    case Icon::Bookmark: {
        QPainterPath path;
        path.moveTo(at(6, 3));
        path.lineTo(at(18, 3));
        path.lineTo(at(18, 21));
        path.lineTo(at(12, 16));
        path.lineTo(at(6, 21));
        path.closeSubpath();
        fillPath(path);
        break;
    }
    case Icon::ViewDay:
        p.drawRoundedRect(rect(3, 8, 18, 8), u, u);
        p.drawLine(at(3, 4), at(21, 4));
        p.drawLine(at(3, 20), at(21, 20));
        break;
    case Icon::ReaderMode:
        p.drawRoundedRect(rect(2, 4, 20, 16), 2 * u, 2 * u);
        p.drawLine(at(12, 4), at(12, 20));
        p.drawLine(at(15, 9), at(19, 9));
        p.drawLine(at(15, 13), at(19, 13));
        break;
    case Icon::Close:
        p.drawLine(at(6, 6), at(18, 18));
        p.drawLine(at(18, 6), at(6, 18));
        break;
    case Icon::Sajda: {
        QPainterPath path; // a small mihrab arch
        path.moveTo(at(4, 22));
        path.lineTo(at(4, 11));
        path.quadTo(at(4, 4), at(12, 2));
        path.quadTo(at(20, 4), at(20, 11));
        path.lineTo(at(20, 22));
        p.drawPath(path);
        break;
    }
    }
    p.restore();
}

} // namespace surafolio
