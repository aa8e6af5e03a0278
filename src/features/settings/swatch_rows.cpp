#include "features/settings/swatch_rows.h"

#include "features/settings/settings_palette.h"

#include "core/theme/app_theme.h"
#include "widgets/glyph_icons.h"
#include "widgets/key_press.h"
#include "widgets/kit_helpers.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

ColorSwatch::ColorSwatch(quint32 color, bool selected, Size size, std::function<void()> onTap,
                         QWidget *parent)
    : QWidget(parent), m_color(color), m_selected(selected), m_size(size), m_onTap(std::move(onTap)) {
    setFixedSize(size == Size::Large ? QSize(50, 50) : QSize(36, 36));
    KeyPress::makeTappable(this, [this] {
        if (m_onTap)
            m_onTap();
    });
    setProperty("selected", selected);
    setProperty("argb", color);
    setAccessibleName(QColor::fromRgb(color).name());
}

void ColorSwatch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromRgba(m_color);
    QPointF centre;
    int checkPx = 18;
    if (m_size == Size::Large) {
        QColor shadow = c;
        shadow.setAlphaF(m_selected ? 0.45 : 0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawEllipse(QRectF(2, 3, 46, 46));
        p.setBrush(c);
        p.setPen(m_selected ? QPen(QColor::fromRgba(SettingsPalette::kOnSwatch), 3) : Qt::NoPen);
        p.drawEllipse(QRectF(3.5, 1.5, 43, 43));
        centre = QPointF(25, 23);
        checkPx = 22;
    } else {
        const ColorScheme &s = Kit::theme(this).scheme;
        p.setBrush(c);
        p.setPen(m_selected ? QPen(s.onSurface, 3) : QPen(s.outlineVariant, 1));
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        centre = QRectF(rect()).center();
    }
    if (m_selected) {
        const QPixmap check =
            Fa::pixmap(Fa::Check, QColor::fromRgba(SettingsPalette::kOnSwatch), checkPx, devicePixelRatioF());
        const QSizeF size = check.deviceIndependentSize();
        p.drawPixmap(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toRect(), check);
    }
}

QWidget *swatchRows(const QList<quint32> &colors, quint32 current, int perRow, int spacing,
                    ColorSwatch::Size size, std::function<void(quint32)> pick, QWidget *parent) {
    auto *grid = new QWidget(parent);
    auto *rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    QHBoxLayout *row = nullptr;
    for (int i = 0; i < colors.size(); ++i) {
        if (i % perRow == 0) {
            if (row)
                row->addStretch(1);
            row = new QHBoxLayout;
            row->setSpacing(spacing);
            rows->addLayout(row);
        }
        const quint32 c = colors[i];
        row->addWidget(new ColorSwatch(
            c, c == current, size, [pick, c] { pick(c); }, grid));
    }
    if (row)
        row->addStretch(1);
    return grid;
}
