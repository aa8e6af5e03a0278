#include "features/asma/asma_screens.h"

#include "features/asma/asma_palette.h"

#include "widgets/action_button.h"

#include "core/asma/asma_names.h"
#include "core/l10n/l10n.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A label whose lines stand further apart than the font's own spacing.
QLabel *spacedLabel(QWidget *parent, const QString &text, Kit::TextStyle style, Kit::Role tone,
                    double lineHeight, Qt::Alignment align) {
    auto *l = new QLabel(parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::RichText);
    l->setAlignment(align);
    Kit::setTextStyle(l, style);
    Kit::setTone(l, tone);
    l->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                   .arg(int(lineHeight * 100))
                   .arg(text.toHtmlEscaped()));
    l->setProperty("plainText", text);
    return l;
}

QWidget *divider(QWidget *parent) {
    return Kit::divider(parent);
}
} // namespace

AsmaScreen::AsmaScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("asma"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *list = nullptr;
    v->addWidget(Kit::scrollColumn(this, &list, 760));
    list->setSpacing(0);
    const bool arabic = l10n::isArabic();
    const QList<AsmaName> &names = AsmaNames::all();
    // Names and meanings line up with the interface, whatever their own script.
    const Qt::Alignment leading =
        Qt::AlignAbsolute | Qt::AlignVCenter | (arabic ? Qt::AlignRight : Qt::AlignLeft);
    for (int i = 0; i < names.size(); ++i) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("asmaRow"));

        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 12, 12, 12);
        h->setSpacing(14);
        auto *badge = new Avatar(l10n::number(i + 1), Kit::Role::Primary, 36, row);
        h->addWidget(badge, 0, Qt::AlignTop);
        auto *col = new QVBoxLayout;
        col->setSpacing(4);
        auto *name = Kit::textLabel(names[i].name, Kit::TextStyle::Headline, Kit::Role::Primary, row);
        name->setObjectName(QStringLiteral("asmaName"));
        name->setAlignment(leading);
        col->addWidget(name);
        auto *meaning = spacedLabel(row, AsmaNames::meaning(names[i], arabic), Kit::TextStyle::Body,
                                    Kit::Role::Muted, 1.5, leading);
        meaning->setObjectName(QStringLiteral("asmaMeaning"));
        col->addWidget(meaning);
        h->addLayout(col, 1);
        list->addWidget(row);
        if (i + 1 < names.size())
            list->addWidget(divider(row->parentWidget()));
    }
    list->addStretch();
}

// ---------------------------------------------------------------------------

