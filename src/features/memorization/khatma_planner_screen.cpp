/*
 * Lets the user plan a complete reading of the Quran: chips set the number of days, a card shows
 * today's portion, a switch controls the reminder and a button starts the plan from today. The
 * widgets keep no plan data of their own. Clicks write to the KhatmaPlan, whose changed signal
 * runs rebuild(), and that reads the whole display back from the plan.
 */
#include "features/memorization/khatma_planner_screen.h"

#include "widgets/action_button.h"
#include "widgets/scroll_column.h"

#include "widgets/card.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

#include "core/khatma/khatma_plan.h"
#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/modal_overlay.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Built once and returned by reference. A goal that is not among these values is possible in
// rebuild() and simply leaves the chips unchecked.
const QList<int> &KhatmaPlannerScreen::dayChoices() {
    static const QList<int> days{7, 10, 15, 30, 60};
    return days;
}

KhatmaPlannerScreen::KhatmaPlannerScreen(KhatmaPlan *khatmaPlan, QWidget *parent)
    : QWidget(parent), m_plan(khatmaPlan) {
    setObjectName(QStringLiteral("khatmaPlannerScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *page = ScrollColumn::overArt(this, 1.0, 10);
    lay->addWidget(page);
    QVBoxLayout *col = page->column();

    col->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("أُنهي القرآن خلال:"), QStringLiteral("Finish the Quran in:")),
                       Kit::TextStyle::Subtitle, Kit::Role::OnSurface, page));
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (int d : dayChoices()) {
        // Reached by Tab; a click leaves the keyboard where it was.
        auto *c =
            new Chip(l10n::number(d) + l10n::tr(QStringLiteral(" يوم"), QStringLiteral(" days")), 0, page);
        c->setCheckable(true);
        // rebuild() reads this value back to decide which chip is checked, so the chips need no
        // separate lookup.
        c->setProperty("days", d);
        connect(c, &QPushButton::clicked, this, [this, d] {
            this->plan().setDays(d);
            rebuild(); // also when the plan did not change, the chip must not stay toggled
        });
        chipRow->addWidget(c);
        m_chips << c;
    }
    chipRow->addStretch();
    col->addLayout(chipRow);

    auto *card = new Card(page);
    card->setObjectName(QStringLiteral("portionCard"));
    card->setTint(Kit::color(Kit::Role::Primary, this));
    auto *c = new QVBoxLayout(card);
    c->setContentsMargins(18, 16, 18, 16);
    c->setSpacing(8);
    c->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("وِردك اليومي"), QStringLiteral("Your daily portion")),
                                Kit::TextStyle::BodyStrong, Kit::Role::Muted, card));
    // Created empty, like the two labels below; rebuild() supplies the texts.
    m_perDay = Kit::textLabel(QString(), Kit::TextStyle::Display, Kit::Role::Primary, card);
    m_perDay->setObjectName(QStringLiteral("pagesPerDay"));
    c->addWidget(m_perDay);
    c->addWidget(Kit::divider(card));
    m_state = Kit::textLabel(QString(), Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card);
    m_state->setObjectName(QStringLiteral("planState"));
    c->addWidget(m_state);
    m_pages = Kit::textLabel(QString(), Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card);
    m_pages->setObjectName(QStringLiteral("planPages"));
    c->addWidget(m_pages);
    col->addWidget(card);

    auto *sw = new Card(page);

    sw->setObjectName(QStringLiteral("memoCard"));

    sw->setRadius(14);
    auto *swRow = new QHBoxLayout(sw);
    swRow->setContentsMargins(14, 10, 14, 10);
    swRow->setSpacing(12);
    swRow->addWidget(
        Fa::label(Fa::Bell, Kit::iconColor(QColor::fromRgba(AppTheme::kBrandViolet), this), 20, sw));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("تذكير يومي"), QStringLiteral("Daily reminder")),
                                    Kit::TextStyle::Subtitle, Kit::Role::OnSurface, sw));
    texts->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("ذكّرني بوِرد الختمة كل صباح"),
                                             QStringLiteral("Remind me of my portion each morning")),
                                    Kit::TextStyle::Small, Kit::Role::Muted, sw));
    swRow->addLayout(texts, 1);
    m_switch = new QCheckBox(sw);
    m_switch->setObjectName(QStringLiteral("reminderSwitch"));
    m_switch->setCursor(Qt::PointingHandCursor);
    m_switch->setAccessibleName(l10n::tr(QStringLiteral("تذكير يومي"), QStringLiteral("Daily reminder")));
    swRow->addWidget(m_switch);
    // Listens to clicked and not toggled, because rebuild() calls setChecked, which emits toggled
    // but not clicked. With toggled, a mere refresh would write back to the plan.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        // The screen may be closed while setNotify is running, so nothing of it is touched
        // afterwards without this check.
        QPointer<KhatmaPlannerScreen> self(this);
        const bool result = plan().setNotify(on);
        if (!self)
            return;
        if (on && !result)
            showSnackBar(
                this,
                l10n::tr(
                    QStringLiteral("إذن الإشعارات مرفوض — فعِّله لتطبيق «نورافو» من إعدادات النظام."),
                    QStringLiteral("Notifications permission is denied — enable it for the app in system "
                                   "settings.")));
        // Puts the switch back to what the plan says, so a refused permission does not leave it
        // showing on.
        rebuild();
    });
    col->addWidget(sw);

    m_start =
        new ActionButton(l10n::tr(QStringLiteral("ابدأ الخطّة من اليوم"), QStringLiteral("Start plan today")),
                         Fa::Repeat, ActionButton::Variant::Outlined, page);
    m_start->setObjectName(QStringLiteral("startPlan"));
    // No rebuild here: the plan's changed signal brings the new state to the display.
    connect(m_start, &QPushButton::clicked, this, [this] { plan().restart(); });
    col->addWidget(m_start, 0, Qt::AlignHCenter);

    // Connected after the widgets exist, because rebuild() uses them without null checks. The
    // direct call below fills the display for the first time.
    connect(&plan(), &KhatmaPlan::changed, this, &KhatmaPlannerScreen::rebuild);
    rebuild();
}

