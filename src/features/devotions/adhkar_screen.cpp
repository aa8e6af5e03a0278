#include "features/devotions/adhkar_screen.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"

#include "core/l10n/l10n.h"
#include "features/devotions/devotions_ui.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/shell_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
struct Look {
    char16_t icon;
    quint32 color;
};
// The categories' icons in table order: the mosque is the university glyph,
// the alarm clock a bell, the plaster the medkit, the giving hand a heart.
const Look kLooks[] = {{Fa::Sun, 0xFFE8A317},        {Fa::Moon, 0xFF3A7BD5},  {Fa::Bed, 0xFF5B2E9D},
                       {Fa::University, 0xFF2E8B57}, {Fa::Bell, 0xFFE8A317},  {Fa::Home, 0xFF6C5CE7},
                       {Fa::Cutlery, 0xFF2E8B57},    {Fa::Plane, 0xFF3A7BD5}, {Fa::Medkit, 0xFFB8860B},
                       {Fa::Heart, 0xFF4A4A6A}};

Look lookOf(int i) {
    if (i >= 0 && i < int(std::size(kLooks)))
        return kLooks[i];
    return {Fa::Leaf, 0xFF2E8B57}; // leaf in place of a lotus
}
} // namespace

AdhkarScreen::AdhkarScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("adhkarScreen"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *page = ScrollColumn::overArt(this);
    lay->addWidget(page);
    const bool ar = l10n::isArabic();
    const auto &cats = Adhkar::categories();
    for (int i = 0; i < cats.size(); ++i) {
        const AdhkarCategory &cat = cats[i];
        auto *card = new DevCard(page, true);
        card->setObjectName(QStringLiteral("devCard"));
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        const Look look = lookOf(i);
        // The category's own colour (data) as the tint behind its icon.
        auto *badge = new Card(card);
        badge->setTint(QColor::fromRgba(look.color));
        badge->setRadius(12);
        badge->setFixedSize(48, 48);
        auto *badgeIcon = new QVBoxLayout(badge);
        badgeIcon->setContentsMargins(0, 0, 0, 0);
        badgeIcon->addWidget(new GlyphLabel(look.icon, QColor::fromRgba(look.color), 22, badge), 0,
                             Qt::AlignCenter);
        row->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(DevotionsUi::text(card, Adhkar::categoryLabel(cat.title, ar), 16, 800,
                                           DevotionsUi::onSurface(this)));
        const int n = int(cat.items.size());
        texts->addWidget(DevotionsUi::text(
            card, ar ? l10n::number(n) + QStringLiteral(" ذِكر") : l10n::number(n) + QStringLiteral(" adhkar"),
            13, 400, ShellStyle::secondaryText(this)));
        row->addLayout(texts, 1);
        row->addWidget(
            Fa::label(ar ? Fa::ChevronLeft : Fa::ChevronRight, ShellStyle::secondaryText(this), 14, card));
        card->column()->addLayout(row);
        connect(card, &DevCard::clicked, this, [this, cat] {
            FeatureScreens::push(this, new PageFrame(Adhkar::categoryLabel(cat.title, true),
                                                     Adhkar::categoryLabel(cat.title, false),
                                                     new AdhkarDetailScreen(cat)));
        });
        page->column()->addWidget(card);
        m_cards.append(card);
    }
}

AdhkarDetailScreen::AdhkarDetailScreen(const AdhkarCategory &category, QWidget *parent)
    : QWidget(parent), m_category(category), m_counter(category) {
    setObjectName(QStringLiteral("adhkarDetail"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *page = ScrollColumn::overArt(this);
    lay->addWidget(page);
    const QColor fg = DevotionsUi::onSurface(this);
    const QColor muted = ShellStyle::secondaryText(this);
    for (int i = 0; i < category.items.size(); ++i) {
        const Dhikr &d = category.items[i];
        auto *card = new DevCard(page, true);
        card->setLayoutDirection(Qt::RightToLeft);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        auto *badge = new Avatar(l10n::number(i + 1), Kit::Role::Primary, 28, card);
        top->addWidget(badge, 0, Qt::AlignTop);
        auto *body = DevotionsUi::text(card, d.text, 19, 600, fg, Qt::AlignRight | Qt::AlignVCenter);
        body->setTextInteractionFlags(Qt::NoTextInteraction);
        top->addWidget(body, 1);
        card->column()->addLayout(top);
        if (d.note) {
            auto *note = DevotionsUi::text(card, *d.note, 13, 400, muted, Qt::AlignRight);
            QFont italic = note->font();
            italic.setItalic(true);
            note->setFont(italic);
            card->column()->addWidget(note);
        }
        auto *bottom = new QHBoxLayout;
        auto *status = DevotionsUi::text(card, QString(), 13, 600, muted);
        auto *counter = new QLabel(card);
        counter->setAlignment(Qt::AlignCenter);
        counter->setMinimumWidth(48);
        bottom->addWidget(status, 1);
        bottom->addWidget(counter);
        card->column()->addLayout(bottom);
        connect(card, &DevCard::clicked, this, [this, i] { tap(i); });
        page->column()->addWidget(card);
        m_rows.append({card, status, counter});
        refresh(i);
    }
}

void AdhkarDetailScreen::tap(int row) {
    const Haptic h = m_counter.tap(row);
    refresh(row);
    if (h != Haptic::None)
        DevotionsUi::haptic(h == Haptic::Heavy);
}

QString AdhkarDetailScreen::statusText(int row) const {
    return m_rows.value(row).status ? m_rows[row].status->text() : QString();
}

QString AdhkarDetailScreen::counterText(int row) const {
    return m_rows.value(row).counter ? m_rows[row].counter->text() : QString();
}

// The counts stay: only the texts take the new language.
void AdhkarDetailScreen::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        for (int row = 0; row < m_rows.size(); ++row)
            refresh(row);
}

void AdhkarDetailScreen::refresh(int row) {
    const Row &r = m_rows[row];
    const int left = m_counter.remaining(row);
    // In the interface language's direction inside the right-to-left card.
    r.status->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    r.status->setText(
        left > 0 ? l10n::tr(QStringLiteral("اضغط للعدّ"), QStringLiteral("Tap to count"))
                 : l10n::tr(QStringLiteral("تم — اضغط للإعادة"), QStringLiteral("Done — tap to repeat")));
    if (left > 0) {
        r.counter->setText(l10n::number(left));
        Kit::setBadge(r.counter, Kit::Role::Primary, true);
    } else {
        r.counter->setText(QStringLiteral("✓"));
        Kit::setBadge(r.counter, Kit::Role::Primary);
    }
}
