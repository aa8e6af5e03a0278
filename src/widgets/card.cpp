#include "widgets/card.h"

#include "widgets/glyph_icons.h"
#include "widgets/live_text.h"

#include "key_tap_rule.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

Card::Card(QWidget *parent, Variant variant) : QFrame(parent), m_variant(variant) {
    setObjectName(QStringLiteral("card"));
}

QVBoxLayout *Card::column() {
    if (auto *existing = qobject_cast<QVBoxLayout *>(layout()))
        return existing;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    return col;
}

void Card::setVariant(Variant variant) {
    m_variant = variant;
    update();
}

void Card::setTint(const QColor &tint) {
    m_tint = tint;
    m_variant = Variant::Tinted;
    update();
}

void Card::setRadius(double radius) {
    m_radius = radius;
    update();
}

void Card::setTappable(bool on) {
    m_tappable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    setAttribute(Qt::WA_Hover, on);
    if (on && !m_keyRule) {
        m_keyRule = true;
        // Keys as every tappable view takes them; a card made plain again ignores them.
        KeyTapRule::install(this, [this] {
            if (m_tappable)
                emit clicked();
        });
        setFocusPolicy(Qt::TabFocus);
    }
}

void Card::setSelected(bool on) {
    m_selected = on;
    update();
}

void Card::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill, border;
    switch (m_variant) {
    case Variant::Filled:
        fill = Kit::color(Kit::Role::SurfaceContainer, this);
        border = Kit::alpha(Kit::color(Kit::Role::OutlineVariant, this), 0.6);
        break;
    case Variant::Outlined:
        fill = Kit::color(Kit::Role::Surface, this);
        border = Kit::color(Kit::Role::OutlineVariant, this);
        break;
    case Variant::Tinted: {
        const QColor tint = m_tint.value_or(Kit::color(Kit::Role::Primary, this));
        fill = Kit::alpha(tint, Kit::isDark(this) ? 0.18 : 0.10);
        border = Kit::alpha(tint, 0.28);
        break;
    }
    }
    if (m_selected)
        border = Kit::color(Kit::Role::Primary, this);
    p.setPen(QPen(border, m_selected ? 2 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, m_radius, m_radius);
    if (m_tappable && (m_hovered || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::alpha(Kit::color(Kit::Role::Primary, this), 0.06));
        p.drawRoundedRect(r, m_radius, m_radius);
    }
}

void Card::mouseReleaseEvent(QMouseEvent *e) {
    if (m_tappable && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit clicked();
        return;
    }
    QFrame::mouseReleaseEvent(e);
}

void Card::enterEvent(QEnterEvent *e) {
    m_hovered = true;
    update();
    QFrame::enterEvent(e);
}

void Card::leaveEvent(QEvent *e) {
    m_hovered = false;
    update();
    QFrame::leaveEvent(e);
}

Chip::Chip(const QString &text, char16_t glyph, QWidget *parent) : QPushButton(text, parent), m_glyph(glyph) {
    init();
}

Chip::Chip(const QString &ar, const QString &en, char16_t glyph, QWidget *parent)
    : QPushButton(parent), m_glyph(glyph) {
    Live::setText(this, ar, en);
    init();
}

void Chip::init() {
    setObjectName(QStringLiteral("chip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setColor(const QColor &color) {
    m_color = color;
    update();
}

QColor Chip::accent() const {
    return m_color ? Kit::iconColor(*m_color, this) : Kit::color(Kit::Role::Primary, this);
}

QSize Chip::sizeHint() const {
    const QFont font = Kit::font(13, 600, this);
    const QFontMetrics fm(font);
    int w = Kit::labelWidth(font, Kit::shownText(text())) + 28;
    if (m_glyph)
        w += 14 + (text().isEmpty() ? 0 : 6);
    return {w, std::max(32, fm.height() + 12)};
}

void Chip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    const QColor a = accent();
    const bool on = isChecked() || isDown();
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::alpha(a, 0.22));
    } else {
        p.setPen(QPen(Kit::alpha(a, underMouse() ? 0.7 : 0.4), 1));
        p.setBrush(underMouse() ? Kit::alpha(a, 0.06) : QColor(Qt::transparent));
    }
    p.drawRoundedRect(r, radius, radius);
    // A chip in a data colour keeps it for its label (a white chip over the
    // brand gradient); a chip done with (disabled) fades its label.
    QColor fg = on && !m_color ? Kit::color(Kit::Role::OnSurface, this) : a;
    if (!isEnabled())
        fg = on ? Kit::alpha(fg, 0.7) : Kit::alpha(Kit::color(Kit::Role::OnSurface, this), 0.38);
    const QFont font = Kit::font(13, 600, this);
    const QFontMetrics fm(font);
    const int iconW = m_glyph ? 14 : 0;
    const int gap = m_glyph && !text().isEmpty() ? 6 : 0;
    const QString label =
        fm.elidedText(Kit::shownText(text()), Qt::ElideRight, std::max(0, width() - 28 - iconW - gap));
    const int groupW = iconW + gap + fm.horizontalAdvance(label);
    const int x = (width() - groupW) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.setPen(fg);
    if (m_glyph) {
        QFont iconFont(GlyphIcons::family());
        iconFont.setPixelSize(13);
        p.setFont(iconFont);
        p.drawText(QRect(rtl ? x + groupW - iconW : x, 0, iconW, height()), Qt::AlignCenter,
                   QString(QChar(m_glyph)));
    }
    p.setFont(font);
    p.drawText(QRect(rtl ? x : x + iconW + gap, 0, groupW - iconW - gap, height()), Qt::AlignCenter, label);
}

void Chip::changeEvent(QEvent *e) {
    QPushButton::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LanguageChange)
        updateGeometry();
}
