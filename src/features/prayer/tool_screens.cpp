#include "features/prayer/tool_screens.h"

#include "widgets/action_button.h"
#include "widgets/card.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

#include "core/app/startup_runner.h"
#include "core/clock/app_clock.h"
#include "core/l10n/l10n.h"
#include "core/location/device_location.h"
#include "core/prayer/fasting_days.h"
#include "core/prayer/prayer_prefs.h"
#include "features/prayer/prayer_place.h"
#include "features/prayer/prayer_sheets.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_style.h"
#include "widgets/layout_clear.h"
#include "widgets/shared_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

QWidget *tinted(QWidget *parent, double opacity) {
    Q_UNUSED(opacity);
    auto *card = new Card(parent);
    card->setTint(Kit::color(Kit::Role::Primary, parent));
    card->setRadius(18);
    return card;
}
} // namespace

// ---- Hijri events ----

HijriEventsScreen::HijriEventsScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hijriEventsScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_body = Kit::fillWithColumn(this);
    // Loaded before the screen listens: the first load announces a change,
    // which would otherwise build the screen inside its own build.
    PrayerPrefs::instance().load();
    connect(&PrayerPrefs::instance(), &PrayerPrefs::changed, this, &HijriEventsScreen::rebuild);
    rebuild();
}

QStringList HijriEventsScreen::eventNames() const {
    QStringList out;
    for (const auto &e : m_events)
        out << e.name;
    return out;
}

void HijriEventsScreen::rebuild() {
    LayoutUtil::clear(m_body);
    const int adj = PrayerPrefs::instance().hijriAdjust();
    const QDate today = Clock::app().today();
    QWidget *head = tinted(this, 0.10);
    auto *hv = new QVBoxLayout(head);
    hv->setContentsMargins(16, 14, 16, 14);
    auto *lbl = Kit::textLabel(l10n::tr("اليوم", "Today"), Kit::TextStyle::Small, Kit::Role::Muted, head);
    lbl->setAlignment(Qt::AlignCenter);
    hv->addWidget(lbl);
    auto *date = Kit::textLabel(l10n::digits(PrayerTools::hijriLongText(today, adj, l10n::isArabic())) +
                                    QLatin1Char(' ') + l10n::tr("هـ", "AH"),
                                Kit::TextStyle::Headline, Kit::Role::OnSurface, head);
    date->setObjectName(QStringLiteral("hijriToday"));
    date->setAlignment(Qt::AlignCenter);
    hv->addWidget(date);
    m_body->addWidget(head);
    m_body->addWidget(Kit::textLabel(l10n::tr("المناسبات القادمة", "Upcoming events"), Kit::TextStyle::Title,
                                     Kit::Role::OnSurface, this));
    m_events = PrayerTools::hijriEvents(today, adj, l10n::isArabic());
    const QColor gold = Kit::color(Kit::Role::BrandGold, this);
    for (const auto &e : m_events) {
        QWidget *c = new Card(this);
        c->setObjectName(QStringLiteral("hijriEvent"));
        auto *h = new QHBoxLayout(c);
        h->setContentsMargins(14, 10, 14, 10);
        h->addWidget(Fa::label(Fa::CalendarCheck, gold, 20, c));
        auto *v = new QVBoxLayout;
        v->setSpacing(2);
        v->addWidget(Kit::textLabel(e.name, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c));
        v->addWidget(Kit::textLabel(l10n::digits(e.hdate), Kit::TextStyle::Small, Kit::Role::Muted, c));
        h->addLayout(v, 1);
        const QString badgeText =
            e.days == 0 ? l10n::tr("اليوم", "Today")
                        : l10n::tr(QStringLiteral("بعد ") + l10n::number(e.days) + QStringLiteral(" يوم"),
                                   QStringLiteral("in ") + l10n::number(e.days) + QStringLiteral("d"));
        auto *badge = new QLabel(badgeText, c);
        badge->setObjectName(QStringLiteral("eventBadge"));
        Kit::setBadge(badge, Kit::Role::Primary);
        h->addWidget(badge);
        m_body->addWidget(c);
    }
    m_body->addWidget(
        Kit::textLabel(l10n::tr("التواريخ تقديرية بالحساب الفلكي وقد تختلف يومًا حسب رؤية الهلال.",
                                "Dates are calculated and may differ by a day based on moon sighting."),
                       Kit::TextStyle::Caption, Kit::Role::Muted, this));
    m_body->addStretch();
}

