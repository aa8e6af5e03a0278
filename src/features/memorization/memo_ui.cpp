#include "features/memorization/memo_ui.h"

#include "widgets/action_button.h"
#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/shared_views.h"
#include "widgets/shell_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace MemoUi {

QLabel *text(QWidget *parent, const QString &text, double px, int weight, const QColor &color,
             Qt::Alignment align) {
    QLabel *l = Kit::label(parent, text, px, weight, color);
    l->setTextFormat(Qt::AutoText);
    if (align)
        l->setAlignment(align);
    return l;
}

QColor onSurface(const QWidget *w) {
    return ShellStyle::theme(w).scheme.onSurface;
}

Qt::Alignment startAlign() {
    return Qt::AlignAbsolute | Qt::AlignVCenter | (l10n::isArabic() ? Qt::AlignRight : Qt::AlignLeft);
}

void restyleButton(QPushButton *b, const QString &text, char16_t icon, const QColor &fill) {
    auto *kit = qobject_cast<ActionButton *>(b);
    if (!kit) {
        b->setText(text);
        return;
    }
    kit->setContent(text, icon);
    // The state's colour: a role where it is one, else the given data colour.
    if (const std::optional<Kit::Role> role = Kit::roleOf(fill, b))
        kit->setTone(*role);
    else
        kit->setColor(fill);
}

QPushButton *button(QWidget *parent, const QString &text, char16_t icon, const QColor &fill) {
    auto *b = new ActionButton(QString(), 0, ActionButton::Variant::Filled, parent);
    b->setCompact(true);
    restyleButton(b, text, icon, fill);
    return b;
}

QPushButton *chip(QWidget *parent, const QString &text) {
    // Reached by Tab; a click leaves the keyboard where it was.
    auto *b = new Chip(text, 0, parent);
    b->setCheckable(true);
    return b;
}

void styleChip(QPushButton *b, bool selected) {
    b->setChecked(selected);
}

QLabel *numberBadge(QWidget *parent, int number) {
    return new Avatar(l10n::number(number), Kit::Role::Primary, 34, parent);
}

} // namespace MemoUi

MemoCard::MemoCard(QWidget *parent, bool clickable) : Card(parent) {
    setObjectName(QStringLiteral("memoCard"));
    setRadius(14);
    setTappable(clickable);
}
