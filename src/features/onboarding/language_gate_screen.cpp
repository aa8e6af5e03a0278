#include "features/onboarding/language_gate_screen.h"

#include "core/settings/app_settings.h"
#include "features/onboarding/onboarding_screen.h"
#include "widgets/action_button.h"
#include "widgets/app_icon.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit_helpers.h"
#include "widgets/root_navigator.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const QColor kCream = QColor::fromRgba(AppTheme::kBrandGoldLight);
// Text on the brand gradient: the light theme's on-primary (white), in both themes.
QColor onBrandColor() {
    return Kit::color(Kit::Role::OnPrimary, AppTheme::light().scheme);
}

// The language badge: a translucent disc with a cream ring and the icon.
class LanguageBadge : public QWidget {
  public:
    explicit LanguageBadge(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(120, 120); }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ring = kCream;
        ring.setAlphaF(0.6);
        p.setPen(QPen(ring, 2));
        p.setBrush(Kit::alpha(onBrandColor(), 0.1));
        p.drawEllipse(QRectF(1, 1, 118, 118));
        paintIcon(p, AppIcon::Language, QRectF(32, 32, 56, 56), kCream);
    }
};
} // namespace

std::function<QLocale()> LanguageGateScreen::systemLocale = [] { return QLocale::system(); };

LanguageGateScreen::LanguageGateScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("languageGate"));
    setLayoutDirection(Qt::RightToLeft);
    m_stack = new QStackedLayout(this);

    auto *waiting = new QWidget;
    auto *wl = new QVBoxLayout(waiting);
    auto *spinner = new BusyIndicator(nullptr, 40);
    spinner->setColor(kCream); // on the brand gradient in both themes
    wl->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);

    auto *asking = new QWidget;
    // On the brand gradient in both themes: the light theme's colours (white on-primary).
    Kit::setThemeOverride(asking, false);
    auto *col = new QVBoxLayout(asking);
    col->setContentsMargins(32, 0, 32, 0);
    col->setSpacing(0);
    col->addStretch();
    col->addWidget(new LanguageBadge, 0, Qt::AlignHCenter);
    col->addSpacing(40);
    auto *title = new QLabel(QStringLiteral("لغة التطبيق"));
    title->setObjectName(QStringLiteral("gateTitle"));
    title->setAlignment(Qt::AlignCenter);
    Kit::setTextStyle(title, Kit::TextStyle::Display);
    Kit::setTone(title, Kit::Role::OnPrimary);
    col->addWidget(title);
    col->addSpacing(16);
    auto *question = new QLabel(QStringLiteral("<p align=\"center\" style=\"%1\">هل تفضّل واجهة التطبيق "
                                               "بالعربية؟<br>يمكنك تغيير اللغة لاحقاً من الإعدادات.</p>")
                                    .arg(lineHeightCss(this, 16, 1.9)));
    question->setObjectName(QStringLiteral("gateQuestion"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    Kit::setTextStyle(question, Kit::TextStyle::Subtitle);
    Kit::setTone(question, Kit::Role::OnPrimary);
    col->addWidget(question);
    col->addSpacing(40);
    auto *arabic = new ActionButton(QStringLiteral("نعم، العربية"), 0, ActionButton::Variant::Filled);
    arabic->setObjectName(QStringLiteral("gateArabic"));
    arabic->setColor(kCream);
    arabic->setFullWidth(true);
    auto *english = new ActionButton(QStringLiteral("No, use English"), 0, ActionButton::Variant::Outlined);
    english->setObjectName(QStringLiteral("gateEnglish"));
    english->setColor(onBrandColor());
    english->setFullWidth(true);
    connect(arabic, &QPushButton::clicked, this, [this] { choose(QStringLiteral("ar")); });
    connect(english, &QPushButton::clicked, this, [this] { choose(QStringLiteral("en")); });
    col->addWidget(arabic);
    col->addSpacing(14);
    col->addWidget(english);
    col->addStretch();
    m_stack->addWidget(asking);
    m_stack->setCurrentIndex(0);

    // Decide after the first frame.
    QTimer::singleShot(0, this, &LanguageGateScreen::decide);
}

void LanguageGateScreen::decide() {
    // QLocale resolves deprecated codes ("iw", "in") to their current language.
    if (systemLocale().language() != QLocale::Arabic) {
        choose(QStringLiteral("en"));
        return;
    }
    m_ready = true;
    m_stack->setCurrentIndex(1);
    // Return answers at once with the proposed language, as on the onboarding's Next.
    if (!isAncestorOf(QApplication::focusWidget()))
        if (auto *arabic = findChild<QWidget *>(QStringLiteral("gateArabic")))
            arabic->setFocus(Qt::OtherFocusReason);
}

void LanguageGateScreen::choose(const QString &code) {
    if (m_chosen)
        return;
    m_chosen = true;
    AppScope *scope = AppScope::of(this);
    AppSettings *settings = scope ? scope->settings() : nullptr;
    if (settings)
        settings->setAppLocale(code == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ar"));
    RootNavigator *nav = RootNavigator::of(this);
    if (!nav || !nav->isShown(this))
        return;
    if (settings && settings->onboardingDone())
        nav->replace(scope->buildHome());
    else
        nav->replace(new OnboardingScreen);
}

void LanguageGateScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Kit::brandGradient(QRectF(rect())));
}
