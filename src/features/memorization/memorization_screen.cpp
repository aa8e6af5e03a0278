#include "features/memorization/memorization_screen.h"

#include "widgets/card.h"
#include "widgets/scroll_column.h"

#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "core/memorization/memorization_store.h"
#include "core/reading/surah_table.h"
#include "features/memorization/hifz_challenge_screen.h"
#include "features/memorization/memo_palette.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace {
constexpr int kQuranAyahs = 6236;

MemorizationScreen::ChallengeOpener &opener() {
    static MemorizationScreen::ChallengeOpener fn;
    return fn;
}

void defaultOpen(QWidget *context, int surah, MemorizationScreen::Finished onFinished) {
    FeatureScreens::push(context, new HifzChallengeScreen(surah, std::move(onFinished)));
}

QString quoted(QStringView s) {
    return QLatin1Char('"') + s.toString() + QLatin1Char('"');
}

struct StatusLook {
    QString label;
    QColor colour;
    char16_t icon;
};

StatusLook lookOf(MemoStatus s, const QWidget *w) {
    switch (s) {
    case MemoStatus::memorized:
        return {l10n::tr(QStringLiteral("محفوظة"), QStringLiteral("Memorized")),
                QColor::fromRgba(MemoPalette::kMemorized), Fa::CheckCircle};
    case MemoStatus::learning:
        return {l10n::tr(QStringLiteral("قيد الحفظ"), QStringLiteral("In progress")),
                QColor::fromRgba(AppTheme::kBrandGold), Fa::Hourglass};
    case MemoStatus::none:
        break;
    }
    return {l10n::tr(QStringLiteral("لم يبدأ"), QStringLiteral("Not started")), Kit::muted(w),
            Fa::CircleOutline};
}

// A dialog with a title, a message and the given actions; each action closes
// it and reports its index, dismissing reports -1.
ModalOverlay *choiceDialog(QWidget *context, const QString &title, const QString &message,
                           const QList<std::pair<QString, bool>> &actions, int *chosen) {
    auto *overlay = new ModalOverlay(context);
    overlay->card()->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("alertTitle"));
    t->setWordWrap(true);
    Kit::setTextStyle(t, Kit::TextStyle::Headline);
    auto *m = new QLabel(message);
    m->setObjectName(QStringLiteral("alertMessage"));
    m->setWordWrap(true);
    Kit::setTextStyle(m, Kit::TextStyle::Body);
    overlay->cardLayout()->addWidget(t);
    overlay->cardLayout()->addWidget(m);
    auto *row = new QHBoxLayout;
    row->addStretch();
    *chosen = -1;
    for (int i = 0; i < actions.size(); ++i) {
        auto *b = new QPushButton(actions[i].first);
        b->setObjectName(QStringLiteral("dialogAction%1").arg(i));
        b->setProperty("variant", actions[i].second ? "filled" : "text");
        Kit::setTextStyle(b, Kit::TextStyle::BodyStrong);
        b->setCursor(Qt::PointingHandCursor);
        QObject::connect(b, &QPushButton::clicked, overlay, [overlay, chosen, i] {
            *chosen = i;
            overlay->close(true);
        });
        row->addWidget(b);
    }
    overlay->cardLayout()->addLayout(row);
    return overlay;
}
} // namespace

void MemorizationScreen::setChallengeOpener(ChallengeOpener fn) {
    opener() = std::move(fn);
}

QString MemorizationScreen::percentText(int memorizedAyahs) {
    const double share = std::clamp(double(memorizedAyahs) / kQuranAyahs, 0.0, 1.0);
    const double pct = share * 100;
    if (memorizedAyahs >= 1 && pct < 0.1)
        return QStringLiteral("<") + l10n::number(0.1, 1);
    return l10n::number(pct, pct < 10 ? 1 : 0);
}

