#include "features/devotions/devotions_ui.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/shared_views.h"
#include "widgets/shell_style.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace DevotionsUi {

std::function<void(bool)> haptic = [](bool) {};

QColor onSurface(const QWidget *w) {
    return ShellStyle::theme(w).scheme.onSurface;
}

QLabel *text(QWidget *parent, const QString &t, double px, int weight, const QColor &color,
             Qt::Alignment align) {
    QLabel *l = Kit::label(parent, t, px, weight, color);
    if (align)
        l->setAlignment(align);
    return l;
}

QLabel *pill(QWidget *parent, const QString &t, const QColor &fg, const QColor &bg) {
    Q_UNUSED(bg);
    auto *l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    const std::optional<Kit::Role> role = Kit::roleOf(fg, parent);
    Kit::setBadge(l, role && *role != Kit::Role::OnSurface ? *role : Kit::Role::Primary);
    return l;
}

QWidget *emptyState(QWidget *parent, char16_t icon, const QString &title, const QString &message) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("emptyState"));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(24, 40, 24, 40);
    col->setSpacing(10);
    col->addStretch();
    col->addWidget(new GlyphLabel(icon, Kit::Role::OutlineVariant, 64, w), 0, Qt::AlignHCenter);
    col->addWidget(text(w, title, 18, 800, onSurface(parent), Qt::AlignCenter));
    col->addWidget(text(w, message, 14, 400, ShellStyle::secondaryText(parent), Qt::AlignCenter));
    col->addStretch();
    return w;
}

} // namespace DevotionsUi

DevCard::DevCard(QWidget *parent, bool clickable) : Card(parent) {
    setObjectName(QStringLiteral("devCard"));
    m_col = Card::column();
    m_col->setContentsMargins(16, 14, 16, 14);
    setTappable(clickable);
}

void DevCard::setBorder(const QColor &color) {
    QColor opaque = color;
    opaque.setAlpha(255);
    setTint(opaque);
}
