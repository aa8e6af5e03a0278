#include "features/memorization/memo_surah_list.h"

#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"

#include "core/l10n/l10n.h"
#include "features/memorization/memo_common.h"
#include "features/memorization/memo_host.h"
#include "features/memorization/memo_ui.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"
#include "widgets/shell_style.h"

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
    c->addWidget(MemoUi::text(body, note, 14, 500, ShellStyle::secondaryText(this)));
    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("surahSearch"));
    m_search->setPlaceholderText(
        l10n::tr(QStringLiteral("ابحث باسم السورة أو رقمها"), QStringLiteral("Search by name or number")));
    m_search->addAction(Fa::icon(Fa::Search, ShellStyle::secondaryText(this), 14),
                        QLineEdit::LeadingPosition);
    Kit::setTextStyle(m_search, Kit::TextStyle::Subtitle);
    connect(m_search, &QLineEdit::textChanged, this, [this] { refilter(); });
    c->addWidget(m_search);
    auto *levels = new QHBoxLayout;
    levels->setSpacing(8);
    levels->addWidget(MemoUi::text(body, l10n::tr(QStringLiteral("المستوى:"), QStringLiteral("Level:")), 15,
                                   700, MemoUi::onSurface(this)));
    for (int i = 0; i < 3; ++i) {
        auto *chip = MemoUi::chip(body, levelLabel(i));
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
        auto *card = new MemoCard(body, true);
        card->setProperty("surah", n);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 14, 8);
        row->setSpacing(12);
        row->addWidget(MemoUi::numberBadge(card, n));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(MemoUi::text(card, memoSurahName(host, n), 17, 700, MemoUi::onSurface(this),
                                      MemoUi::startAlign()));
        // The display package's own ayah list, 0 when it has none.
        const int count = q && n <= q->surahs.size() ? int(q->surahs.at(n - 1).ayahs.size()) : 0;
        texts->addWidget(MemoUi::text(
            card, l10n::number(count) + l10n::tr(QStringLiteral(" آية"), QStringLiteral(" ayahs")), 13, 400,
            ShellStyle::secondaryText(this)));
        row->addLayout(texts, 1);
        row->addWidget(Fa::label(cardIcon, ShellStyle::iconColor(AppTheme::kBrandViolet, this), 18, card));
        connect(card, &MemoCard::clicked, this, [this, n] { emit surahChosen(n); });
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
        MemoUi::styleChip(m_levels[i], i == level);
}
