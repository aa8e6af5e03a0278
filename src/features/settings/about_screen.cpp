#include "about_screen.h"

#include "app_identity.h"
#include "app_scope.h"
#include "app_theme.h"
#include "credits.h"
#include "feature_screens.h"
#include "l10n.h"
#include "shell_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace ShellStyle;

namespace {
// The 88 px emblem: a rounded square with a diagonal gradient and an open book.
class Emblem : public QWidget {
  public:
    explicit Emblem(QWidget *parent) : QWidget(parent) { setFixedSize(88, 88); }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, argb(kPurple));
        g.setColorAt(1, argb(kPurpleDeep));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), 24, 24);
        const QPixmap book = Fa::pixmap(Fa::Book, argb(kGold), 46, devicePixelRatioF());
        const QSize s = book.deviceIndependentSize().toSize();
        p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), book);
    }
};

QLabel *centred(const QString &text, const QString &css, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(css);
    return label;
}
} // namespace

AboutScreen::AboutScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutScreen"));
    const ThemeData &th = theme(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") + thinScrollBarCss(this));
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("aboutPage"));
    page->setStyleSheet(QStringLiteral("#aboutPage{background:transparent;}"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(20, 24, 20, 24);
    col->setSpacing(12);
    scroll->setWidget(page);

    // A readable column on wide windows.
    // (Stretches, not an alignment: an aligned widget loses the
    // height-for-width of its wrapped labels.)
    auto *inner = new QWidget(page);
    inner->setMaximumWidth(640);
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto *centre = new QHBoxLayout;
    centre->addStretch(0);
    centre->addWidget(inner, 1);
    centre->addStretch(0);
    col->addLayout(centre);
    col->addStretch(1);

    v->addWidget(new Emblem(inner), 0, Qt::AlignHCenter);
    // The name is the Arabic one in both languages.
    m_name =
        centred(QStringLiteral("نورافو"),
                fontCss(this, 28, 800) + QStringLiteral("color:%1;").arg(th.scheme.onSurface.name()), inner);
    m_name->setObjectName(QStringLiteral("aboutName"));
    v->addWidget(m_name);

    m_version = centred(
        QString(), fontCss(this, 13) + QStringLiteral("color:%1;").arg(th.scheme.onSurfaceVariant.name()),
        inner);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    v->addWidget(m_version);
    // Filled after the page is built, as the installed package's version would be.
    QTimer::singleShot(0, this, [this] {
        const QString version = buildVersion();
        m_version->setText(version.isEmpty()
                               ? QString()
                               : l10n::tr(QStringLiteral("الإصدار "), QStringLiteral("Version ")) + version);
    });

    auto *desc =
        centred(l10n::tr(QStringLiteral("رفيقُك إلى القرآن — قراءة واستماع وحفظ."),
                         QStringLiteral("Your companion to the Quran — read, listen, memorize.")),
                fontCss(this, 15) + QStringLiteral("color:%1;").arg(th.scheme.onSurface.name()), inner);
    desc->setObjectName(QStringLiteral("aboutDescription"));
    v->addWidget(desc);
    v->addSpacing(8);
    v->addWidget(makeDedicationCard());
    v->addWidget(m_credits = makeCreditsCard());
}

QString AboutScreen::buildVersion() {
    return QString::fromLatin1(AppIdentity::kVersion);
}

QWidget *AboutScreen::open(QWidget *context) {
    auto *page =
        new PageFrame(l10n::tr(QStringLiteral("حول التطبيق"), QStringLiteral("About")), new AboutScreen);
    page->setObjectName(QStringLiteral("aboutPageFrame"));
    FeatureScreens::push(context, page);
    return page;
}

QWidget *AboutScreen::makeDedicationCard() {
    const ThemeData &th = theme(this);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("dedicationCard"));
    card->setStyleSheet(
        QStringLiteral("#dedicationCard{background:%1;border:1px solid %2;border-radius:16px;}")
            .arg(css(argb(kGold, 0.10)), css(argb(kGold, 0.40))));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    auto *icon = new QLabel(card);
    icon->setPixmap(Fa::pixmap(Fa::Heart, argb(kGold), 30, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    // The name of the person remembered is given by the owner; until then the
    // line dedicates the work without one.
    v->addWidget(centred(l10n::tr(QStringLiteral("هذا التطبيق صدقة جارية، رحمه الله وغفر له."),
                                  QStringLiteral("This app is an ongoing charity (sadaqah jariyah); "
                                                 "may Allah have mercy on him and forgive him.")),
                         fontCss(this, 15, 700) + QStringLiteral("color:%1;").arg(th.scheme.onSurface.name()),
                         card));
    v->addWidget(centred(
        l10n::tr(QStringLiteral("اللهم اجعل ثواب هذا العمل في ميزان حسناته."),
                 QStringLiteral("O Allah, count the reward of this work among his good deeds.")),
        fontCss(this, 14) + QStringLiteral("color:%1;").arg(th.scheme.onSurfaceVariant.name()), card));
    return card;
}

QWidget *AboutScreen::makeCreditsCard() {
    const ThemeData &th = theme(this);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("creditsCard"));
    card->setStyleSheet(QStringLiteral("#creditsCard{border:1px solid %1;border-radius:16px;}")
                            .arg(th.scheme.outlineVariant.name()));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    auto *heading = new QLabel(
        l10n::tr(QStringLiteral("الاعتمادات والتراخيص"), QStringLiteral("Credits & licenses")), card);
    heading->setStyleSheet(fontCss(this, 17, 800) +
                           QStringLiteral("color:%1;").arg(th.scheme.onSurface.name()));
    v->addWidget(heading);

    const QString fg = th.scheme.onSurface.name();
    const QString muted = th.scheme.onSurfaceVariant.name();
    const QString accent = iconColor(kPurple, this).name();
    const QString versionWord = l10n::tr(QStringLiteral("الإصدار"), QStringLiteral("Version"));
    const QString licenceWord = l10n::tr(QStringLiteral("الترخيص"), QStringLiteral("Licence"));
    const QString sourceWord = l10n::tr(QStringLiteral("المصدر"), QStringLiteral("Source"));
    bool first = true;
    for (const credits::Entry &e : credits::table()) {
        if (!first) {
            auto *line = new QFrame(card);
            line->setFixedHeight(1);
            line->setStyleSheet(
                QStringLiteral("background:%1;border:none;").arg(th.scheme.outlineVariant.name()));
            v->addWidget(line);
        }
        first = false;
        auto *entry = new QWidget(card);
        entry->setObjectName(QStringLiteral("credit_") + e.id);
        auto *ev = new QVBoxLayout(entry);
        ev->setContentsMargins(0, 0, 0, 0);
        ev->setSpacing(3);
        auto add = [&](const QString &name, const QString &text, const QString &style) {
            auto *label = new QLabel(text, entry);
            label->setObjectName(name);
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            label->setStyleSheet(style);
            ev->addWidget(label);
        };
        add(QStringLiteral("what"), l10n::tr(e.whatAr, e.whatEn),
            fontCss(this, 14, 700) + QStringLiteral("color:%1;").arg(fg));
        add(QStringLiteral("source"), sourceWord + QStringLiteral(": ") + e.source,
            fontCss(this, 13) + QStringLiteral("color:%1;").arg(muted));
        // The program's own files carry this build's version.
        const QString version = e.version.isEmpty() ? buildVersion() : e.version;
        add(QStringLiteral("version"), versionWord + QStringLiteral(": ") + version,
            fontCss(this, 13) + QStringLiteral("color:%1;").arg(muted));
        add(QStringLiteral("licence"), licenceWord + QStringLiteral(": ") + e.licence,
            fontCss(this, 13, 600) + QStringLiteral("color:%1;").arg(accent));
        if (!e.notice.isEmpty())
            add(QStringLiteral("notice"), e.notice,
                fontCss(this, 12) + QStringLiteral("color:%1;").arg(muted));
        v->addWidget(entry);
    }
    return card;
}
