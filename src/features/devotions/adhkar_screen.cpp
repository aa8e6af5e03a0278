#include "features/devotions/adhkar_screen.h"

#include "features/devotions/devotions_palette.h"
#include "features/devotions/haptic_feedback.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"

#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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
        auto *card = new Card(page);
        card->setObjectName(QStringLiteral("devCard"));
        card->column()->setContentsMargins(16, 14, 16, 14);
        card->setTappable(true);
        card->setObjectName(QStringLiteral("devCard"));
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        const DevotionsPalette::Look look = DevotionsPalette::lookOf(i);
        // The category's own colour (data) as the tint behind its icon.
        row->addWidget(Kit::tintedBadge(card, look.icon, QColor::fromRgba(look.color), 48, 12, 22));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(Kit::textLabel(Adhkar::categoryLabel(cat.title, ar), Kit::TextStyle::Subtitle,
                                        Kit::Role::OnSurface, card));
        const int n = int(cat.items.size());
        texts->addWidget(Kit::textLabel(ar ? l10n::number(n) + QStringLiteral(" ذِكر")
                                           : l10n::number(n) + QStringLiteral(" adhkar"),
                                        Kit::TextStyle::Small, Kit::Role::Muted, card));
        row->addLayout(texts, 1);
        row->addWidget(Fa::label(ar ? Fa::ChevronLeft : Fa::ChevronRight, Kit::muted(this), 14, card));
        card->column()->addLayout(row);
        connect(card, &Card::clicked, this, [this, cat] {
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
    for (int i = 0; i < category.items.size(); ++i) {
        const Dhikr &d = category.items[i];
        auto *card = new Card(page);
        card->setObjectName(QStringLiteral("devCard"));
        card->column()->setContentsMargins(16, 14, 16, 14);
        card->setTappable(true);
        card->setLayoutDirection(Qt::RightToLeft);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        auto *badge = new Avatar(l10n::number(i + 1), Kit::Role::Primary, 28, card);
        top->addWidget(badge, 0, Qt::AlignTop);
        auto *body = Kit::textLabel(d.text, Kit::TextStyle::Title, Kit::Role::OnSurface,
                                    Qt::AlignRight | Qt::AlignVCenter, card);
        body->setTextInteractionFlags(Qt::NoTextInteraction);
        top->addWidget(body, 1);
        card->column()->addLayout(top);
        if (d.note) {
            auto *note =
                Kit::textLabel(*d.note, Kit::TextStyle::Small, Kit::Role::Muted, Qt::AlignRight, card);
            QFont italic = note->font();
            italic.setItalic(true);
            note->setFont(italic);
            card->column()->addWidget(note);
        }
        auto *bottom = new QHBoxLayout;
        auto *status = Kit::textLabel(QString(), Kit::TextStyle::BodyStrong, Kit::Role::Muted, card);
        auto *counter = new QLabel(card);
        counter->setAlignment(Qt::AlignCenter);
        counter->setMinimumWidth(48);
        bottom->addWidget(status, 1);
        bottom->addWidget(counter);
        card->column()->addLayout(bottom);
        connect(card, &Card::clicked, this, [this, i] { tap(i); });
        page->column()->addWidget(card);
        m_rows.append({card, status, counter});
        refresh(i);
    }
}

void AdhkarDetailScreen::tap(int row) {
    const Haptic h = m_counter.tap(row);
    refresh(row);
    if (h != Haptic::None)
        HapticFeedback::run(h == Haptic::Heavy);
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