// ---- Zakat ----

ZakatScreen::ZakatScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zakatScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    QVBoxLayout *col = Kit::fillWithColumn(this, 640);
    const std::pair<const char *, const char *> labels[] = {
        {"النقد والمدّخرات", "Cash & savings"},
        {"قيمة الذهب", "Value of gold"},
        {"قيمة الفضة", "Value of silver"},
        {"عروض التجارة", "Trade goods / business"},
        {"ديون مُستحقّة لك", "Money owed to you"},
        {"ديون عليك (تُخصم)", "Debts you owe (deducted)"},
        {"سعر غرام الذهب (للنِّصاب)", "Gold price per gram (for nisab)"},
    };
    // Digits of the three scripts, point and comma; anything else is dropped.
    static const QRegularExpression allowed(QStringLiteral("[0-9٠-٩۰-۹.,]*"));
    for (int i = 0; i < 7; ++i) {
        if (i == 6) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            col->addWidget(line);
        }
        col->addWidget(Kit::textLabel(l10n::tr(labels[i].first, labels[i].second), Kit::TextStyle::BodyStrong,
                                      Kit::Role::Muted, this));
        auto *f = new QLineEdit(this);
        f->setObjectName(QStringLiteral("zakatField%1").arg(i));
        f->setValidator(new QRegularExpressionValidator(allowed, f));
        f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        f->setMinimumHeight(38);
        f->setAccessibleName(l10n::tr(labels[i].first, labels[i].second));
        col->addWidget(f);
        m_fields.append(f);
    }
    m_calc =
        Kit::actionButton(l10n::tr("احسب الزكاة", "Calculate zakat"), ActionButton::Variant::Filled, this);
    m_calc->setObjectName(QStringLiteral("zakatCalculate"));
    static_cast<ActionButton *>(m_calc)->setGlyph(Fa::Calculator);
    connect(m_calc, &QPushButton::clicked, this, &ZakatScreen::calculate);
    col->addWidget(m_calc);
    m_resultBox = new QVBoxLayout;
    col->addLayout(m_resultBox);
    col->addWidget(Kit::textLabel(
        l10n::tr("تنبيه: تجب الزكاة إذا بلغ المال النِّصاب ومرّ عليه عام هجري. هذه الحاسبة للتقدير فقط.",
                 "Note: zakat is due when wealth reaches the nisab and a lunar year passes over it. This "
                 "calculator is an estimate."),
        Kit::TextStyle::Caption, Kit::Role::Muted, this));
    col->addStretch();
}

