#include "language_gate_screen.h"

#include "app_icon.h"
#include "app_scope.h"
#include "app_settings.h"
#include "busy_indicator.h"
#include "onboarding_screen.h"
#include "root_navigator.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const QColor kCream = QColor::fromRgba(AppTheme::kBrandGoldLight);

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
        p.setBrush(QColor(255, 255, 255, 26));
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
    auto *col = new QVBoxLayout(asking);
    col->setContentsMargins(32, 0, 32, 0);
    col->setSpacing(0);
    col->addStretch();
    col->addWidget(new LanguageBadge, 0, Qt::AlignHCenter);
    col->addSpacing(40);
    auto *title = new QLabel(QStringLiteral("لغة التطبيق"));
    title->setObjectName(QStringLiteral("gateTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:white;") + fontCss(this, 26, 800));
    col->addWidget(title);
    col->addSpacing(16);
    auto *question = new QLabel(QStringLiteral("<p align=\"center\" style=\"%1\">هل تفضّل واجهة التطبيق "
                                               "بالعربية؟<br>يمكنك تغيير اللغة لاحقاً من الإعدادات.</p>")
                                    .arg(lineHeightCss(this, 16, 1.9)));
    question->setObjectName(QStringLiteral("gateQuestion"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    question->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.85);") + fontCss(this, 16));
    col->addWidget(question);
    col->addSpacing(40);
    auto *arabic = new QPushButton(QStringLiteral("نعم، العربية"));
    arabic->setObjectName(QStringLiteral("gateArabic"));
    arabic->setCursor(Qt::PointingHandCursor);
    arabic->setStyleSheet(
        QStringLiteral("QPushButton{background:#E6D3B3;color:#17102A;border:none;border-radius:12px;"
                       "padding:16px 0;%1}QPushButton:hover{background:#EEDFC6;}")
            .arg(fontCss(this, 17, 700)));
    auto *english = new QPushButton(QStringLiteral("No, use English"));
    english->setObjectName(QStringLiteral("gateEnglish"));
    english->setCursor(Qt::PointingHandCursor);
    english->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:white;border:1px solid "
                                          "rgba(255,255,255,0.6);border-radius:12px;padding:16px 0;%1}"
                                          "QPushButton:hover{background:rgba(255,255,255,0.08);}")
                               .arg(fontCss(this, 17, 700)));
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
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor::fromRgba(0xFF5B2E9D));
    g.setColorAt(1, QColor::fromRgba(0xFF3C1E66));
    p.fillRect(rect(), g);
}