MemorizationScreen::MemorizationScreen(MemorizationStore *memoStore, QWidget *parent)
    : QWidget(parent), m_store(memoStore) {
    setObjectName(QStringLiteral("memorizationScreen"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *page = ScrollColumn::overArt(this, 1.0, 10);
    lay->addWidget(page);
    QVBoxLayout *col = page->column();

    auto *summary = new QFrame(page);
    summary->setObjectName(QStringLiteral("memoSummary"));
    Kit::setBrandPanel(summary, 18);
    const QColor onBrand = Kit::color(Kit::Role::OnPrimary, summary);
    auto *s = new QVBoxLayout(summary);
    s->setContentsMargins(20, 18, 20, 18);
    s->setSpacing(8);
    // The brand panel's white, softened: no role of its own.
    auto *heading = Kit::textLabel(
        l10n::tr(QStringLiteral("ما حفظته من القرآن"), QStringLiteral("What you have memorized")),
        Kit::TextStyle::Subtitle, Kit::Role::OnPrimary, summary);
    Kit::setDataColor(heading, Kit::alpha(onBrand, 0.86));
    s->addWidget(heading);
    m_count = Kit::textLabel(QString(), Kit::TextStyle::Display, Kit::Role::OnPrimary, summary);
    m_count->setObjectName(QStringLiteral("memorizedCount"));
    s->addWidget(m_count);
    m_bar = new QProgressBar(summary);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    s->addWidget(m_bar);
    m_percent = Kit::textLabel(QString(), Kit::TextStyle::Body, Kit::Role::OnPrimary, summary);
    Kit::setDataColor(m_percent, Kit::alpha(onBrand, 0.9));
    m_percent->setObjectName(QStringLiteral("memorizedPercent"));
    s->addWidget(m_percent);
    col->addWidget(summary);

    col->addSpacing(6);
    col->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("كل السور"), QStringLiteral("All surahs")),
                                  Kit::TextStyle::Title, Kit::Role::OnSurface, page));
    col->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("اضغط على السورة لتغيير حالتها"),
                                           QStringLiteral("Tap a surah to change its status")),
                                  Kit::TextStyle::Small, Kit::Role::Muted, page));

    for (const SurahInfo &info : surahTable) {
        auto *card = new Card(page);
        card->setObjectName(QStringLiteral("memoCard"));
        card->setRadius(14);
        card->setTappable(true);
        card->setObjectName(QStringLiteral("memoCard"));
        card->setProperty("surah", info.number);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 14, 8);
        row->setSpacing(12);
        row->addWidget(new Avatar(l10n::number(info.number), Kit::Role::Primary, 34, card));
        QLabel *name =
            Kit::textLabel(l10n::tr(info.arabicName.toString(), info.englishName.toString()),
                           Kit::TextStyle::Title, Kit::Role::OnSurface, Kit::startAlignment(), card);
        name->setObjectName(QStringLiteral("memoSurahName"));
        row->addWidget(name, 1);
        auto *status = new QLabel(card);
        status->setObjectName(QStringLiteral("status"));
        row->addWidget(status);
        const int n = info.number;
        connect(card, &Card::clicked, this, [this, n] { _onTapSurah(n); });
        col->addWidget(card);
        m_tiles << card;
        m_statusLabels << status;
    }
    connect(&store(), &MemorizationStore::changed, this, &MemorizationScreen::rebuild);
    rebuild();
}

MemorizationStore &MemorizationScreen::store() const {
    return m_store ? *m_store : MemorizationStore::instance();
}

void MemorizationScreen::rebuild() {
    MemorizationStore &st = store();
    int ayahs = 0;
    for (const SurahInfo &info : surahTable)
        if (st.statusOf(info.number) == MemoStatus::memorized)
            ayahs += info.ayahCount;
    const int surahs = st.memorizedSurahCount();
    const int learning = st.learningSurahCount();
    m_count->setText(
        l10n::tr(QStringLiteral("%1 سورة"), QStringLiteral("%1 surahs")).arg(l10n::number(surahs)));
    m_bar->setValue(int(std::clamp(double(ayahs) / kQuranAyahs, 0.0, 1.0) * 1000 + 0.5));
    QString line = l10n::tr(QStringLiteral("%1٪ من المصحف"), QStringLiteral("%1% of the Mushaf"))
                       .arg(percentText(ayahs));
    if (learning > 0)
        line += l10n::tr(QStringLiteral(" · %1 قيد الحفظ"), QStringLiteral(" · %1 in progress"))
                    .arg(l10n::number(learning));
    m_percent->setText(line);
    for (int i = 0; i < m_statusLabels.size(); ++i) {
        const MemoStatus status = st.statusOf(i + 1);
        const StatusLook look = lookOf(status, this);
        QLabel *l = m_statusLabels[i];
        l->setProperty("status", int(status));
        // Icon and text in one label: the glyph font for the icon, the text font for the rest.
        // The status's own colour (data), in the text itself.
        l->setText(
            QStringLiteral(
                "<span style=\"color:%4;\"><span style=\"font-family:'%1';\">%2</span>&nbsp;&nbsp;%3</span>")
                .arg(Fa::family(), QString(QChar(look.icon)), look.label.toHtmlEscaped(),
                     look.colour.name()));
        Kit::setTextStyle(l, Kit::TextStyle::BodyStrong);
    }
}