void ZakatScreen::calculate() {
    double v[7];
    for (int i = 0; i < 7; ++i)
        v[i] = PrayerTools::zakatFieldValue(m_fields[i]->text());
    const auto r = PrayerTools::zakatCalculate(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    if (m_result)
        m_result->deleteLater();
    auto *result = new Card(this);
    result->setTint(Kit::color(Kit::Role::Primary, this));
    m_result = result;
    m_result->setObjectName(QStringLiteral("zakatResult"));
    auto *v2 = new QVBoxLayout(m_result);
    v2->setContentsMargins(16, 14, 16, 14);
    QStringList lines;
    const auto row = [&](const QString &label, const QString &value, bool strong) {
        auto *h = new QHBoxLayout;
        h->addWidget(Kit::textLabel(label, strong ? Kit::TextStyle::Subtitle : Kit::TextStyle::Body,
                                    Kit::Role::OnSurface, m_result),
                     1);
        auto *val = Kit::textLabel(value, strong ? Kit::TextStyle::Headline : Kit::TextStyle::Subtitle,
                                   strong ? Kit::Role::Primary : Kit::Role::OnSurface, m_result);
        val->setWordWrap(false);
        h->addWidget(val);
        v2->addLayout(h);
        lines << label + QStringLiteral(": ") + value;
    };
    row(l10n::tr("صافي المال الزكوي", "Net zakatable wealth"), l10n::number(r.total, 2), false);
    if (r.nisab)
        row(l10n::tr("النِّصاب (٨٥غ ذهب)", "Nisab (85g gold)"), l10n::number(*r.nisab, 2), false);
    auto *line = new QFrame(m_result);
    line->setFrameShape(QFrame::HLine);
    v2->addWidget(line);
    if (r.due) {
        row(l10n::tr("الزكاة المستحقّة (٢٫٥٪)", "Zakat due (2.5%)"), l10n::number(r.zakat, 2), true);
    } else {
        const QString below =
            l10n::tr("مالك دون النِّصاب — لا تجب الزكاة.", "Your wealth is below the nisab — no zakat is due.");
        v2->addWidget(Kit::textLabel(below, Kit::TextStyle::Body, Kit::Role::Muted, m_result));
        lines << below;
    }
    m_result->setProperty("lines", lines.join(QLatin1Char('\n')));
    m_resultBox->addWidget(m_result);
}

QString ZakatScreen::resultText() const {
    return m_result ? m_result->property("lines").toString() : QString();
}

// ---- Fasting ----

FastingTrackerScreen::FastingTrackerScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fastingScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_body = Kit::fillWithColumn(this, 560);
    const QDate today = Clock::app().today();
    m_month = QDate(today.year(), today.month(), 1);
    m_days = m_fasting.days();
    // Another account signing in here sees its own fasted days.
    if (AppScope *scope = AppScope::of(this))
        connect(scope, &AppScope::sessionChanged, this, [this] {
            m_days = m_fasting.days();
            rebuild();
        });
    rebuild();
}

void FastingTrackerScreen::showMonth(QDate firstDay) {
    m_month = QDate(firstDay.year(), firstDay.month(), 1);
    rebuild();
}

void FastingTrackerScreen::toggle(int day) {
    // Applied to what is stored now, so a sync pull or a deletion is not
    // undone; the days are read again only when they changed elsewhere.
    if (m_fasting.stale())
        m_days = m_fasting.days();
    const QDate date(m_month.year(), m_month.month(), day);
    if (m_fasting.toggle(date))
        m_days.insert(PrayerTools::fastingKey(date));
    else
        m_days.remove(PrayerTools::fastingKey(date));
    rebuild();
}

QString FastingTrackerScreen::countText() const {
    return m_count ? m_count->text() : QString();
}

QPushButton *FastingTrackerScreen::dayCell(int day) const {
    return findChild<QPushButton *>(QStringLiteral("fastDay%1").arg(day));
}

