#include "features/account/profile_screen.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "widgets/kit_helpers.h"

#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/device/device_identity.h"
#include "core/l10n/l10n.h"
#include "core/location/device_location.h"
#include "core/location/gulf_places.h"
#include "core/location/location_disclosure.h"
#include "core/theme/app_theme.h"
#include "features/account/account_form.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"
#include "widgets/scroll_column.h"
#include "widgets/shared_views.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Profile fields come back from the server: never markup (Kit::textLabel is plain text).

QWidget *card(QWidget *parent, const QString &name) {
    auto *c = new Card(parent);
    c->setObjectName(name);
    c->setRadius(18);
    return c;
}

QHBoxLayout *heading(QWidget *c, char16_t glyph, const QColor &iconColor, const QString &title) {
    auto *h = new QHBoxLayout;
    h->setSpacing(10);
    h->addWidget(Fa::label(glyph, iconColor, 18, c));
    h->addWidget(Kit::textLabel(title, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c), 1);
    return h;
}

// The one-time location consent asked with an in-window dialog.
class OverlayConsent : public ConsentPrompt {
  public:
    explicit OverlayConsent(QWidget *view) : m_view(view) {}
    bool isShown() const override { return m_view && m_view->isVisible(); }
    QCoro::Task<std::optional<bool>> ask(const QString &title, const QString &body,
                                         const QString &declineLabel, const QString &acceptLabel) override {
        ModalOverlay *alert = makeAlert(m_view, title, body, declineLabel, acceptLabel);
        QCoro::Task<bool> answer = alert->exec();
        co_return co_await std::move(answer);
    }

  private:
    QPointer<QWidget> m_view;
};

QString pair(const QString &ar, const QString &en) {
    return ar + QStringLiteral(" · ") + en;
}
} // namespace

std::optional<QString> ProfileScreen::matchCountry(const std::optional<QString> &name) {
    if (!name)
        return std::nullopt;
    for (const GulfCountry &c : gulfCountries())
        if (c.arabicName == *name || c.englishName == *name)
            return c.arabicName;
    return std::nullopt;
}

std::optional<QString> ProfileScreen::matchCity(const std::optional<QString> &country,
                                                const std::optional<QString> &city) {
    if (!city)
        return std::nullopt;
    for (const GulfCity &c : citiesForCountry(country))
        if (c.arabicName == *city || c.englishName == *city)
            return c.arabicName;
    return std::nullopt;
}

