#include "features/prayer/timetable_screen.h"

#include "widgets/card.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

#include "core/clock/app_clock.h"
#include "core/l10n/l10n.h"
#include "core/prayer/prayer_prefs.h"
#include "core/prayer/prayer_service.h"
#include "core/prayer/prayer_tools.h"
#include "core/settings/app_settings.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_style.h"
#include "widgets/layout_clear.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PrayerTimetableScreen::PrayerTimetableScreen(double lat, double lng, const QTimeZone &zone, QWidget *parent)
    : QWidget(parent), m_lat(lat), m_lng(lng), m_zone(zone) {
    setObjectName(QStringLiteral("timetableScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_body = Kit::fillWithColumn(this);
    if (AppScope *scope = AppScope::of(parent); scope && scope->settings())
        connect(scope->settings(), &AppSettings::changed, this, &PrayerTimetableScreen::rebuild);
    rebuild();
}

QWidget *PrayerTimetableScreen::page(double lat, double lng, const QTimeZone &zone) {
    return new PageFrame(l10n::tr("جدول الشهر", "Monthly Timetable"),
                         new PrayerTimetableScreen(lat, lng, zone));
}

void PrayerTimetableScreen::rebuild() {
    LayoutUtil::clear(m_body);
    const bool ar = l10n::isArabic();
    const QDate today = Clock::app().now().toTimeZone(m_zone).date();
    const PrayerPrefs &prefs = PrayerPrefs::instance();
    AppScope *scope = AppScope::of(this);
    const bool use24 =
        PrayerService::use24HourFor(scope && scope->settings() ? scope->settings()->timeFormat() : 0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("timetableHeader"));
    Kit::setBrandPanel(header, 18);
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(20, 16, 20, 16);
    auto *title = Kit::textLabel(PrayerTools::gregorianMonthName(today.month(), ar) + QLatin1Char(' ') +
                                     l10n::number(today.year()),
                                 Kit::TextStyle::Headline, Kit::Role::OnPrimary, header);
    title->setObjectName(QStringLiteral("timetableTitle"));
    hv->addWidget(title);
    if (const auto h = hijriFor(today, prefs.hijriAdjust())) {
        auto *sub = Kit::textLabel(PrayerTools::hijriMonthName(h->month, ar) + QLatin1Char(' ') +
                                       l10n::number(h->year) + QLatin1Char(' ') + l10n::tr("هـ", "AH"),
                                   Kit::TextStyle::Subtitle, Kit::Role::BrandGold, header);
        sub->setObjectName(QStringLiteral("timetableHijri"));
        hv->addWidget(sub);
    }
    m_body->addWidget(header);

    const QStringList names = {PrayerNames::fajr, PrayerNames::dhuhr, PrayerNames::asr, PrayerNames::maghrib,
                               PrayerNames::isha};
    const auto rows = PrayerTools::monthTimetable(
        m_lat, m_lng, today, m_zone, prefs.method(), prefs.madhab(),
        [&prefs](const QString &n) { return prefs.offset(n); }, ar, use24);
    m_rows = rows.size();
    const QColor acc = Kit::color(Kit::Role::Primary, this);
    for (const PrayerTools::TimetableRow &r : rows) {
        auto *c = new Card(this);
        if (r.isToday)
            c->setTint(acc);
        c->setRadius(14);
        c->setObjectName(QStringLiteral("timetableDay%1").arg(r.day));
        c->setProperty("today", r.isToday);
        auto *v = new QVBoxLayout(c);
        v->setContentsMargins(12, 10, 12, 10);
        v->setSpacing(8);
        auto *top = new QHBoxLayout;
        auto *day = new QLabel(l10n::number(r.day), c);
        day->setFixedSize(38, 38);
        day->setAlignment(Qt::AlignCenter);
        Kit::setBadge(day, Kit::Role::Primary, r.isToday);
        top->addWidget(day);
        top->addWidget(
            Kit::textLabel(ar ? PrayerTools::weekdayAr(r.weekday) : PrayerTools::weekdayEn(r.weekday),
                           Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c),
            1);
        if (r.isToday) {
            auto *badge = new QLabel(l10n::tr("اليوم", "Today"), c);
            badge->setObjectName(QStringLiteral("todayBadge"));
            Kit::setBadge(badge, Kit::Role::Primary, true);
            top->addWidget(badge);
        }
        v->addLayout(top);
        if (r.sunless) {
            auto *none =
                Kit::textLabel(l10n::tr("لا تشرق الشمس أو لا تغرب هنا في هذا اليوم، فلا مواقيت له.",
                                        "The sun does not rise or set here this day: no prayer times."),
                               Kit::TextStyle::Small, Kit::Role::Muted, c);
            none->setObjectName(QStringLiteral("timetableSunless"));
            v->addWidget(none);
            m_body->addWidget(c);
            continue;
        }
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        for (int i = 0; i < 5; ++i) {
            auto *n =
                Kit::textLabel(ar ? names[i] : l10n::prayerNameLabel(QLocale(QLocale::English), names[i]),
                               Kit::TextStyle::Caption, Kit::Role::Muted, c);
            n->setAlignment(Qt::AlignCenter);
            auto *t = Kit::textLabel(l10n::digits(r.times.value(i)), Kit::TextStyle::BodyStrong,
                                     Kit::Role::OnSurface, c);
            t->setAlignment(Qt::AlignCenter);
            t->setWordWrap(false);
            grid->addWidget(n, 0, i);
            grid->addWidget(t, 1, i);
            grid->setColumnStretch(i, 1);
        }
        v->addLayout(grid);
        m_body->addWidget(c);
    }
    m_body->addStretch();
}
