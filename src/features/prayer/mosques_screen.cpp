#include "features/prayer/mosques_screen.h"

#include "core/app/startup_runner.h"
#include "core/l10n/l10n.h"
#include "core/location/device_location.h"
#include "features/prayer/prayer_seams.h"
#include "widgets/action_button.h"
#include "widgets/busy_indicator.h"
#include "widgets/card.h"
#include "widgets/consent_prompt.h"
#include "widgets/glyph_icons.h"
#include "widgets/key_press.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"
#include "widgets/layout_clear.h"
#include "widgets/modal_overlay.h"
#include "widgets/shared_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

MosquesService::Options &MosquesScreen::serviceOptions() {
    static MosquesService::Options options;
    return options;
}

QString MosquesScreen::mapsHost() {
    return QStringLiteral("https://www.google.com");
}

MosquesScreen::MosquesScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mosquesScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_body = Kit::fillWithColumn(this, 760, true);
    rebuild();
    QTimer::singleShot(0, this, [this] { StartupRunner::detach(load()); });
}

QUrl MosquesScreen::mapsSearchUrl() const {
    if (!m_position)
        return QUrl(mapsHost() + QStringLiteral("/maps/search/?api=1&query=mosque"));
    return QUrl(mapsHost() + QStringLiteral("/maps/search/mosque/@") + shortestDecimal(m_position->first) +
                QLatin1Char(',') + shortestDecimal(m_position->second) + QStringLiteral(",15z"));
}

QUrl MosquesScreen::mosqueUrl(const Mosque &m) {
    return QUrl(mapsHost() + QStringLiteral("/maps/search/?api=1&query=") + shortestDecimal(m.lat) +
                QLatin1Char(',') + shortestDecimal(m.lon));
}

