#include "widgets/action_button.h"

#include "widgets/busy_indicator.h"
#include "widgets/glyph_icons.h"
#include "widgets/live_text.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTimerEvent>

ActionButton::ActionButton(const QString &text, char16_t glyph, Variant variant, QWidget *parent)
    : QPushButton(text, parent), m_variant(variant), m_glyph(glyph) {
    init();
}

ActionButton::ActionButton(const QString &ar, const QString &en, char16_t glyph, Variant variant,
                           QWidget *parent)
    : QPushButton(parent), m_variant(variant), m_glyph(glyph) {
    Live::setText(this, ar, en);
    init();
}

void ActionButton::init() {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ActionButton::setVariant(Variant variant) {
    m_variant = variant;
    updateGeometry();
    update();
}

void ActionButton::setTone(Kit::Role role) {
    m_role = role;
    m_color.reset();
    update();
}

void ActionButton::setColor(const QColor &color) {
    m_color = color;
    update();
}

void ActionButton::setGlyph(char16_t glyph) {
    m_glyph = glyph;
    updateGeometry();
    update();
}

void ActionButton::setContent(const QString &text, char16_t glyph) {
    m_glyph = glyph;
    setText(text);
    updateGeometry();
    update();
}

void ActionButton::setFullWidth(bool on) {
    setSizePolicy(on ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ActionButton::setCompact(bool on) {
    m_compact = on;
    updateGeometry();
}

void ActionButton::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    if (busy && !m_timer)
        m_timer = startTimer(60);
    else if (!busy && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    update();
}

QFont ActionButton::labelFont() const {
    return Kit::font(m_compact ? 14 : 15, 600, this);
}

QColor ActionButton::baseColor() const {
    return m_color.value_or(Kit::color(m_role, this));
}

namespace {
// White or a near-black, whichever reads better on the fill.
QColor contentOn(const QColor &fill) {
    const double l = 0.2126 * fill.redF() + 0.7152 * fill.greenF() + 0.0722 * fill.blueF();
    return l > 0.45 ? QColor(0x1D, 0x17, 0x26) : QColor(Qt::white);
}
} // namespace

QColor ActionButton::fillColor() const {
    if (!isEnabled())
        return m_variant == Variant::Text || m_variant == Variant::Outlined
                   ? QColor(Qt::transparent)
                   : Kit::alpha(Kit::color(Kit::Role::OnSurface, this), 0.12);
    const QColor base = baseColor();
    switch (m_variant) {
    case Variant::Filled:
        return underMouse() && !m_busy ? base.lighter(110) : base;
    case Variant::Tonal:
        return Kit::alpha(base, underMouse() ? 0.22 : 0.14);
    case Variant::Outlined:
    case Variant::Text:
        return underMouse() ? Kit::alpha(base, 0.08) : QColor(Qt::transparent);
    }
    return base;
}

QColor ActionButton::contentColor() const {
    if (!isEnabled())
        return Kit::alpha(Kit::color(Kit::Role::OnSurface, this), 0.38);
    if (m_variant != Variant::Filled)
        return m_color ? Kit::iconColor(*m_color, this) : baseColor();
    if (!m_color) {
        switch (m_role) {
        case Kit::Role::Primary:
            return Kit::color(Kit::Role::OnPrimary, this);
        case Kit::Role::Error:
            return Kit::color(Kit::Role::OnError, this);
        case Kit::Role::Success:
            return Kit::color(Kit::Role::OnSuccess, this);
        default:
            break;
        }
    }
    return contentOn(baseColor());
}

QSize ActionButton::sizeHint() const {
    const QFont font = labelFont();
    const QFontMetrics fm(font);
    int w = Kit::labelWidth(font, Kit::shownText(text()));
    if (const int iconW = iconWidth())
        w += iconW + (text().isEmpty() ? 0 : 8);
    const int pad = m_variant == Variant::Text ? 12 : 22;
    const int h = std::max(m_compact ? 36 : 46, fm.height() + 16);
    return {w + 2 * pad, h};
}

QSize ActionButton::minimumSizeHint() const {
    const QSize hint = sizeHint();
    return {std::min(hint.width(), 64), hint.height()};
}

void ActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = m_compact ? 10 : 12;
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(r, radius, radius);
    const QColor fg = contentColor();
    if (m_variant == Variant::Outlined) {
        p.setPen(QPen(isEnabled() ? Kit::color(Kit::Role::Outline, this)
                                  : Kit::alpha(Kit::color(Kit::Role::OnSurface, this), 0.12),
                      1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
    if (hasFocus()) {
        p.setPen(QPen(Kit::alpha(Kit::color(Kit::Role::Primary, this), 0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    if (m_busy) {
        const int side = m_compact ? 16 : 18;
        BusyIndicator::paintArc(p, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
                                m_angle, fg);
        return;
    }
    // The icon and the label as one group in the middle, in reading order.
    const QFont font = labelFont();
    const QFontMetrics fm(font);
    const int pad = m_variant == Variant::Text ? 12 : 16;
    const int iconW = iconWidth();
    const int gap = iconW && !text().isEmpty() ? 8 : 0;
    const int room = std::max(0, width() - 2 * pad - iconW - gap);
    const QString label = fm.elidedText(Kit::shownText(text()), Qt::ElideRight, room);
    const int groupW = iconW + gap + fm.horizontalAdvance(label);
    int x = (width() - groupW) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect iconRect(rtl ? x + groupW - iconW : x, 0, iconW, height());
    const QRect textRect(rtl ? x : x + iconW + gap, 0, groupW - iconW - gap, height());
    p.setPen(fg);
    if (m_glyph) {
        QFont iconFont(GlyphIcons::family());
        iconFont.setPixelSize(16);
        p.setFont(iconFont);
        p.drawText(iconRect, Qt::AlignCenter, QString(QChar(m_glyph)));
    } else if (iconW) {
        // An icon set the Qt way (a picture in its own colours).
        const QPixmap pm =
            icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        const QSize logical = pm.deviceIndependentSize().toSize();
        p.drawPixmap(QRect(QPoint(iconRect.x() + (iconRect.width() - logical.width()) / 2,
                                  (height() - logical.height()) / 2),
                           logical),
                     pm);
    }
    p.setFont(font);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, label);
}

int ActionButton::iconWidth() const {
    if (m_glyph)
        return 18;
    return icon().isNull() ? 0 : iconSize().width();
}

void ActionButton::timerEvent(QTimerEvent *e) {
    if (e->timerId() != m_timer)
        return QPushButton::timerEvent(e);
    m_angle = (m_angle + 30) % 360;
    update();
}

void ActionButton::changeEvent(QEvent *e) {
    QPushButton::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LanguageChange)
        updateGeometry();
    update();
}
