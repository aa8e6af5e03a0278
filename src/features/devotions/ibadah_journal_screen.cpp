#include "features/devotions/ibadah_journal_screen.h"

#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"

#include "core/clock/app_clock.h"
#include "core/l10n/l10n.h"
#include "features/devotions/devotions_ui.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/shell_style.h"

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
        const QColor c = f > 0 ? ShellStyle::argb(AppTheme::kBrandViolet, 0.25 + 0.6 * f)
                               : ShellStyle::theme(this).scheme.surfaceContainerHigh;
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
    const QColor fg = DevotionsUi::onSurface(this);

    auto *streakCard = new DevCard(page);
    streakCard->setBorder(ShellStyle::argb(AppTheme::kBrandGold, 0.6));
    auto *sr = new QHBoxLayout;
    sr->addWidget(Fa::label(Fa::Fire, ShellStyle::iconColor(0xFFE8A317, this), 22, streakCard));
    m_streak = DevotionsUi::text(streakCard, QString(), 16, 800, fg);
    m_streak->setObjectName(QStringLiteral("streak"));
    sr->addWidget(m_streak, 1);
    // The theme's violet, which follows a theme change.
    m_done = DevotionsUi::text(streakCard, QString(), 16, 800, Kit::color(Kit::Role::BrandViolet, this));
    m_done->setObjectName(QStringLiteral("doneOfSeven"));
    sr->addWidget(m_done);
    streakCard->column()->addLayout(sr);
    page->column()->addWidget(streakCard);

    page->column()->addWidget(DevotionsUi::text(
        page, l10n::tr(QStringLiteral("آخر ١٤ يومًا"), QStringLiteral("Last 14 days")), 15, 700, fg));
    m_strip = new IbadahStrip(page);
    page->column()->addWidget(m_strip);

    m_hint = new DevCard(page);
    m_hint->setObjectName(QStringLiteral("mostMissedHint"));
    static_cast<DevCard *>(m_hint)->setBorder(ShellStyle::argb(0xFFE8A317, 0.7));
    auto *hr = new QHBoxLayout;
    hr->addWidget(Fa::label(Fa::Lightbulb, ShellStyle::iconColor(0xFFE8A317, this), 20, m_hint), 0,
                  Qt::AlignTop);
    m_hintText = DevotionsUi::text(m_hint, QString(), 14, 500, fg);
    hr->addWidget(m_hintText, 1);
    static_cast<DevCard *>(m_hint)->column()->addLayout(hr);
    m_hint->hide();
    page->column()->addWidget(m_hint);

    page->column()->addWidget(
        DevotionsUi::text(page, l10n::tr(QStringLiteral("اليوم"), QStringLiteral("Today")), 15, 700, fg));
    for (const IbadahItem &item : IbadahJournal::items()) {
        auto *card = new DevCard(page);
        auto *box = new QCheckBox(QString::fromUtf8(ar ? item.ar : item.en), card);
        box->setObjectName(QStringLiteral("item_") + QLatin1String(item.id));
        Kit::setTextStyle(box, Kit::styleFor(15, 600));
        Kit::setTone(box, Kit::Role::OnSurface);
        const QString id = QString::fromLatin1(item.id);
        connect(box, &QCheckBox::toggled, this, [this, id] { toggle(id); });
        card->column()->addWidget(box);
        page->column()->addWidget(card);
        m_boxes.append(box);
    }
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