void MosquesScreen::open(const QUrl &url) {
    // Only web links leave the application.
    if ((url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
        !PrayerSeams::openUrl(url))
        showSnackBar(this, l10n::tr("تعذّر فتح الخرائط.", "Could not open Maps."));
}

QCoro::Task<> MosquesScreen::load() {
    QPointer<MosquesScreen> self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    const QString fetchText = l10n::tr("تعذّر جلب القائمة المجانية حالياً. استخدم خرائط Google.",
                                       "Could not fetch the free list right now. Use Google Maps.");
    try {
        // The one-time consent, as every use of the position asks it.
        const bool accepted = co_await askLocationConsent(this);
        if (!self)
            co_return;
        if (!accepted) {
            m_error = l10n::tr(
                "يلزم السماح بالموقع لعرض المساجد القريبة. يمكنك أيضاً فتحها مباشرة في خرائط Google.",
                "Location permission is required to show nearby mosques. You can also open them directly "
                "in Google Maps.");
            m_loading = false;
            rebuild();
            emit loaded();
            co_return;
        }
        const DeviceLocation here = co_await DeviceLocation::current();
        if (!self)
            co_return;
        m_position = std::make_pair(here.latitude, here.longitude);
        rebuild();
        QList<Mosque> list = co_await MosquesService::nearby(here.latitude, here.longitude, serviceOptions());
        if (!self)
            co_return;
        m_mosques = list;
    } catch (const std::exception &) {
        if (!self)
            co_return;
        m_error = fetchText;
    }
    m_loading = false;
    rebuild();
    emit loaded();
}

void MosquesScreen::rebuild() {
    LayoutUtil::clear(m_body);
    const QColor acc = Kit::color(Kit::Role::Primary, this);
    QWidget *maps = new Card(this);
    auto *mv = new QVBoxLayout(maps);
    mv->setContentsMargins(16, 14, 16, 14);
    auto *mh = new QHBoxLayout;
    mh->addWidget(Fa::label(Fa::Map, acc, 22, maps));
    mh->addWidget(Kit::textLabel(l10n::tr("أسرع طريقة لإيجاد المساجد القريبة مع الاتجاهات الكاملة.",
                                          "The fastest way to find nearby mosques with full directions."),
                                 Kit::TextStyle::Body, Kit::Role::OnSurface, maps),
                  1);
    mv->addLayout(mh);
    auto *openMaps = Kit::actionButton(l10n::tr("فتح المساجد في خرائط Google", "Open mosques in Google Maps"),
                                       ActionButton::Variant::Filled, maps);
    openMaps->setObjectName(QStringLiteral("openMapsSearch"));
    connect(openMaps, &QPushButton::clicked, this, [this] { open(mapsSearchUrl()); });
    mv->addWidget(openMaps);
    m_body->addWidget(maps);

    if (m_loading) {
        m_body->addWidget(new BusyIndicator(this, 36), 0, Qt::AlignHCenter);
        m_body->addWidget(
            Kit::textLabel(l10n::tr("جاري البحث عن المساجد القريبة…", "Searching for nearby mosques…"),
                           Kit::TextStyle::Body, Kit::Role::Muted, Qt::AlignCenter, this));
    } else if (m_error) {
        QWidget *c = new Card(this);
        auto *v = new QVBoxLayout(c);
        v->setContentsMargins(16, 16, 16, 16);
        v->addWidget(Fa::label(Fa::InfoCircle, acc, 26, c), 0, Qt::AlignHCenter);
        auto *t = Kit::textLabel(*m_error, Kit::TextStyle::Body, Kit::Role::OnSurface, Qt::AlignCenter, c);
        t->setObjectName(QStringLiteral("mosquesError"));
        v->addWidget(t);
        auto *retry =
            Kit::actionButton(l10n::tr("إعادة المحاولة", "Retry"), ActionButton::Variant::Outlined, c);
        connect(retry, &QPushButton::clicked, c, [this] { StartupRunner::detach(load()); });
        retry->setObjectName(QStringLiteral("mosquesRetry"));
        v->addWidget(retry, 0, Qt::AlignHCenter);
        m_body->addWidget(c);
    } else if (m_mosques.isEmpty()) {
        QWidget *c = new Card(this);
        auto *v = new QVBoxLayout(c);
        v->setContentsMargins(16, 16, 16, 16);
        v->addWidget(
            Kit::textLabel(l10n::tr("لا توجد مساجد في قائمة OpenStreetMap هنا. جرّب خرائط Google أعلاه.",
                                    "No mosques in the OpenStreetMap list here. Try Google Maps above."),
                           Kit::TextStyle::Body, Kit::Role::OnSurface, Qt::AlignCenter, c));
        m_body->addWidget(c);
    } else {
        m_body->addWidget(Kit::textLabel(l10n::tr("أقرب المساجد", "Nearest mosques"), Kit::TextStyle::Title,
                                         Kit::Role::OnSurface, this));
        const QString lang = l10n::isArabic() ? QStringLiteral("ar") : QStringLiteral("en");
        for (const Mosque &m : m_mosques) {
            QWidget *c = new Card(this);
            c->setObjectName(QStringLiteral("mosqueCard"));
            c->setCursor(Qt::PointingHandCursor);
            auto *h = new QHBoxLayout(c);
            h->setContentsMargins(14, 10, 14, 10);
            h->addWidget(Fa::label(Fa::University, acc, 20, c));
            auto *v = new QVBoxLayout;
            v->setSpacing(2);
            auto *name = Kit::textLabel(m.name, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c);
            name->setObjectName(QStringLiteral("mosqueName"));
            v->addWidget(name);
            const QString dist = l10n::isArabic() ? QStringLiteral("يبعد ") + m.distanceLabel(lang)
                                                  : m.distanceLabel(lang) + QStringLiteral(" away");
            auto *d = Kit::textLabel(dist, Kit::TextStyle::Small, Kit::Role::Muted, c);
            d->setObjectName(QStringLiteral("mosqueDistance"));
            v->addWidget(d);
            h->addLayout(v, 1);
            h->addWidget(Fa::label(Fa::LocationArrow, acc, 18, c));
            const QUrl url = mosqueUrl(m);
            KeyPress::makeTappable(c, [this, url] { open(url); });
            m_body->addWidget(c);
        }
    }
    m_body->addStretch();
}