ProfileScreen::ProfileScreen(AuthService &auth, std::unique_ptr<ProfileService> service,
                             DeviceIdentity *device, QWidget *parent)
    : QWidget(parent), m_auth(auth),
      m_service(service ? std::move(service) : std::make_unique<ProfileService>()), m_device(device) {
    setObjectName(QStringLiteral("profileScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    const CentredScroll page =
        Kit::centredColumn(this, QStringLiteral("profileBody"), QMargins(20, 16, 20, 24), 560);
    m_column = page.column;
    Kit::stackOverArt(this, page.scroll);
    connect(&m_auth, &AuthService::changed, this, [this] {
        if (m_auth.isEmam() != m_isEmam)
            rebuild();
    });
    rebuild();
    StartupRunner::detach(load());
}

ProfileScreen::~ProfileScreen() {
    m_service->dispose();
}

QCoro::Task<> ProfileScreen::load() {
    QPointer<ProfileScreen> self(this);
    std::optional<DeviceProfile> profile;
    try {
        auto fetching = m_service->fetch();
        profile = co_await std::move(fetching);
    } catch (...) {
        if (self) {
            m_loading = false;
            m_loadFailed = true;
            rebuild();
        }
        co_return;
    }
    if (!self)
        co_return;
    const DeviceProfile p = profile.value_or(DeviceProfile{});
    m_name = p.fullName.value_or(QString());
    m_phone = p.phone.value_or(QString());
    m_area = p.area.value_or(QString());
    m_masjid = p.masjid.value_or(QString());
    m_country = matchCountry(p.country);
    m_city = matchCity(m_country, p.city);
    m_mapUrl = p.mapUrl;
    m_lat = p.lat;
    m_lng = p.lng;
    m_loading = false;
    rebuild();
}

QCoro::Task<> ProfileScreen::retryLoad() {
    m_loading = true;
    m_loadFailed = false;
    rebuild();
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

QCoro::Task<> ProfileScreen::save() {
    if (m_saving || m_loading || m_loadFailed)
        co_return;
    keepFieldTexts();
    m_saving = true;
    rebuild();
    QPointer<ProfileScreen> self(this);
    ProfileService::Fields f;
    f.area = m_area;
    f.phone = m_phone;
    f.masjid = m_masjid;
    f.fullName = m_name;
    f.country = canonicalCountry(m_country);
    f.city = canonicalCity(m_city);
    f.mapUrl = m_mapUrl;
    f.lat = m_lat;
    f.lng = m_lng;
    bool ok = true;
    try {
        auto saving = m_service->save(f);
        co_await std::move(saving);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    showSnackBar(this, ok ? l10n::tr(QStringLiteral("تم حفظ الملف الشخصي."), QStringLiteral("Profile saved."))
                          : l10n::tr(QStringLiteral("تعذّر الحفظ، حاول مرة أخرى."),
                                     QStringLiteral("Could not save, please try again.")));
    keepFieldTexts();
    m_saving = false;
    rebuild();
}

QCoro::Task<> ProfileScreen::captureLocation() {
    if (m_locating)
        co_return;
    QPointer<ProfileScreen> self(this);
    OverlayConsent prompt(this);
    QCoro::Task<bool> consent = LocationDisclosure::ensure(prompt);
    const bool agreed = co_await std::move(consent);
    if (!agreed || !self || !isVisible())
        co_return;
    keepFieldTexts();
    m_locating = true;
    rebuild();
    QString message;
    try {
        auto locating = DeviceLocation::current();
        const DeviceLocation here = co_await std::move(locating);
        if (self) {
            m_lat = here.latitude;
            m_lng = here.longitude;
            m_mapUrl = here.mapUrl();
            message = l10n::tr(QStringLiteral("تم تحديد موقعك."), QStringLiteral("Your location was set."));
        }
    } catch (const LocationException &e) {
        message = e.message();
    } catch (...) {
        message =
            l10n::tr(QStringLiteral("تعذّر تحديد الموقع."), QStringLiteral("Could not get your location."));
    }
    if (!self)
        co_return;
    showSnackBar(this, message);
    keepFieldTexts();
    m_locating = false;
    rebuild();
}

void ProfileScreen::setCountry(const std::optional<QString> &country) {
    keepFieldTexts();
    m_country = country;
    m_city.reset();
    rebuild();
}

void ProfileScreen::setCity(const std::optional<QString> &city) {
    keepFieldTexts();
    m_city = city;
}

QString ProfileScreen::locationText() const {
    if (!m_mapUrl)
        return l10n::tr(QStringLiteral("موقع المسجد على الخريطة (اختياري)"),
                        QStringLiteral("Mosque location on the map (optional)"));
    if (!m_lat || !m_lng)
        return l10n::tr(QStringLiteral("تم تحديد الموقع"), QStringLiteral("Location set"));
    const QString where = l10n::number(*m_lat, 5) + QStringLiteral(", ") + l10n::number(*m_lng, 5);
    return l10n::tr(QStringLiteral("الموقع: "), QStringLiteral("Location: ")) + where;
}

void ProfileScreen::openMap() {
    if (!m_mapUrl)
        return;
    const QUrl url(*m_mapUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return;
    if (!QDesktopServices::openUrl(url))
        showSnackBar(this,
                     l10n::tr(QStringLiteral("تعذّر فتح الخرائط."), QStringLiteral("Could not open Maps.")));
}

void ProfileScreen::activate() {
    StartupRunner::detach([](QPointer<ProfileScreen> self) -> QCoro::Task<> {
        QPointer<QWidget> page = FeatureScreens::open(self, QStringLiteral("account"));
        if (page) {
            auto closing = qCoro(page.data(), &QObject::destroyed);
            co_await std::move(closing);
        }
        if (self)
            self->rebuild(); // a sign-in there may have changed the role
    }(this));
}

void ProfileScreen::keepFieldTexts() {
    if (m_nameEdit)
        m_name = m_nameEdit->text();
    if (m_phoneEdit)
        m_phone = m_phoneEdit->text();
    if (m_areaEdit)
        m_area = m_areaEdit->text();
    if (m_masjidEdit)
        m_masjid = m_masjidEdit->text();
}

void ProfileScreen::rebuild() {
    keepFieldTexts();
    if (m_view) {
        // Out of the tree at once (a slot of one of its buttons may be running).
        m_view->hide();
        m_view->setParent(nullptr);
        m_view->deleteLater();
    }
    m_isEmam = m_auth.isEmam();
    auto *view = new QWidget(this);
    auto *col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    m_view = view;
    col->addWidget(header());
    if (m_isEmam)
        col->addWidget(infoCard());
    col->addWidget(deviceCard());
    col->addWidget(roleCard());
    col->addStretch();
    m_column->addWidget(view);
}

QWidget *ProfileScreen::header() {
    auto *c = new QWidget(m_view);
    c->setObjectName(QStringLiteral("profileHeader"));
    Kit::setBrandPanel(c, 28);
    auto *shadow = new QGraphicsDropShadowEffect(c);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    shadow->setColor(Kit::alpha(Kit::color(Kit::Role::BrandViolet, this), 0.30));
    c->setGraphicsEffect(shadow);
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(20, 22, 20, 22);
    col->setSpacing(12);
    auto *avatar = new Avatar(QString(), Kit::Role::OnPrimary, 76, c);
    avatar->setGlyph(Fa::User);
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    const std::optional<AuthUser> user = m_auth.user();
    QString role = l10n::tr(QStringLiteral("مستخدم"), QStringLiteral("User"));
    if (user && user->role == UserRole::admin)
        role = l10n::tr(QStringLiteral("مشرف"), QStringLiteral("Admin"));
    else if (user && user->role == UserRole::emam)
        role = l10n::tr(QStringLiteral("إمام"), QStringLiteral("Imam"));
    auto *pill = new QLabel(role, c);
    pill->setObjectName(QStringLiteral("roleLabel"));
    Kit::setBadge(pill, Kit::Role::Primary, true);
    col->addWidget(pill, 0, Qt::AlignHCenter);
    return c;
}

QWidget *ProfileScreen::infoCard() {
    const ColorScheme &s = Kit::theme(this).scheme;
    QWidget *c = card(m_view, QStringLiteral("profileInfoCard"));
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(12);
    col->addLayout(
        heading(c, Fa::User, s.primary,
                l10n::tr(QStringLiteral("المعلومات الشخصية"), QStringLiteral("Personal information"))));
    if (m_loading) {
        auto *ring = new BusyIndicator(c);
        ring->setObjectName(QStringLiteral("profileLoading"));
        col->addWidget(ring, 0, Qt::AlignHCenter);
    } else if (m_loadFailed) {
        auto *msg = Kit::textLabel(
            l10n::tr(QStringLiteral("تعذّر تحميل ملفك الشخصي. الحفظ معطَّل حتى يكتمل التحميل حتى لا تُمسح "
                                    "بياناتك المحفوظة."),
                     QStringLiteral("Could not load your profile. Saving is disabled until it loads so your "
                                    "saved data is not wiped.")),
            Kit::TextStyle::Small, Kit::Role::Error, c);
        msg->setObjectName(QStringLiteral("profileLoadError"));
        col->addWidget(msg);
        auto *retry = new QPushButton(Fa::icon(Fa::Refresh, s.primary, 16),
                                      l10n::tr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")), c);
        retry->setObjectName(QStringLiteral("profileRetry"));
        retry->setProperty("variant", QStringLiteral("outlined"));
        retry->setMinimumHeight(42);
        connect(retry, &QPushButton::clicked, this, [this] { StartupRunner::detach(retryLoad()); });
        col->addWidget(retry, 0, Qt::AlignLeading);
    } else {
        col->addWidget(form(c));
    }
    return c;
}

QWidget *ProfileScreen::form(QWidget *parent) {
    const ColorScheme &s = Kit::theme(this).scheme;
    const QColor hint = Kit::muted(this);
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto label = [&](const QString &t) {
        col->addWidget(Kit::textLabel(t, Kit::TextStyle::BodyStrong, Kit::Role::Muted, w));
    };
    auto field = [&](const QString &name, const QString &title, const QString &value, int maxLength) {
        label(title);
        auto *e = new QLineEdit(value, w);
        e->setObjectName(name);
        e->setMaxLength(maxLength);
        col->addWidget(e);
        col->addSpacing(4);
        return e;
    };
    auto combo = [&](const QString &name, const QString &title) {
        label(title);
        auto *b = new QComboBox(w);
        b->setObjectName(name);
        Kit::setTextStyle(b, Kit::TextStyle::Subtitle);
        b->setMinimumHeight(38);
        b->addItem(QStringLiteral("—"), QVariant());
        col->addWidget(b);
        col->addSpacing(4);
        return b;
    };

    m_nameEdit = field(QStringLiteral("profileName"),
                       l10n::tr(QStringLiteral("الاسم"), QStringLiteral("Name")), m_name, 120);
    QComboBox *countryBox = combo(QStringLiteral("profileCountry"),
                                  l10n::tr(QStringLiteral("الدولة"), QStringLiteral("Country")));
    for (const GulfCountry &c : gulfCountries()) {
        countryBox->addItem(pair(c.arabicName, c.englishName), c.arabicName);
        if (m_country == c.arabicName)
            countryBox->setCurrentIndex(countryBox->count() - 1);
    }
    connect(countryBox, &QComboBox::activated, this, [this, countryBox](int i) {
        const QVariant v = countryBox->itemData(i);
        const std::optional<QString> chosen =
            v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        // Deferred: the change rebuilds the form, this box included.
        QMetaObject::invokeMethod(
            this, [this, chosen] { setCountry(chosen); }, Qt::QueuedConnection);
    });
    m_cityBox =
        combo(QStringLiteral("profileCity"), l10n::tr(QStringLiteral("المدينة"), QStringLiteral("City")));
    const QList<GulfCity> cities = m_country ? citiesForCountry(m_country) : QList<GulfCity>{};
    for (const GulfCity &c : cities) {
        m_cityBox->addItem(pair(c.arabicName, c.englishName), c.arabicName);
        if (m_city == c.arabicName)
            m_cityBox->setCurrentIndex(m_cityBox->count() - 1);
    }
    m_cityBox->setEnabled(!cities.isEmpty());
    connect(m_cityBox, &QComboBox::activated, this, [this](int i) {
        const QVariant v = m_cityBox->itemData(i);
        setCity(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    m_phoneEdit =
        field(QStringLiteral("profilePhone"),
              l10n::tr(QStringLiteral("رقم الهاتف (اختياري)"), QStringLiteral("Phone number (optional)")),
              m_phone, 40);
    m_phoneEdit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_areaEdit =
        field(QStringLiteral("profileArea"),
              l10n::tr(QStringLiteral("المنطقة / الحي"), QStringLiteral("Area / neighborhood")), m_area, 160);
    m_masjidEdit =
        field(QStringLiteral("profileMasjid"),
              l10n::tr(QStringLiteral("المسجد الذي تعمل فيه"), QStringLiteral("The mosque where you serve")),
              m_masjid, 160);
    col->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("يُملأ تلقائياً عند نشر إعلان الجنازة."),
                                QStringLiteral("Filled automatically when posting a funeral announcement.")),
                       Kit::TextStyle::Caption, Kit::Role::Muted, w));
    col->addSpacing(6);
    col->addWidget(locationRow(w));
    col->addSpacing(8);

    auto *saveButton = new QPushButton(w);
    saveButton->setObjectName(QStringLiteral("profileSave"));
    saveButton->setProperty("variant", QStringLiteral("filled"));
    saveButton->setMinimumHeight(48);
    Kit::setTextStyle(saveButton, Kit::TextStyle::Subtitle);
    saveButton->setEnabled(!m_saving);
    if (m_saving) {
        auto *r = new QHBoxLayout(saveButton);
        auto *ring = new BusyIndicator(saveButton);
        ring->setTone(Kit::Role::OnPrimary);
        r->addWidget(ring, 0, Qt::AlignCenter);
    } else {
        saveButton->setText(l10n::tr(QStringLiteral("حفظ"), QStringLiteral("Save")));
        saveButton->setIcon(Fa::icon(Fa::FloppyOutline, Kit::color(Kit::Role::OnPrimary, this), 16));
    }
    connect(saveButton, &QPushButton::clicked, this, [this] { StartupRunner::detach(save()); });
    col->addWidget(saveButton);
    return w;
}

QWidget *ProfileScreen::locationRow(QWidget *parent) {
    const ColorScheme &s = Kit::theme(this).scheme;
    auto *box = new Card(parent);
    box->setObjectName(QStringLiteral("profileLocation"));
    box->setTint(Kit::color(Kit::Role::Primary, this));
    box->setRadius(14);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 12);
    col->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->addWidget(new GlyphLabel(Fa::MapMarker, Kit::Role::Primary, 18, box));
    auto *where = Kit::textLabel(locationText(), Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, box);
    where->setObjectName(QStringLiteral("profileLocationText"));
    line->addWidget(where, 1);
    if (m_mapUrl) {
        auto *open = new QPushButton(Fa::icon(Fa::ExternalLink, s.primary, 16), QString(), box);
        open->setObjectName(QStringLiteral("profileOpenMap"));
        open->setProperty("variant", QStringLiteral("text"));
        open->setToolTip(l10n::tr(QStringLiteral("افتح في الخرائط"), QStringLiteral("Open in Maps")));
        open->setAccessibleName(open->toolTip());
        connect(open, &QPushButton::clicked, this, &ProfileScreen::openMap);
        line->addWidget(open);
    }
    col->addLayout(line);
    auto *locate = new QPushButton(box);
    locate->setObjectName(QStringLiteral("profileLocate"));
    locate->setProperty("variant", QStringLiteral("outlined"));
    locate->setMinimumHeight(40);
    locate->setEnabled(!m_locating);
    if (m_locating) {
        auto *r = new QHBoxLayout(locate);
        r->addWidget(new BusyIndicator(locate), 0, Qt::AlignCenter);
    } else {
        locate->setIcon(Fa::icon(Fa::Crosshairs, s.primary, 16));
        locate->setText(m_mapUrl
                            ? l10n::tr(QStringLiteral("تحديث موقعي"), QStringLiteral("Update my location"))
                            : l10n::tr(QStringLiteral("تحديد موقعي"), QStringLiteral("Set my location")));
    }
    connect(locate, &QPushButton::clicked, this, [this] { StartupRunner::detach(captureLocation()); });
    col->addWidget(locate, 0, Qt::AlignLeading);
    return box;
}

QWidget *ProfileScreen::deviceCard() {
    const ColorScheme &s = Kit::theme(this).scheme;
    QWidget *c = card(m_view, QStringLiteral("profileDeviceCard"));
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(6);
    col->addLayout(heading(c, Fa::IdCardOutline, s.primary,
                           l10n::tr(QStringLiteral("معرّف الجهاز"), QStringLiteral("Device ID"))));
    const std::optional<QString> id = (m_device ? *m_device : DeviceIdentity::instance()).deviceId();
    QString shown = QStringLiteral("—");
    if (id && !id->isEmpty())
        shown = id->left(8) + QStringLiteral("…");
    auto *value = Kit::textLabel(shown, Kit::TextStyle::Subtitle, Kit::Role::Muted, c);
    value->setObjectName(QStringLiteral("profileDeviceId"));
    Kit::markData(value);
    value->setLayoutDirection(Qt::LeftToRight);
    col->addWidget(value);
    return c;
}

QWidget *ProfileScreen::roleCard() {
    const ColorScheme &s = Kit::theme(this).scheme;
    const QColor hint = Kit::muted(this);
    QWidget *c = card(m_view, QStringLiteral("profileRoleCard"));
    auto *row = new QHBoxLayout(c);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    if (m_isEmam) {
        row->addWidget(new GlyphLabel(Fa::CheckCircle, Kit::Role::Success, 22, c), 0, Qt::AlignTop);
        texts->addWidget(Kit::textLabel(
            l10n::tr(QStringLiteral("صلاحية الإمام مفعّلة"), QStringLiteral("Imam role is active")),
            Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c));
        texts->addWidget(Kit::textLabel(
            l10n::tr(QStringLiteral("يمكنك نشر إعلانات الجنازة من صفحة الإعلانات."),
                     QStringLiteral("You can post funeral announcements from the announcements page.")),
            Kit::TextStyle::Small, Kit::Role::Muted, c));
        row->addLayout(texts, 1);
        return c;
    }
    auto *button = new QPushButton(c);
    button->setObjectName(QStringLiteral("profileActivate"));
    button->setProperty("variant", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(64);
    auto *inner = new QHBoxLayout(button);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(12);
    inner->addWidget(Fa::label(Fa::Certificate, s.primary, 22, button), 0, Qt::AlignTop);
    texts->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("صلاحية الإمام"), QStringLiteral("Imam role")),
                                    Kit::TextStyle::Subtitle, Kit::Role::OnSurface, button));
    texts->addWidget(Kit::textLabel(
        l10n::tr(QStringLiteral("تُمنح على حسابك — سجّل الدخول ثم تواصل مع المشرف لتفعيلها."),
                 QStringLiteral("Granted on your account — sign in, then contact the admin to activate it.")),
        Kit::TextStyle::Small, Kit::Role::Muted, button));
    inner->addLayout(texts, 1);
    inner->addWidget(Fa::label(l10n::isArabic() ? Fa::ChevronLeft : Fa::ChevronRight, hint, 14, button));
    for (QLabel *l : button->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(button, &QPushButton::clicked, this, &ProfileScreen::activate);
    row->addWidget(button, 1);
    return c;
}
