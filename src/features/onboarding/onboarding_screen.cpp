#include "features/onboarding/onboarding_screen.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/onboarding/page_view.h"
#include "widgets/app_icon.h"
#include "widgets/app_scope.h"
#include "widgets/kit_helpers.h"
#include "widgets/root_navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const QColor kViolet = QColor::fromRgba(AppTheme::kBrandViolet);

struct Page {
    AppIcon icon;
    const char *titleAr, *titleEn, *bodyAr, *bodyEn;
};
const Page kPages[] = {
    {AppIcon::MenuBook, "اقرأ القرآن", "Read the Quran", "مصحف المدينة كامل مع التلاوة والتتبّع.",
     "The full Madinah mushaf with audio and follow-along."},
    {AppIcon::Mic, "تلاوتك وحفظك", "Recite & memorize", "سجّل تلاوتك، تابعها صوتياً، وقوِّ حفظك.",
     "Record your recitation, voice-follow it, and strengthen your memorization."},
    {AppIcon::Mosque, "عبادات يومك", "Your daily worship", "مواقيت الصلاة، الأذكار، والجنازة والختمات.",
     "Prayer times, adhkar, funerals and khatmas."},
};
} // namespace

// One dot per page; the current one is wider and solid, changes animate.
class DotsIndicator : public QWidget {
  public:
    explicit DotsIndicator(int count, QWidget *parent = nullptr) : QWidget(parent), m_count(count) {
        setFixedHeight(8);
        setMinimumWidth(20 + (count - 1) * 8 + count * 8);
        m_anim.setDuration(200);
        connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_pos = v.toDouble();
            update();
        });
    }
    void setCurrent(int page) {
        m_anim.stop();
        m_anim.setStartValue(m_pos);
        m_anim.setEndValue(double(page));
        m_anim.start();
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QList<double> widths;
        double total = 0;
        for (int i = 0; i < m_count; ++i) {
            const double near = std::max(0.0, 1 - std::abs(m_pos - i));
            widths << 8 + 12 * near;
            total += widths.last() + 8;
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        double x = (width() - total) / 2 + 4;
        for (int k = 0; k < m_count; ++k) {
            const int i = rtl ? m_count - 1 - k : k;
            const double near = std::max(0.0, 1 - std::abs(m_pos - i));
            QColor c = kViolet;
            c.setAlphaF(0.25 + 0.75 * near);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, 0, widths[i], 8), 4, 4);
            x += widths[i] + 8;
        }
    }

  private:
    int m_count;
    double m_pos = 0;
    QVariantAnimation m_anim;
};

OnboardingScreen::OnboardingScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onboarding"));
    setAutoFillBackground(true);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_pages = new PageView;
    for (const Page &page : kPages) {
        Q_UNUSED(page);
        auto *w = new QWidget;
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(32, 32, 32, 32);
        l->setSpacing(0);
        l->addStretch();
        auto *icon = new QLabel;
        icon->setAlignment(Qt::AlignCenter);
        auto *title = new QLabel;
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        title->setObjectName(QStringLiteral("onboardingTitle"));
        auto *body = new QLabel;
        body->setAlignment(Qt::AlignCenter);
        body->setWordWrap(true);
        body->setObjectName(QStringLiteral("onboardingBody"));
        l->addWidget(icon);
        l->addSpacing(32);
        l->addWidget(title);
        l->addSpacing(12);
        l->addWidget(body);
        l->addStretch();
        m_icons << icon;
        m_titles << title;
        m_bodies << body;
        m_pages->addPage(w);
    }
    col->addWidget(m_pages, 1);
    m_dots = new DotsIndicator(int(std::size(kPages)));
    col->addWidget(m_dots, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 20, 20, 20);
    m_skip = new QPushButton;
    m_skip->setObjectName(QStringLiteral("onboardingSkip"));
    m_skip->setProperty("variant", "text");
    m_next = new QPushButton;
    m_next->setObjectName(QStringLiteral("onboardingNext"));
    m_next->setProperty("variant", "filled");
    for (auto *b : {m_skip, m_next}) {
        b->setCursor(Qt::PointingHandCursor);
        // Return presses the focused button, as Space does.
        b->setAutoDefault(true);
        // A button would take the arrows to move the focus; here they turn pages.
        b->installEventFilter(this);
    }
    buttons->addWidget(m_skip);
    buttons->addStretch();
    buttons->addWidget(m_next);
    col->addLayout(buttons);

    connect(m_pages, &PageView::pageChanged, this, [this](int page) {
        m_page = page;
        m_dots->setCurrent(page);
        refresh();
    });
    connect(m_skip, &QPushButton::clicked, this, &OnboardingScreen::finish);
    connect(m_next, &QPushButton::clicked, this, &OnboardingScreen::next);
    if (auto *scope = AppScope::of(this))
        connect(scope, &AppScope::appearanceChanged, this, &OnboardingScreen::refresh);
    refresh();
}

