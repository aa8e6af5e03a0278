#include "widgets/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>

void paintIcon(QPainter &p, AppIcon icon, const QRectF &rect, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    p.scale(rect.width() / 24.0, rect.height() / 24.0);
    QPen pen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
    case AppIcon::MenuBook: {
        // The left page; the right one is its mirror image across the spine.
        QPainterPath left;
        left.moveTo(1.5, 5);
        left.cubicTo(5, 3.8, 9, 4.3, 11.3, 6);
        left.lineTo(11.3, 20.5);
        left.cubicTo(9, 18.8, 5, 18.4, 1.5, 19.3);
        left.closeSubpath();
        p.fillPath(left, color);
        p.fillPath(QTransform(-1, 0, 0, 1, 24, 0).map(left), color);
        break;
    }
    case AppIcon::Mic: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(8.5, 2, 7, 12), 3.5, 3.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        p.drawArc(QRectF(5, 4.5, 14, 13), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
        p.drawLine(QPointF(8.5, 21.2), QPointF(15.5, 21.2));
        break;
    }
    case AppIcon::Mosque: {
        // The left minaret; the right one is its mirror image.
        const QTransform mirror(-1, 0, 0, 1, 24, 0);
        const QRectF minaret(1.5, 8, 2.6, 13.5);
        QPainterPath m;
        m.addEllipse(QRectF(6.5, 5.5, 11, 10));
        m.addRect(QRectF(5.5, 11, 13, 10.5));
        m.addRect(minaret);
        m.addRect(mirror.mapRect(minaret));
        QPainterPath tips;
        tips.moveTo(1.5, 8);
        tips.lineTo(2.8, 5);
        tips.lineTo(4.1, 8);
        tips.addPath(mirror.map(tips));
        m = m.united(tips).simplified();
        QPainterPath door;
        door.moveTo(10, 21.5);
        door.lineTo(10, 17.5);
        door.arcTo(QRectF(10, 15.5, 4, 4), 180, -180);
        door.lineTo(14, 21.5);
        door.closeSubpath();
        p.fillPath(m.subtracted(door), color);
        p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 2.5), QPointF(12, 5.6));
        break;
    }
    case AppIcon::Language: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
        p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
        break;
    }
    case AppIcon::WifiOff: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (double r : {9.5, 6.5, 3.5})
            p.drawArc(QRectF(12 - r, 18 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 18.5), 1.6, 1.6);
        p.setPen(pen);
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    }
    case AppIcon::Refresh: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(19.5, 3.5);
        head.lineTo(19.5, 9.5);
        head.lineTo(13.5, 9.5);
        head.closeSubpath();
        p.fillPath(head, color);
        break;
    }
    case AppIcon::Flag: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(5, 3), QPointF(5, 21.5));
        QPainterPath flag;
        flag.moveTo(5, 4);
        flag.lineTo(19, 4);
        flag.lineTo(16, 8.5);
        flag.lineTo(19, 13);
        flag.lineTo(5, 13);
        p.drawPath(flag);
        break;
    }
    }
    p.restore();
}

QPixmap iconPixmap(AppIcon icon, const QColor &color, int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintIcon(p, icon, QRectF(0, 0, size, size), color);
    return pm;
}

QIcon appIcon(AppIcon icon, const QColor &color, int size) {
    return QIcon(iconPixmap(icon, color, size));
}

namespace {
void boxBlurPass(QImage &img, int radius, bool horizontal) {
    if (radius < 1)
        return;
    const int w = img.width(), h = img.height();
    const int outer = horizontal ? h : w, inner = horizontal ? w : h;
    // The pixels' address taken once: scanLine() detaches at every call.
    QRgb *const bits = reinterpret_cast<QRgb *>(img.bits());
    const qsizetype stride = img.bytesPerLine() / qsizetype(sizeof(QRgb));
    std::vector<QRgb> line(inner);
    for (int o = 0; o < outer; ++o) {
        auto px = [&](int i) -> QRgb & { return horizontal ? bits[o * stride + i] : bits[i * stride + o]; };
        for (int i = 0; i < inner; ++i)
            line[i] = px(i);
        int sa = 0, sr = 0, sg = 0, sb = 0;
        const int win = 2 * radius + 1;
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= inner)
                return;
            const QRgb c = line[i];
            sa += sign * qAlpha(c);
            sr += sign * qRed(c);
            sg += sign * qGreen(c);
            sb += sign * qBlue(c);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < inner; ++i) {
            px(i) = qRgba(sr / win, sg / win, sb / win, sa / win);
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}
} // namespace

QImage blurredImage(const QImage &source, double sigma) {
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this radius approximate a Gaussian of sigma.
    const int radius = std::max(0, int(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(img, radius, true);
        boxBlurPass(img, radius, false);
    }
    return img;
}
