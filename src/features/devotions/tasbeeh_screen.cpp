#include "features/devotions/tasbeeh_screen.h"

#include "key_tap_rule.h"

#include "features/devotions/devotions_palette.h"
#include "features/devotions/haptic_feedback.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/flow_layout.h"
#include "widgets/glyph_icons.h"
#include "widgets/modal_overlay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

TasbeehDial::TasbeehDial(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tasbeehDial"));
    setCursor(Qt::PointingHandCursor);
    // Space and Return count as a tap does.
    setFocusPolicy(Qt::StrongFocus);
    // Held down, a key counts once: the count never runs on by itself.
    KeyTapRule::install(this, [this] { emit tapped(); });
    setMinimumSize(220, 220);
    setMaximumSize(320, 320);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void TasbeehDial::setValues(int count, int target, double progress) {
    m_count = count;
    m_target = target;
    m_progress = progress;
    update();
}

void TasbeehDial::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    const QRectF box((width() - side) / 2.0 + 8, (height() - side) / 2.0 + 8, side - 16, side - 16);
    QPen track(Kit::alpha(QColor::fromRgba(AppTheme::kBrandViolet), 0.15), 10, Qt::SolidLine, Qt::RoundCap);
    p.setPen(track);
    p.drawEllipse(box);
    QPen arc(QColor::fromRgba(AppTheme::kBrandGold), 10, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    p.drawArc(box, 90 * 16, -int(m_progress * 360 * 16));
    const QRectF disc = box.adjusted(18, 18, -18, -18);
    QLinearGradient g(disc.topLeft(), disc.bottomRight());
    g.setColorAt(0, QColor::fromRgba(DevotionsPalette::kDialLight));
    g.setColorAt(1, QColor::fromRgba(AppTheme::kBrandVioletDeep));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(disc);
    p.setPen(QColor::fromRgba(DevotionsPalette::kOnDial));
    p.setFont(scaledFont(this, disc.height() * 0.26, 800));
    p.drawText(QRectF(disc.left(), disc.top() + disc.height() * 0.18, disc.width(), disc.height() * 0.42),
               Qt::AlignCenter, l10n::number(m_count));
    p.setFont(scaledFont(this, 15, 500));
    p.drawText(QRectF(disc.left(), disc.top() + disc.height() * 0.62, disc.width(), disc.height() * 0.2),
               Qt::AlignCenter,
               l10n::tr(QStringLiteral("من "), QStringLiteral("of ")) + l10n::number(m_target));
}

void TasbeehDial::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit tapped();
}

namespace {
QPushButton *chip(QWidget *parent, const QString &text) {
    // Reached by Tab; a click leaves the keyboard where it was.
    auto *b = new Chip(text, 0, parent);
    b->setCheckable(true);
    return b;
}

void styleChip(QPushButton *b, bool selected, Kit::Role role, const QWidget *ctx) {
    b->setChecked(selected);
    if (auto *c = qobject_cast<Chip *>(b))
        c->setColor(Kit::color(role, ctx));
}
} // namespace