void MemorizationScreen::_onTapSurah(int surah) {
    if (surah < 1 || surah > int(surahTable.size()))
        return;
    const SurahInfo &info = surahTable[surah - 1];
    const QString arName = info.arabicName.toString();
    const QString enName = info.englishName.toString();
    switch (store().statusOf(surah)) {
    case MemoStatus::none:
        store().setStatus(surah, MemoStatus::learning);
        return;
    case MemoStatus::learning: {
        [](QPointer<MemorizationScreen> self, int surah, QString arName, QString enName) -> QCoro::Task<> {
            auto *alert = makeAlert(
                self, l10n::tr(QStringLiteral("تأكيد الحفظ"), QStringLiteral("Confirm memorization")),
                l10n::tr(
                    QStringLiteral("لتعليم «") + arName +
                        QStringLiteral(
                            "» كمحفوظة، اجتز اختبار الحفظ: ستُفتح صفحة المصحف وكلماتها مخفيّة، اتلُها من "
                            "حفظك. عند النجاح (%1% فأكثر) تُسجَّل محفوظة تلقائياً.")
                            .arg(kPassMark),
                    QStringLiteral("To mark ") + quoted(enName) +
                        QStringLiteral(
                            " as memorized, pass the hifz test: the mushaf opens with its words hidden — "
                            "recite from memory. On success (%1%+) it is saved as memorized automatically.")
                            .arg(kPassMark)),
                l10n::tr(QStringLiteral("لاحقاً"), QStringLiteral("Later")),
                l10n::tr(QStringLiteral("ابدأ الاختبار"), QStringLiteral("Start test")));
            alert->setObjectName(QStringLiteral("confirmMemorization"));
            if (auto *start = alert->findChild<QPushButton *>(QStringLiteral("alertConfirm")))
                start->setIcon(Fa::icon(Fa::Microphone, QColor::fromRgba(MemoPalette::kOnConfirm), 14));
            self->m_dialog = alert;
            const bool yes = co_await alert->exec();
            if (!yes || !self)
                co_return;
            const QString message = l10n::tr(
                QStringLiteral("أحسنت! سُجّلت «") + arName + QStringLiteral("» محفوظة 🎉"),
                QStringLiteral("Well done! ") + quoted(enName) + QStringLiteral(" saved as memorized 🎉"));
            // The message goes to the window's message area even after this screen has gone.
            QPointer<QWidget> window = self->window();
            QPointer<MemorizationStore> store = &self->store();
            auto onFinished = [window, store, message](int tested, int accuracy) {
                if (accuracy < kPassMark || !store)
                    return;
                store->setStatus(tested, MemoStatus::memorized);
                if (window)
                    showSnackBar(window, message);
            };
            const ChallengeOpener &open = opener() ? opener() : ChallengeOpener(defaultOpen);
            open(self, surah, onFinished);
        }(this, surah, arName, enName);
        return;
    }
    case MemoStatus::memorized: {
        [](QPointer<MemorizationScreen> self, int surah, QString arName, QString enName) -> QCoro::Task<> {
            auto chosen = std::make_shared<int>(-1);
            ModalOverlay *dlg = choiceDialog(
                self,
                l10n::tr(QStringLiteral("إعادة ضبط «") + arName + QStringLiteral("»؟"),
                         QStringLiteral("Reset ") + quoted(enName) + QStringLiteral("?")),
                l10n::tr(
                    QStringLiteral("هذه السورة مسجَّلة محفوظة (باجتياز الاختبار). ماذا تريد؟"),
                    QStringLiteral("This surah is marked memorized (earned by exam). What would you like?")),
                {{l10n::tr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")), false},
                 {l10n::tr(QStringLiteral("قيد الحفظ"), QStringLiteral("In progress")), false},
                 {l10n::tr(QStringLiteral("إزالة الحالة"), QStringLiteral("Clear status")), true}},
                chosen.get());
            dlg->setObjectName(QStringLiteral("resetMemorization"));
            self->m_dialog = dlg;
            co_await dlg->exec();
            if (!self)
                co_return;
            if (*chosen == 1)
                self->store().setStatus(surah, MemoStatus::learning);
            else if (*chosen == 2)
                self->store().setStatus(surah, MemoStatus::none);
        }(this, surah, arName, enName);
        return;
    }
    }
}