void FastingTrackerScreen::rebuild() {
    LayoutUtil::clear(m_body);
    QWidget *head = tinted(this, 0.10);
    auto *h = new QHBoxLayout(head);
    h->setContentsMargins(8, 6, 8, 6);
    // Chevrons point the reading way: "previous" at the start side.
    auto *prev = Kit::iconButton(l10n::isArabic() ? Fa::ChevronRight : Fa::ChevronLeft, Kit::Role::OnSurface,
                                 l10n::tr("الشهر السابق", "Previous month"), head);
    prev->setObjectName(QStringLiteral("prevMonth"));
    auto *next = Kit::iconButton(l10n::isArabic() ? Fa::ChevronLeft : Fa::ChevronRight, Kit::Role::OnSurface,
                                 l10n::tr("الشهر التالي", "Next month"), head);
    next->setObjectName(QStringLiteral("nextMonth"));
    // The month by its name, in the interface language and its digits.
    const QLocale names(l10n::isArabic() ? QLocale::Arabic : QLocale::English);
    auto *label = Kit::textLabel(names.standaloneMonthName(m_month.month()) + QLatin1Char(' ') +
                                     l10n::number(m_month.year()),
                                 Kit::TextStyle::Title, Kit::Role::OnSurface, head);
    label->setObjectName(QStringLiteral("monthLabel"));
    label->setAlignment(Qt::AlignCenter);
    h->addWidget(prev);
    h->addWidget(label, 1);
    h->addWidget(next);
    connect(prev, &QPushButton::clicked, this, [this] { showMonth(m_month.addMonths(-1)); });
    connect(next, &QPushButton::clicked, this, [this] { showMonth(m_month.addMonths(1)); });
    m_body->addWidget(head);

    auto *gridHost = new QWidget(this);
    auto *grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    const char *ar[] = {"ح", "ن", "ث", "ر", "خ", "ج", "س"};
    const char *en[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    for (int i = 0; i < 7; ++i) {
        auto *w =
            Kit::textLabel(l10n::tr(ar[i], en[i]), Kit::TextStyle::BodyStrong, Kit::Role::Muted, gridHost);
        w->setAlignment(Qt::AlignCenter);
        grid->addWidget(w, 0, i);
        grid->setColumnStretch(i, 1);
    }
    m_blanks = PrayerTools::fastingLeadingBlanks(m_month);
    const QDate today = Clock::app().today();
    const int len = m_month.daysInMonth();
    for (int d = 1; d <= len; ++d) {
        const int pos = m_blanks + d - 1;
        const QDate date(m_month.year(), m_month.month(), d);
        const bool fasted = m_days.contains(PrayerTools::fastingKey(date));
        const bool isToday = date == today;
        // A fasted day is a chosen chip; today's chip is in the gold.
        auto *cell = new Chip(l10n::number(d), 0, gridHost);
        cell->setObjectName(QStringLiteral("fastDay%1").arg(d));
        cell->setProperty("fasted", fasted);
        cell->setCheckable(true);
        cell->setChecked(fasted);
        if (isToday)
            cell->setColor(Kit::color(Kit::Role::BrandGold, this));
        cell->setMinimumSize(0, 40);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QString name = l10n::tr(QStringLiteral("يوم "), QStringLiteral("Day ")) + l10n::number(d);
        if (isToday)
            name += l10n::tr("، اليوم", ", today");
        if (fasted)
            name += l10n::tr("، يوم صيام", ", fasted");
        cell->setAccessibleName(name);
        connect(cell, &QPushButton::clicked, this, [this, d] { toggle(d); });
        grid->addWidget(cell, 1 + pos / 7, pos % 7);
    }
    m_body->addWidget(gridHost);
    const int n = PrayerTools::fastedInMonth(m_days, m_month.year(), m_month.month());
    m_count = Kit::textLabel(
        l10n::tr(QStringLiteral("صمتَ ") + l10n::number(n) + QStringLiteral(" يومًا هذا الشهر."),
                 QStringLiteral("You fasted ") + l10n::number(n) + QStringLiteral(" days this month.")),
        Kit::TextStyle::Subtitle, Kit::Role::OnSurface, this);
    m_count->setObjectName(QStringLiteral("fastCount"));
    m_body->addWidget(m_count);
    m_body->addWidget(Kit::textLabel(
        l10n::digits(l10n::tr("سُنّة: صيام الإثنين والخميس، والأيام البِيض (13-14-15).",
                              "Sunnah: fast Mondays & Thursdays, and the white days (13–15).")),
        Kit::TextStyle::Small, Kit::Role::Muted, this));
    m_body->addStretch();
}

// ---- Qibla ----

namespace {
// A dial with north up and a needle at the bearing.
class QiblaDial : public QWidget {
  public:
    QiblaDial(double bearing, QWidget *parent) : QWidget(parent), m_bearing(bearing) {
        setFixedSize(240, 240);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0);
        const double r = width() / 2.0 - 10;
        const QColor ring = Kit::color(Kit::Role::Muted, this), acc = Kit::color(Kit::Role::Primary, this),
                     gold = Kit::color(Kit::Role::BrandGold, this);
        p.setPen(QPen(ring, 2));
        p.setBrush(Kit::alpha(Kit::color(Kit::Role::Primary, this), 0.06));
        p.drawEllipse(c, r, r);
        p.setFont(QFont(font().family(), 11, QFont::Bold));
        const QString marks[] = {l10n::tr("ش", "N"), l10n::tr("ق", "E"), l10n::tr("ج", "S"),
                                 l10n::tr("غ", "W")};
        for (int i = 0; i < 4; ++i) {
            const double a = i * M_PI / 2;
            const QPointF at(c.x() + std::sin(a) * (r - 16), c.y() - std::cos(a) * (r - 16));
            p.setPen(i == 0 ? acc : ring);
            p.drawText(QRectF(at.x() - 12, at.y() - 10, 24, 20), Qt::AlignCenter, marks[i]);
        }
        for (int deg = 0; deg < 360; deg += 30) {
            const double a = deg * M_PI / 180;
            p.setPen(QPen(ring, 1));
            p.drawLine(QPointF(c.x() + std::sin(a) * (r - 4), c.y() - std::cos(a) * (r - 4)),
                       QPointF(c.x() + std::sin(a) * r, c.y() - std::cos(a) * r));
        }
        p.translate(c);
        p.rotate(m_bearing);
        QPainterPath needle;
        needle.moveTo(0, -(r - 34));
        needle.lineTo(9, 0);
        needle.lineTo(-9, 0);
        needle.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
        p.drawPath(needle);
        p.setBrush(ring);
        p.drawEllipse(QPointF(0, 0), 6, 6);
    }

  private:
    double m_bearing;
};
} // namespace