void OnboardingScreen::next() {
    if (m_page >= m_pages->count() - 1)
        finish();
    else
        m_pages->animateToPage(m_page + 1, 300);
}

void OnboardingScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Keyboard users start on Next, as a pointer user would.
    if (!isAncestorOf(QApplication::focusWidget()))
        m_next->setFocus(Qt::OtherFocusReason);
}

// The arrows turn pages in the reading direction.
bool OnboardingScreen::turning() const {
    return m_pages->isMoving();
}

bool OnboardingScreen::turnByArrow(int key) {
    if (key != Qt::Key_Right && key != Qt::Key_Left)
        return false;
    const bool forward = (key == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft);
    if (forward && m_page < m_pages->count() - 1)
        m_pages->animateToPage(m_page + 1, 300);
    else if (!forward && m_page > 0)
        m_pages->animateToPage(m_page - 1, 300);
    return true;
}

bool OnboardingScreen::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::KeyPress && turnByArrow(static_cast<QKeyEvent *>(e)->key()))
        return true;
    return QWidget::eventFilter(watched, e);
}

void OnboardingScreen::keyPressEvent(QKeyEvent *e) {
    if (turnByArrow(e->key()))
        return;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        next();
        return;
    }
    QWidget::keyPressEvent(e);
}

void OnboardingScreen::refresh() {
    const AppScope *scope = AppScope::of(this);
    const ColorScheme scheme = scope ? scope->theme().scheme : AppTheme::light().scheme;
    for (int i = 0; i < m_titles.size(); ++i) {
        const Page &page = kPages[i];
        m_icons[i]->setPixmap(iconPixmap(page.icon, kViolet, 96));
        m_titles[i]->setText(l10n::tr(QString::fromUtf8(page.titleAr), QString::fromUtf8(page.titleEn)));
        Kit::setTextStyle(m_titles[i], Kit::TextStyle::Display);
        Kit::setTone(m_titles[i], Kit::Role::OnSurface);
        m_bodies[i]->setText(QStringLiteral("<p align=\"center\" style=\"%1\">%2</p>")
                                 .arg(lineHeightCss(this, 15, 1.6),
                                      l10n::tr(QString::fromUtf8(page.bodyAr), QString::fromUtf8(page.bodyEn))
                                          .toHtmlEscaped()));
        Kit::setTextStyle(m_bodies[i], Kit::TextStyle::Subtitle);
        Kit::setTone(m_bodies[i], Kit::Role::Muted);
    }
    m_skip->setText(l10n::tr(QStringLiteral("تخطّي"), QStringLiteral("Skip")));
    const bool last = m_page >= m_pages->count() - 1;
    m_next->setText(last ? l10n::tr(QStringLiteral("ابدأ"), QStringLiteral("Get started"))
                         : l10n::tr(QStringLiteral("التالي"), QStringLiteral("Next")));
    for (auto *b : {m_skip, m_next})
        Kit::setTextStyle(b, Kit::TextStyle::Subtitle);
}

void OnboardingScreen::finish() {
    if (m_finished)
        return;
    m_finished = true;
    AppScope *scope = AppScope::of(this);
    if (scope && scope->settings())
        scope->settings()->markOnboardingDone();
    RootNavigator *nav = RootNavigator::of(this);
    if (nav && nav->isShown(this))
        nav->replace(scope ? scope->buildHome() : new QWidget);
}