// A null plan means the shared instance. Code here should go through this method and not read
// m_plan, which may be null.
KhatmaPlan &KhatmaPlannerScreen::plan() const {
    return m_plan ? *m_plan : KhatmaPlan::instance();
}

// Shows one of three states: not started, completed or running. The missing start is tested first,
// so the day and page values are read only for a plan that is under way.
void KhatmaPlannerScreen::rebuild() {
    const KhatmaPlan &p = plan();
    for (QPushButton *chip : m_chips)
        chip->setChecked(chip->property("days").toInt() == p.goalDays());
    m_perDay->setText(l10n::number(p.pagesPerDay()) +
                      l10n::tr(QStringLiteral(" صفحة/يوم"), QStringLiteral(" pages/day")));
    if (!p.start()) {
        m_state->setText(l10n::tr(QStringLiteral("اضغط «ابدأ الخطّة من اليوم» للبدء."),
                                  QStringLiteral("Tap \"Start plan today\" to begin.")));
        m_pages->hide();
    } else if (p.done()) {
        m_state->setText(l10n::tr(QStringLiteral("أتممتَ خطّتك، تقبّل الله 🤍"),
                                  QStringLiteral("You completed your plan — taqabbal Allah 🤍")));
        m_pages->hide();
    } else {
        // dayIndex() counts from 0, so index 0 of a 30-day plan reads as day 1 of 30.
        m_state->setText(l10n::tr(QStringLiteral("اليوم %1 من %2"), QStringLiteral("Day %1 of %2"))
                             .arg(l10n::number(p.dayIndex() + 1), l10n::number(p.goalDays())));
        m_pages->setText(
            l10n::tr(QStringLiteral("اقرأ الصفحات %1 – %2"), QStringLiteral("Read pages %1 – %2"))
                .arg(l10n::number(p.targetStart()), l10n::number(p.targetEnd())));
        // Needed because the other two states hide this label, and a plan may be restarted after
        // either.
        m_pages->show();
    }
    m_switch->setChecked(p.notifyEnabled());
}
