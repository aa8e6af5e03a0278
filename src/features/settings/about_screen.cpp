#include "features/settings/about_screen.h"

#include "app_identity.h"
#include "core/credits/credits.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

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
        g.setColorAt(0, QColor::fromRgba(AppTheme::kBrandViolet));
        g.setColorAt(1, QColor::fromRgba(AppTheme::kBrandVioletDeep));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), 24, 24);
        const QPixmap book =
            Fa::pixmap(Fa::Book, QColor::fromRgba(AppTheme::kBrandGold), 46, devicePixelRatioF());
        const QSize s = book.deviceIndependentSize().toSize();
        p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), book);
    }
};

using Kit::Role;
using Kit::TextStyle;

QLabel *centred(const QString &text, TextStyle style, Role tone, QWidget *parent) {
    QLabel *label = Kit::textLabel(text, style, tone, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

AboutScreen::AboutScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = Kit::plainScroll(this);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("aboutPage"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(20, 24, 20, 24);
    col->setSpacing(12);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);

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
    m_name = centred(QStringLiteral("نورافو"), TextStyle::Display, Role::OnSurface, inner);
    m_name->setObjectName(QStringLiteral("aboutName"));
    v->addWidget(m_name);

    m_version = centred(QString(), TextStyle::Small, Role::Muted, inner);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    v->addWidget(m_version);
    // Filled after the page is built, as the installed package's version would be.
    QTimer::singleShot(0, this, [this] {
        const QString version = buildVersion();
        m_version->setText(version.isEmpty()
                               ? QString()
                               : l10n::tr(QStringLiteral("الإصدار "), QStringLiteral("Version ")) + version);
    });

    auto *desc = centred(l10n::tr(QStringLiteral("رفيقُك إلى القرآن — قراءة واستماع وحفظ."),
                                  QStringLiteral("Your companion to the Quran — read, listen, memorize.")),
                         TextStyle::Subtitle, Role::OnSurface, inner);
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
    auto *card = new Card;
    card->setObjectName(QStringLiteral("dedicationCard"));
    card->setTint(Kit::color(Role::BrandGold, this));
    QVBoxLayout *v = card->column();
    v->addWidget(new GlyphLabel(Fa::Heart, Role::BrandGold, 30, card), 0, Qt::AlignHCenter);
    // The name of the person remembered is given by the owner; until then the
    // line dedicates the work without one.
    v->addWidget(centred(l10n::tr(QStringLiteral("هذا التطبيق صدقة جارية، رحمه الله وغفر له."),
                                  QStringLiteral("This app is an ongoing charity (sadaqah jariyah); "
                                                 "may Allah have mercy on him and forgive him.")),
                         TextStyle::Subtitle, Role::OnSurface, card));
    v->addWidget(
        centred(l10n::tr(QStringLiteral("اللهم اجعل ثواب هذا العمل في ميزان حسناته."),
                         QStringLiteral("O Allah, count the reward of this work among his good deeds.")),
                TextStyle::Body, Role::Muted, card));
    return card;
}

QWidget *AboutScreen::makeCreditsCard() {
    auto *card = new Card(nullptr, Card::Variant::Outlined);
    card->setObjectName(QStringLiteral("creditsCard"));
    QVBoxLayout *v = card->column();
    v->setSpacing(10);
    v->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("الاعتمادات والتراخيص"), QStringLiteral("Credits & licenses")),
                       TextStyle::Title, Role::OnSurface, card));

    const QString versionWord = l10n::tr(QStringLiteral("الإصدار"), QStringLiteral("Version"));
    const QString licenceWord = l10n::tr(QStringLiteral("الترخيص"), QStringLiteral("Licence"));
    const QString sourceWord = l10n::tr(QStringLiteral("المصدر"), QStringLiteral("Source"));
    const QString copyrightWord = l10n::tr(QStringLiteral("حقوق النشر"), QStringLiteral("Copyright"));
    bool first = true;
    // The bundled data, then what this copy downloaded (read each time the page opens).
    for (const credits::Entry &e : credits::table() + credits::downloaded()) {
        if (!first) {
            v->addWidget(Kit::divider(card));
        }
        first = false;
        auto *entry = new QWidget(card);
        entry->setObjectName(QStringLiteral("credit_") + e.id);
        auto *ev = new QVBoxLayout(entry);
        ev->setContentsMargins(0, 0, 0, 0);
        ev->setSpacing(3);
        auto add = [&](const QString &name, const QString &text, TextStyle style, Role tone) {
            QLabel *label = Kit::textLabel(text, style, tone, entry);
            label->setObjectName(name);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            ev->addWidget(label);
            return label;
        };
        add(QStringLiteral("what"), l10n::tr(e.whatAr, e.whatEn), TextStyle::BodyStrong, Role::OnSurface);
        // The rest are quoted as their owners publish them: names, licences, notices.
        auto data = [&](const QString &name, const QString &text, TextStyle style, Role tone) {
            Kit::markData(add(name, text, style, tone));
        };
        data(QStringLiteral("source"), sourceWord + QStringLiteral(": ") + e.source, TextStyle::Small,
             Role::Muted);
        // The program's own files carry this build's version.
        const QString version = e.version.isEmpty() ? buildVersion() : e.version;
        data(QStringLiteral("version"), versionWord + QStringLiteral(": ") + version, TextStyle::Small,
             Role::Muted);
        data(QStringLiteral("licence"), licenceWord + QStringLiteral(": ") + e.licence, TextStyle::BodyStrong,
             Role::Primary);
        data(QStringLiteral("copyright"), copyrightWord + QStringLiteral(": ") + e.copyright,
             TextStyle::Small, Role::Muted);
        if (!e.notice.isEmpty())
            data(QStringLiteral("notice"), e.notice, TextStyle::Caption, Role::Muted);
        v->addWidget(entry);
    }
    return card;
}
