/*
 * Puts a single slider in a pop-up menu under a tool button and keeps it in step with the
 * controller's font size. A slider move writes to the controller, and the controller's
 * "change_font_size" channel writes back to the slider with its signals blocked, so the two
 * connections do not feed each other. The button face is drawn by hand to fit the widget, with
 * colours and icon size taken from the style when there is one.
 */
#include "tafsir/widgets/font_size_menu.h"

#include "tafsir/tafsir_ctrl.h"

#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QWidgetAction>
#include <cmath>

namespace surafolio {

FontSizeDropDown::FontSizeDropDown(TafsirCtrl &ctrl, bool isDark, std::optional<TafsirStyle> style,
                                   QWidget *parent)
    : QToolButton(parent), m_ctrl(ctrl), m_dark(isDark), m_style(std::move(style)) {
    setObjectName(QStringLiteral("tafsir_font_size"));
    setAccessibleName(QStringLiteral("Change Font Size"));
    setToolTip(QStringLiteral("حجم الخط"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    auto *menu = new QMenu(this);
    if (m_style)
        menu->setStyleSheet(QStringLiteral("QMenu{background:%1;}").arg(m_style->fontSizeMenuColor.name()));
    m_slider = new QSlider(Qt::Horizontal, menu);
    m_slider->setObjectName(QStringLiteral("tafsir_font_slider"));
    m_slider->setRange(20, 50);
    m_slider->setFixedHeight(30);
    m_slider->setMinimumWidth(260);
    // Set before valueChanged is connected, so a stored size outside 20 to 50 is clamped on the
    // slider without being written back.
    m_slider->setValue(int(std::lround(m_ctrl.fontSize())));
    if (m_style)
        m_slider->setStyleSheet(
            QStringLiteral(
                "QSlider::groove:horizontal{height:4px;background:%1;border-radius:2px;}"
                "QSlider::sub-page:horizontal{background:%2;border-radius:2px;}"
                "QSlider::handle:horizontal{background:%3;width:16px;margin:-6px 0;border-radius:8px;}")
                .arg(m_style->sliderInactiveTrackColor.name(QColor::HexArgb),
                     m_style->sliderActiveTrackColor.name(), m_style->sliderThumbColor.name()));
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(m_slider);
    menu->addAction(action);
    setMenu(menu);
    // Every step is stored, not only the end of a drag.
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // Compares rounded values: with 30.4 stored, a slider arriving at 30 leaves the fraction
        // alone.
        if (std::lround(m_ctrl.fontSize()) != v)
            m_ctrl.setFontSize(v);
    });
    connect(&m_ctrl, &TafsirCtrl::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("change_font_size")) {
            // QSlider clamps to its range, so a stored 60 would show as 50; unblocked,
            // valueChanged(50) would overwrite the 60.
            const QSignalBlocker block(m_slider);
            m_slider->setValue(int(std::lround(m_ctrl.fontSize())));
        }
    });
}

QSize FontSizeDropDown::sizeHint() const {
    const int icon = m_style ? int(m_style->fontSizeIconSize) : 34;
    // The 16 added here is the margin paintEvent takes off again: without a style, 34 + 16 gives a
    // 50 pixel square.
    return {icon + 16, icon + 16};
}

void FontSizeDropDown::paintEvent(QPaintEvent *) {
    // A text-format icon: a large and a small letter over a bar.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color =
        m_style ? m_style->fontSizeIconColor : (m_dark ? QColor(Qt::white) : QColor(Qt::black));
    const qreal s = std::min(width(), height()) - 16;
    const QRectF box((width() - s) / 2.0, (height() - s) / 2.0, s, s);
    QFont big = font();
    // For a 50 pixel button s is 34, which makes the large letter 21 pixels high and the small one
    // 12.
    big.setPixelSize(int(s * 0.62));
    big.setBold(true);
    p.setFont(big);
    p.setPen(color);
    p.drawText(QRectF(box.left(), box.top(), box.width() * 0.62, box.height() * 0.8), Qt::AlignCenter,
               QStringLiteral("A"));
    QFont small = big;
    small.setPixelSize(int(s * 0.38));
    p.setFont(small);
    p.drawText(QRectF(box.left() + box.width() * 0.55, box.top() + box.height() * 0.25, box.width() * 0.45,
                      box.height() * 0.55),
               Qt::AlignCenter, QStringLiteral("A"));
    p.fillRect(QRectF(box.left() + s * 0.08, box.bottom() - s * 0.14, s * 0.84, s * 0.08), color);
}

} // namespace surafolio
