#include "features/shell/nav_item.h"

#include "key_tap_rule.h"

#include <QMouseEvent>

NavItem::NavItem(char16_t icon, QWidget *parent) : QWidget(parent), m_icon(icon) {
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab and chosen with Space or Return; a click leaves the
    // keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    KeyTapRule::install(this, [this] { emit clicked(); });
}

void NavItem::setIcon(char16_t icon) {
    m_icon = icon;
    update();
}

void NavItem::setLabel(const QString &label) {
    m_label = label;
    setAccessibleName(label);
    update();
}

void NavItem::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void NavItem::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}
