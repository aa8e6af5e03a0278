#include "features/prayer/prayer_ui.h"
#include "widgets/layout_clear.h"

#include "core/l10n/l10n.h"
#include "core/location/device_location.h"
#include "core/location/gulf_places.h"
#include "core/notifications/desktop_azan.h"
#include "core/prayer/prayer_prefs.h"
#include "widgets/action_button.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"
#include "widgets/root_navigator.h"
#include "widgets/shared_views.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace PrayerUi {

std::function<std::unique_ptr<AzanPlayer>()> playerFactory = [] { return createMediaAzanPlayer(); };
std::function<QString(QWidget *)> pickAudioFile = [](QWidget *parent) {
    return QFileDialog::getOpenFileName(
        parent, l10n::tr("اختر ملفاً صوتياً", "Choose an audio file"), QString(),
        QStringLiteral("Audio (*.mp3 *.m4a *.aac *.ogg *.opus *.wav *.flac)"));
};
std::function<bool(const QUrl &)> openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

bool arabic() {
    return l10n::isArabic();
}

Qt::LayoutDirection direction() {
    return arabic() ? Qt::RightToLeft : Qt::LeftToRight;
}

QWidget *card(QWidget *parent, const QColor &tint, int radius) {
    auto *w = new Card(parent);
    static int serial = 0;
    w->setObjectName(QStringLiteral("prayerCard%1").arg(++serial));
    if (tint.isValid())
        w->setTint(tint);
    w->setRadius(radius);
    return w;
}

QPushButton *button(const QString &label, const QString &variant, QWidget *parent) {
    const ActionButton::Variant v = variant == QLatin1String("filled")     ? ActionButton::Variant::Filled
                                    : variant == QLatin1String("outlined") ? ActionButton::Variant::Outlined
                                    : variant == QLatin1String("tonal")    ? ActionButton::Variant::Tonal
                                                                           : ActionButton::Variant::Text;
    auto *b = new ActionButton(label, 0, v, parent);
    // Long labels may shrink with a narrow window instead of widening it.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return b;
}

QPushButton *rowButton(const QString &label, bool selected, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setProperty("variant", "row");
    b->setProperty("selected", selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return b;
}

BusyIndicator *busyRing(QWidget *parent) {
    return new BusyIndicator(parent, 36);
}

QPushButton *retryButton(const QString &label, const QString &variant, QWidget *parent,
                         std::function<void()> retry) {
    QPushButton *b = button(label, variant, parent);
    QObject::connect(b, &QPushButton::clicked, parent, std::move(retry));
    return b;
}

QPushButton *iconButton(char16_t glyph, const QString &tooltip, const QColor &color, QWidget *parent) {
    auto *b = new IconButton(glyph, Kit::Role::OnSurface, parent);
    if (const std::optional<Kit::Role> role = Kit::roleOf(color, parent))
        b->setRole(*role);
    else
        b->setColor(color);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    return b;
}

QColor accent(const QWidget *w) {
    return Kit::color(Kit::Role::Primary, w);
}

QColor muted(const QWidget *w) {
    return Kit::color(Kit::Role::Muted, w);
}

QColor onSurface(const QWidget *w) {
    return Kit::theme(w).scheme.onSurface;
}

void clearLayout(QBoxLayout *layout) {
    LayoutUtil::clear(layout);
}

ScrollColumn::ScrollColumn(QWidget *parent, int maxWidth)
    : ::ScrollColumn(parent, maxWidth, QMargins(16, 16, 16, 24)) {
    // Narrow windows wrap the rows rather than clip them.
    body()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QVBoxLayout *fillWithColumn(QWidget *screen, int maxWidth) {
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollColumn(screen, maxWidth);
    outer->addWidget(scroll);
    return scroll->column();
}

Sheet::Sheet(QWidget *context, const QString &title) : ModalOverlay(context) {
    card()->setLayoutDirection(direction());
    card()->setMinimumWidth(std::min(520, std::max(280, (context ? context->window()->width() : 520) - 32)));
    cardLayout()->setContentsMargins(20, 12, 20, 16);
    cardLayout()->setSpacing(8);
    if (!title.isEmpty()) {
        auto *t = Kit::textLabel(title, Kit::TextStyle::Title, Kit::Role::OnSurface, card());
        t->setObjectName(QStringLiteral("sheetTitle"));
        cardLayout()->addWidget(t);
    }
    // The kit's sheet scrolls its body and grows with it up to most of the
    // window: a second scroll inside it would hold the sheet at a fixed height.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 4, 0);
    m_body->setSpacing(8);
    cardLayout()->addLayout(m_body);
}

void Sheet::finish(const QString &result) {
    m_result = result;
    close(true);
}

QCoro::Task<QString> Sheet::run() {
    QPointer<Sheet> self(this);
    const bool answered = co_await exec();
    if (!answered || !self)
        co_return QString();
    co_return QString(m_result); // a copy: co_return would move the member
}

QString placeLabel(const QString &name, const QString &englishName) {
    if (!arabic() && !englishName.isEmpty())
        return englishName;
    return displayCity(name, arabic() ? QStringLiteral("ar") : QStringLiteral("en"));
}

QString azanLabel(const BuiltInAzan &azan) {
    QString n = azan.id;
    n.remove(QStringLiteral("azan"));
    return l10n::digits(l10n::tr(azan.label, QStringLiteral("Adhan ") + n));
}

QCoro::Task<std::optional<Place>> resolvePlace(QWidget *screen, bool *consentRefused) {
    QPointer<QWidget> guard(screen);
    PrayerPrefs::instance().load();
    if (const auto manual = PrayerPrefs::instance().manualLocation())
        co_return Place{manual->lat, manual->lng, manual->name, manual->englishName};
    WidgetConsentPrompt prompt(screen);
    if (!co_await LocationDisclosure::ensure(prompt)) {
        if (consentRefused)
            *consentRefused = true;
        co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;
    const DeviceLocation here = co_await DeviceLocation::current();
    co_return Place{here.latitude, here.longitude, {}};
}

} // namespace PrayerUi

namespace PrayerUi {
void addBackdrop(QWidget *host) {
    auto *art = new FlowingArt(1.0, host);
    art->lower();
    struct Fit : QObject {
        QWidget *art;
        Fit(QWidget *a, QObject *parent) : QObject(parent), art(a) {}
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Resize)
                art->setGeometry(static_cast<QWidget *>(o)->rect());
            return false;
        }
    };
    host->installEventFilter(new Fit(art, host));
}
} // namespace PrayerUi