TasbeehScreen::TasbeehScreen(PreferenceStore *prefs, QWidget *parent)
    : QWidget(parent),
      m_counter(std::make_unique<TasbeehCounter>(prefs ? *prefs : PreferenceStore::instance())) {
    setObjectName(QStringLiteral("tasbeehScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_counter->load();
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 8, 16, 16);
    lay->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->addStretch();
    m_resetAll =
        new QPushButton(Fa::icon(Fa::Repeat, Kit::color(Kit::Role::OnSurface, this), 18), QString(), this);
    m_resetAll->setObjectName(QStringLiteral("resetAll"));
    m_resetAll->setFlat(true);
    m_resetAll->setToolTip(l10n::tr(QStringLiteral("تصفير الكل"), QStringLiteral("Reset all")));
    m_resetAll->setAccessibleName(m_resetAll->toolTip());
    head->addWidget(m_resetAll);
    lay->addLayout(head);

    // The phrases wrap onto another row where the window is narrow: every
    // one stays in sight, none behind a scroll bar.
    auto *phraseRow = new QWidget(this);
    phraseRow->setObjectName(QStringLiteral("phraseChips"));
    auto *pr = new FlowLayout(phraseRow, 8);
    pr->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < TasbeehCounter::phrases().size(); ++i) {
        auto *b = chip(phraseRow, TasbeehCounter::phrases()[i]);
        connect(b, &QPushButton::clicked, this, [this, i] {
            m_counter->choosePhrase(i);
            refresh();
        });
        pr->addWidget(b);
        m_phraseChips.append(b);
    }
    lay->addWidget(phraseRow);

    auto *targets = new QHBoxLayout;
    targets->addStretch();
    for (int t : TasbeehCounter::targets()) {
        auto *b = chip(this, l10n::number(t));
        connect(b, &QPushButton::clicked, this, [this, t] {
            m_counter->chooseTarget(t);
            refresh();
        });
        targets->addWidget(b);
        m_targetChips.append(b);
    }
    targets->addStretch();
    lay->addLayout(targets);

    lay->addStretch(1);
    m_phrase =
        Kit::textLabel(QString(), Kit::TextStyle::Display, Kit::Role::OnSurface, Qt::AlignCenter, this);
    m_phrase->setObjectName(QStringLiteral("currentPhrase"));
    lay->addWidget(m_phrase);
    m_dial = new TasbeehDial(this);
    lay->addWidget(m_dial, 0, Qt::AlignHCenter);
    connect(m_dial, &TasbeehDial::tapped, this, [this] {
        const Haptic h = m_counter->increment();
        refresh();
        HapticFeedback::run(h == Haptic::Heavy);
    });

    auto *stats = new QHBoxLayout;
    stats->addStretch();
    m_rounds = Kit::badge(QString(), Kit::Role::Primary, this);
    m_rounds->setObjectName(QStringLiteral("rounds"));
    stats->addWidget(m_rounds);
    m_resetRound =
        new QPushButton(Fa::icon(Fa::Refresh, Kit::theme(this).scheme.primary, 16),
                        l10n::tr(QStringLiteral("تصفير الجولة"), QStringLiteral("Reset round")), this);
    m_resetRound->setObjectName(QStringLiteral("resetRound"));
    connect(m_resetRound, &QPushButton::clicked, this, [this] {
        m_counter->resetCount();
        refresh();
    });
    stats->addWidget(m_resetRound);
    stats->addStretch();
    lay->addLayout(stats);
    lay->addWidget(Kit::textLabel(
        l10n::tr(QStringLiteral("اضغط الدائرة للعدّ"), QStringLiteral("Tap the circle to count")),
        Kit::TextStyle::Small, Kit::Role::Muted, Qt::AlignCenter, this));
    lay->addStretch(1);

    connect(m_resetAll, &QPushButton::clicked, this, [this] { askResetAll(); });
    // Another account signing in here counts on from its own beads.
    if (AppScope *scope = AppScope::of(this))
        connect(scope, &AppScope::sessionChanged, this, [this] {
            m_counter->load();
            refresh();
        });
    refresh();
}

void TasbeehScreen::askResetAll() {
    [](QPointer<TasbeehScreen> self) -> QCoro::Task<> {
        ModalOverlay *alert =
            makeConfirm(self, l10n::tr(QStringLiteral("تصفير العدّاد"), QStringLiteral("Reset counter")),
                        l10n::tr(QStringLiteral("هل تريد تصفير العدّ والجولات؟"),
                                 QStringLiteral("Do you want to reset the count and rounds?")),
                        l10n::tr(QStringLiteral("تصفير"), QStringLiteral("Reset")));
        alert->setObjectName(QStringLiteral("resetAllConfirm"));
        const bool yes = co_await alert->exec();
        if (yes && self) {
            self->m_counter->resetAll();
            self->refresh();
        }
    }(this);
}

void TasbeehScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The dial takes the keys from the start, as it takes the taps.
    if (!isAncestorOf(QApplication::focusWidget()))
        m_dial->setFocus(Qt::OtherFocusReason);
}

void TasbeehScreen::refresh() {
    const TasbeehCounter &c = *m_counter;
    for (int i = 0; i < m_phraseChips.size(); ++i)
        styleChip(m_phraseChips[i], i == c.phrase(), Kit::Role::Primary, this);
    for (int i = 0; i < m_targetChips.size(); ++i)
        styleChip(m_targetChips[i], TasbeehCounter::targets()[i] == c.target(), Kit::Role::Accent, this);
    m_phrase->setText(TasbeehCounter::phrases().value(c.phrase()));
    m_dial->setValues(c.count(), c.target(), c.progress());
    m_rounds->setText(l10n::tr(QStringLiteral("الجولات"), QStringLiteral("Rounds")) + QStringLiteral(": ") +
                      l10n::number(c.cycles()));
}