QiblaScreen::QiblaScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qiblaScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_body = Kit::fillWithColumn(this, 560, true);
    rebuild();
    // The direction follows every change of the place, whoever makes it (a
    // searched or built-in city, or back to the device's position).
    connect(&PrayerPrefs::instance(), &PrayerPrefs::changed, this, [this] {
        if (PrayerPrefs::instance().manualLocation() != m_usedPlace)
            StartupRunner::detach(load());
    });
    QTimer::singleShot(0, this, [this] { StartupRunner::detach(load()); });
}

QCoro::Task<> QiblaScreen::load() {
    QPointer<QiblaScreen> self(this);
    // A first read of the settings notifies, which may start a load itself:
    // the number is taken after it, so this one stays the latest.
    PrayerPrefs::instance().load();
    const int number = ++m_loadNumber;
    m_usedPlace = PrayerPrefs::instance().manualLocation();
    m_loading = true;
    m_locating = false;
    m_error.clear();
    m_bearing.reset();
    m_distanceKm.reset();
    rebuild();
    try {
        const auto place = co_await PrayerPlace::resolvePlace(this, nullptr, [this, number] {
            if (number != m_loadNumber)
                return;
            m_locating = true;
            rebuild();
        });
        if (!self || number != m_loadNumber)
            co_return;
        if (place) {
            m_bearing = PrayerTools::qiblaBearing(place->lat, place->lng);
            m_distanceKm = PrayerTools::qiblaDistanceKm(place->lat, place->lng);
            m_place = place->name.isEmpty() ? l10n::tr("موقعك", "Your location") + QStringLiteral(" (") +
                                                  l10n::number(place->lat, 2) + QStringLiteral(", ") +
                                                  l10n::number(place->lng, 2) + QLatin1Char(')')
                                            : PrayerPlace::placeLabel(place->name, place->englishName);
        }
    } catch (const std::exception &) {
    }
    if (!self || number != m_loadNumber)
        co_return;
    if (!m_bearing)
        m_error = l10n::tr("اختر مدينة أو اسمح باستخدام الموقع لمعرفة اتجاه القبلة.",
                           "Pick a city or allow the use of your location to find the qibla direction.");
    m_loading = m_locating = false;
    rebuild();
    emit loaded();
}