AsmaMemorizeScreen::AsmaMemorizeScreen(PreferenceStore *store, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("asmaMemorize"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *outer = new QHBoxLayout(this);
    auto *column = new QWidget(this);
    column->setMaximumWidth(640);
    outer->addWidget(column);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(20, 16, 20, 24);
    v->setSpacing(10);

    m_bar = new QProgressBar(column);
    m_bar->setObjectName(QStringLiteral("learnedBar"));
    m_bar->setRange(0, AsmaNames::kCount);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    v->addWidget(m_bar);
    m_counter = Kit::textLabel(QString(), Kit::TextStyle::BodyStrong, Kit::Role::Muted, column);
    m_counter->setObjectName(QStringLiteral("learnedCount"));
    v->addWidget(m_counter);
    v->addStretch(1);

    auto *card = Kit::card(column, QStringLiteral("asmaCard"));
    auto *cv = new QVBoxLayout(card);
    cv->setContentsMargins(24, 22, 24, 22);
    cv->setSpacing(14);
    auto *caption = Kit::textLabel(l10n::tr(QStringLiteral("المعنى"), QStringLiteral("Meaning")),
                                   Kit::TextStyle::BodyStrong, Kit::Role::BrandGold, card);
    caption->setAlignment(Qt::AlignCenter);
    cv->addWidget(caption);
    m_meaning = spacedLabel(card, {}, Kit::TextStyle::Headline, Kit::Role::OnSurface, 1.6, Qt::AlignCenter);
    m_meaning->setObjectName(QStringLiteral("asmaMeaning"));
    cv->addWidget(m_meaning);
    cv->addWidget(divider(card));
    m_name = Kit::textLabel(QString(), Kit::TextStyle::Display, Kit::Role::Primary, card);
    m_name->setObjectName(QStringLiteral("asmaName"));
    m_name->setAlignment(Qt::AlignCenter);
    cv->addWidget(m_name);
    m_reveal = new ActionButton(l10n::tr(QStringLiteral("أظهر الاسم"), QStringLiteral("Reveal name")),
                                Fa::Eye, ActionButton::Variant::Outlined, card);
    m_reveal->setObjectName(QStringLiteral("revealName"));
    cv->addWidget(m_reveal, 0, Qt::AlignHCenter);
    connect(m_reveal, &QPushButton::clicked, &m_trainer, &AsmaTrainer::reveal);
    v->addWidget(card);
    v->addStretch(1);

    m_actions = new QWidget(column);
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_later = new ActionButton(l10n::tr(QStringLiteral("راجِع لاحقًا"), QStringLiteral("Review later")), 0,
                               ActionButton::Variant::Outlined, m_actions);
    m_later->setObjectName(QStringLiteral("reviewLater"));
    m_later->setMinimumHeight(48);
    m_gotIt = Kit::button(m_actions, l10n::tr(QStringLiteral("حفظتُه ✓"), QStringLiteral("Got it ✓")));
    m_gotIt->setObjectName(QStringLiteral("gotIt"));
    m_gotIt->setMinimumHeight(48);
    row->addWidget(m_later, 1);
    row->addWidget(m_gotIt, 1);
    v->addWidget(m_actions);
    connect(m_later, &QPushButton::clicked, &m_trainer, [this] { m_trainer.mark(false); });
    connect(m_gotIt, &QPushButton::clicked, &m_trainer, [this] { m_trainer.mark(true); });
    connect(&m_trainer, &AsmaTrainer::changed, this, &AsmaMemorizeScreen::refresh);

    refresh();
    try {
        m_trainer.load(store ? store : &PreferenceStore::instance());
    } catch (...) {
        // Without a store the card stays on the first name, its buttons off.
    }
    // Another account signing in here goes on from the names it learned.
    if (AppScope *scope = AppScope::of(this))
        connect(scope, &AppScope::sessionChanged, this, [this, store] {
            if (m_trainer.loaded())
                m_trainer.load(store ? store : &PreferenceStore::instance());
        });
}

QString AsmaMemorizeScreen::counterText() const {
    return m_counter->text();
}

QString AsmaMemorizeScreen::meaningText() const {
    return m_meaning->property("plainText").toString();
}

QString AsmaMemorizeScreen::nameText() const {
    return m_name->isHidden() ? QString() : m_name->text();
}

int AsmaMemorizeScreen::progress() const {
    return m_bar->value();
}

void AsmaMemorizeScreen::refresh() {
    const QList<AsmaName> &names = AsmaNames::all();
    const int learned = int(m_trainer.learned().size());
    m_bar->setValue(learned);
    m_counter->setText(l10n::tr(QStringLiteral("%1 / %2 محفوظ"), QStringLiteral("%1 / %2 learned"))
                           .arg(l10n::number(learned), l10n::number(99)));
    const int i = m_trainer.current();
    const QString meaning = i < names.size() ? AsmaNames::meaning(names[i], l10n::isArabic()) : QString();
    m_meaning->setText(
        QStringLiteral("<div style=\"line-height:160%;\">%1</div>").arg(meaning.toHtmlEscaped()));
    m_meaning->setProperty("plainText", meaning);
    m_name->setText(i < names.size() ? names[i].name : QString());
    m_name->setVisible(m_trainer.revealed());
    m_reveal->setVisible(!m_trainer.revealed());
    m_actions->setVisible(m_trainer.revealed());
    m_later->setEnabled(m_trainer.loaded());
    m_gotIt->setEnabled(m_trainer.loaded());
}

namespace AsmaScreens {

void install() {
    FeatureScreens::add({
        {.key = "asma",
         .icon = Fa::Star,
         .title = {"الأسماء الحسنى", "The 99 Names"},
         .build = [](bool) -> QWidget * { return new AsmaScreen; },
         .sidebar = {.label = {"أسماء الله الحسنى", "Names"}},
         .catalogue = {.label = {"أسماء الله الحسنى", "Names of Allah"},
                       .subtitle = {"٩٩ اسمًا بمعانيها", "99 Names with meanings"},
                       .color = AsmaPalette::kNames}},
        {.key = "asma_memorize",
         .icon = Fa::Clone,
         .title = {"حفظ الأسماء الحسنى", "Memorize the Names"},
         .build = [](bool) -> QWidget * { return new AsmaMemorizeScreen; },
         .catalogue = {.subtitle = {"بطاقات حفظ الأسماء", "Flashcards for the 99 Names"},
                       .color = AsmaPalette::kMemorize}},
    });
}

} // namespace AsmaScreens
