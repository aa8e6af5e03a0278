#include "features/memorization/memo_surah_list.h"

#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"

#include "core/l10n/l10n.h"
#include "features/memorization/memo_common.h"
#include "features/memorization/memo_host.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString MemoSurahList::levelLabel(int level) {
    switch (level) {
    case 0:
        return l10n::tr(QStringLiteral("سهل"), QStringLiteral("Easy"));
    case 1:
        return l10n::tr(QStringLiteral("متوسط"), QStringLiteral("Med"));
    default:
        return l10n::tr(QStringLiteral("صعب"), QStringLiteral("Hard"));
    }
}

MemoSurahList::MemoSurahList(MemoHost &host, const QString &title, const QString &note, char16_t cardIcon,
                             QWidget *parent)
    : QWidget(parent), m_host(host) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeTitleBar(
        title,
        [this] {
            if (RootNavigator *nav = RootNavigator::of(this))
                nav->pop();
        },
        this));
    auto *body = ScrollColumn::overArt(this, 1.0, 10);
    col->addWidget(body, 1);
    QVBoxLayout *c = body->column();
    c->addWidget(Kit::textLabel(note, Kit::TextStyle::Body, Kit::Role::Muted, body));
    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("surahSearch"));
    m_search->setPlaceholderText(
        l10n::tr(QStringLiteral("ابحث باسم السورة أو رقمها"), QStringLiteral("Search by name or number")));
    m_search->addAction(Fa::icon(Fa::Search, Kit::muted(this), 14), QLineEdit::LeadingPosition);
    Kit::setTextStyle(m_search, Kit::TextStyle::Subtitle);
    connect(m_search, &QLineEdit::textChanged, this, [this] { refilter(); });
    c->addWidget(m_search);
    auto *levels = new QHBoxLayout;
    levels->setSpacing(8);
    levels->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("المستوى:"), QStringLiteral("Level:")),
                                     Kit::TextStyle::Subtitle, Kit::Role::OnSurface, body));
    for (int i = 0; i < 3; ++i) {
        // Reached by Tab; a click leaves the keyboard where it was.
        auto *chip = new Chip(levelLabel(i), 0, body);
        chip->setCheckable(true);
        chip->setObjectName(QStringLiteral("level%1").arg(i));
        connect(chip, &QPushButton::clicked, this, [this, i] { emit levelChosen(i); });
        levels->addWidget(chip);
        m_levels << chip;
    }
    levels->addStretch();
    c->addLayout(levels);
    QuranCtrl *q = host.mask();
    for (int n = 1; n <= 114; ++n) {
        try {
            m_packageNames.insert(n, host.packageSurahName(n));
        } catch (...) {
        }
        auto *card = new Card(body);
        card->setObjectName(QStringLiteral("memoCard"));
        card->setRadius(14);
        card->setTappable(true);
        card->setProperty("surah", n);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 14, 8);
        row->setSpacing(12);
        row->addWidget(new Avatar(l10n::number(n), Kit::Role::Primary, 34, card));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(Kit::textLabel(memoSurahShownName(host, n), Kit::TextStyle::Title,
                                        Kit::Role::OnSurface, Kit::startAlignment(), card));
        // The display package's own ayah list, 0 when it has none.
        const int count = q && n <= q->surahs.size() ? int(q->surahs.at(n - 1).ayahs.size()) : 0;
        texts->addWidget(
            Kit::textLabel(l10n::number(count) + l10n::tr(QStringLiteral(" آية"), QStringLiteral(" ayahs")),
                           Kit::TextStyle::Small, Kit::Role::Muted, card));
        row->addLayout(texts, 1);
        row->addWidget(
            Fa::label(cardIcon, Kit::iconColor(QColor::fromRgba(AppTheme::kBrandViolet), this), 18, card));
        connect(card, &Card::clicked, this, [this, n] { emit surahChosen(n); });
        c->addWidget(card);
        m_cards.insert(n, card);
    }
}

void MemoSurahList::setSearch(const QString &text) {
    m_search->setText(text);
}

void MemoSurahList::refilter() {
    const QString q = m_search->text();
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setVisible(MemoCommon::surahMatches(it.key(), q, m_packageNames.value(it.key())));
}

QList<int> MemoSurahList::listed() const {
    QList<int> out;
    for (int n = 1; n <= 114; ++n)
        if (QWidget *card = m_cards.value(n); card && !card->isHidden())
            out << n;
    return out;
}

void MemoSurahList::showLevel(int level) {
    for (int i = 0; i < m_levels.size(); ++i)
        m_levels[i]->setChecked(i == level);
}