void QiblaScreen::rebuild() {
    LayoutUtil::clear(m_body);
    const QColor acc = Kit::color(Kit::Role::Primary, this);
    m_body->addSpacing(12);
    m_body->addWidget(Fa::label(Fa::Compass, acc, 64, this), 0, Qt::AlignHCenter);
    if (m_loading) {
        m_body->addWidget(new BusyIndicator(this, 36), 0, Qt::AlignHCenter);
        if (m_locating) {
            auto *line = Kit::textLabel(PrayerPlace::locatingText(), Kit::TextStyle::Body, Kit::Role::Muted,
                                        Qt::AlignCenter, this);
            line->setObjectName(QStringLiteral("qiblaLocating"));
            m_body->addWidget(line);
        }
    } else if (m_bearing) {
        auto *deg = Kit::textLabel(l10n::number(*m_bearing, 1) + QStringLiteral("°"), Kit::TextStyle::Display,
                                   Kit::Role::Primary, Qt::AlignCenter, this);
        deg->setObjectName(QStringLiteral("qiblaBearing"));
        m_body->addWidget(deg);
        m_body->addWidget(
            Kit::textLabel(l10n::tr("من الشمال الحقيقي باتجاه عقارب الساعة", "from true north, clockwise"),
                           Kit::TextStyle::Body, Kit::Role::Muted, Qt::AlignCenter, this));
        m_body->addWidget(new QiblaDial(*m_bearing, this), 0, Qt::AlignHCenter);
        m_body->addWidget(
            Kit::textLabel(m_place, Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, Qt::AlignCenter, this));
        m_body->addWidget(Kit::textLabel(
            l10n::tr("المسافة إلى الكعبة", "Distance to the Kaaba") + QStringLiteral(": ") +
                l10n::number(std::llround(*m_distanceKm)) + QLatin1Char(' ') + l10n::tr("كم", "km"),
            Kit::TextStyle::Body, Kit::Role::Muted, Qt::AlignCenter, this));
        m_body->addWidget(
            Kit::textLabel(l10n::tr("وجّه حرف «ش» في القرص نحو الشمال الحقيقي؛ السهم الذهبي يشير إلى القبلة.",
                                    "Turn the dial's N to true north; the gold needle points to the qibla."),
                           Kit::TextStyle::Small, Kit::Role::Muted, Qt::AlignCenter, this));
    } else {
        auto *msg =
            Kit::textLabel(m_error, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, Qt::AlignCenter, this);
        msg->setObjectName(QStringLiteral("qiblaError"));
        m_body->addWidget(msg);
        auto *city = Kit::actionButton(l10n::tr("اختيار مدينة يدويًا", "Pick a city manually"),
                                       ActionButton::Variant::Filled, this);
        connect(city, &QPushButton::clicked, this, [this] {
            QPointer<QiblaScreen> self(this);
            StartupRunner::detach([](QPointer<QiblaScreen> s) -> QCoro::Task<> {
                co_await showPrayerConfigSheet(s);
                if (s)
                    co_await s->load();
            }(self));
        });
        m_body->addWidget(city, 0, Qt::AlignHCenter);
        auto *retry =
            Kit::actionButton(l10n::tr("إعادة المحاولة", "Try again"), ActionButton::Variant::Text, this);
        connect(retry, &QPushButton::clicked, this, [this] { StartupRunner::detach(load()); });
        m_body->addWidget(retry, 0, Qt::AlignHCenter);
    }
    m_body->addStretch();
}
