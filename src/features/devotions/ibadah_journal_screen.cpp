#include "features/devotions/ibadah_journal_screen.h"

#include "features/devotions/devotions_palette.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"

#include "core/clock/app_clock.h"
#include "core/l10n/l10n.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

IbadahStrip::IbadahStrip(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ibadahStrip"));
    setFixedHeight(34);
}

void IbadahStrip::setFractions(const QList<double> &f) {
    m_f = f;
    update();
}

void IbadahStrip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = 14;
    const double gap = 4;
    const double w = (width() - gap * (n - 1)) / n;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < n; ++i) {
        const double f = m_f.value(i, 0.0);
        const QColor c = f > 0 ? Kit::alpha(QColor::fromRgba(AppTheme::kBrandViolet), 0.25 + 0.6 * f)
                               : Kit::theme(this).scheme.surfaceContainerHigh;
        const int slot = rtl ? n - 1 - i : i;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(slot * (w + gap), 0, w, height()), 6, 6);
    }
}

IbadahJournalScreen::IbadahJournalScreen(PreferenceStore *prefs, QWidget *parent)
    : QWidget(parent), m_prefs(prefs ? *prefs : PreferenceStore::instance()) {
    setObjectName(QStringLiteral("ibadahJournal"));
    const bool ar = l10n::isArabic();
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *page = ScrollColumn::overArt(this, 0.6);
    lay->addWidget(page);

    auto *streakCard = new Card(page);

    streakCard->setObjectName(QStringLiteral("devCard"));

    streakCard->column()->setContentsMargins(16, 14, 16, 14);
    streakCard->setTint(Kit::color(Kit::Role::BrandGold, this));
    auto *sr = new QHBoxLayout;
    sr->addWidget(Fa::label(Fa::Fire, Kit::iconColor(QColor::fromRgba(DevotionsPalette::kAmber), this), 22,
                            streakCard));
    m_streak = Kit::textLabel(QString(), Kit::TextStyle::Subtitle, Kit::Role::OnSurface, streakCard);
    m_streak->setObjectName(QStringLiteral("streak"));
    sr->addWidget(m_streak, 1);
    // The theme's violet, which follows a theme change.
    m_done = Kit::textLabel(QString(), Kit::TextStyle::Subtitle, Kit::Role::BrandViolet, streakCard);
    m_done->setObjectName(QStringLiteral("doneOfSeven"));
    sr->addWidget(m_done);
    streakCard->column()->addLayout(sr);
    page->column()->addWidget(streakCard);

    page->column()->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("آخر ١٤ يومًا"), QStringLiteral("Last 14 days")),
                       Kit::TextStyle::Subtitle, Kit::Role::OnSurface, page));
    m_strip = new IbadahStrip(page);
    page->column()->addWidget(m_strip);

    auto *hint = new Card(page);
    m_hint = hint;
    hint->setObjectName(QStringLiteral("mostMissedHint"));
    hint->column()->setContentsMargins(16, 14, 16, 14);
    hint->setTint(QColor::fromRgba(DevotionsPalette::kAmber));
    auto *hr = new QHBoxLayout;
    hr->addWidget(Fa::label(Fa::Lightbulb, Kit::iconColor(QColor::fromRgba(DevotionsPalette::kAmber), this),
                            20, m_hint),
                  0, Qt::AlignTop);
    m_hintText = Kit::textLabel(QString(), Kit::TextStyle::Body, Kit::Role::OnSurface, m_hint);
    hr->addWidget(m_hintText, 1);
    hint->column()->addLayout(hr);
    m_hint->hide();
    page->column()->addWidget(m_hint);

    page->column()->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("اليوم"), QStringLiteral("Today")),
                                             Kit::TextStyle::Subtitle, Kit::Role::OnSurface, page));
    for (const IbadahItem &item : IbadahJournal::items()) {
        auto *card = new Card(page);
        card->setObjectName(QStringLiteral("devCard"));
        card->column()->setContentsMargins(16, 14, 16, 14);
        auto *box = new QCheckBox(QString::fromUtf8(ar ? item.ar : item.en), card);
        box->setObjectName(QStringLiteral("item_") + QLatin1String(item.id));
        Kit::setTextStyle(box, Kit::TextStyle::Subtitle);
        Kit::setTone(box, Kit::Role::OnSurface);
        const QString id = QString::fromLatin1(item.id);
        connect(box, &QCheckBox::toggled, this, [this, id] { toggle(id); });
        card->column()->addWidget(box);
        page->column()->addWidget(card);
        m_boxes.append(box);
    }
    // Another account signing in here sees its own days.
    if (AppScope *scope = AppScope::of(this))
        connect(scope, &AppScope::sessionChanged, this, &IbadahJournalScreen::reload);
    reload();
}

void IbadahJournalScreen::reload() {
    m_summary = IbadahJournal::summarize(m_prefs, Clock::app().today());
    const bool ar = l10n::isArabic();
    m_streak->setText(ar ? QStringLiteral("سلسلة الأيام: ") + l10n::number(m_summary.streak)
                         : QStringLiteral("Streak: ") + l10n::number(m_summary.streak) +
                               QStringLiteral(" days"));
    m_done->setText(l10n::digits(QStringLiteral("%1/7").arg(m_summary.todayDone())));
    m_strip->setFractions(m_summary.strip);
    if (m_summary.mostMissed) {
        const QString label = IbadahJournal::prayerLabel(*m_summary.mostMissed, ar);
        m_hintText->setText(ar ? QStringLiteral("لاحظنا أنك تفوّت صلاة ") + label +
                                     QStringLiteral(" أكثر من غيرها — اجعلها أولويتك هذا الأسبوع "
                                                    "🤍")
                               : QStringLiteral("You miss ") + label +
                                     QStringLiteral(" most — make it your focus this week 🤍"));
        m_hint->show();
    } else {
        m_hint->hide();
    }
    for (int i = 0; i < m_boxes.size(); ++i) {
        const QSignalBlocker block(m_boxes[i]);
        m_boxes[i]->setChecked(m_summary.today.contains(QString::fromLatin1(IbadahJournal::items()[i].id)));
    }
}

void IbadahJournalScreen::toggle(const QString &id) {
    // Today's list is read again from the store, so a day that changed at
    // midnight or a list a sync pull brought in is what gets updated.
    IbadahJournal::toggle(m_prefs, Clock::app().today(), id);
    reload();
}
