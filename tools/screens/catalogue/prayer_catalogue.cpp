// The prayer area's entries in the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/clock/app_clock.h"
#include "core/location/device_location.h"
#include "core/location/world_cities.h"
#include "core/prayer/prayer_prefs.h"
#include "features/prayer/mosques_screen.h"
#include "features/prayer/prayer_feature.h"
#include "features/prayer/prayer_screen.h"
#include "features/prayer/prayer_sheets.h"
#include "features/prayer/timetable_screen.h"
#include "features/prayer/tool_screens.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <ctime>

namespace {
// A position service that knows one place, or none.
class FixedPosition : public PositionSource {
  public:
    explicit FixedPosition(std::optional<GeoPoint> p) : m_p(p) {}
    QCoro::Task<Permission> checkPermission() override { co_return Permission::WhileInUse; }
    QCoro::Task<Permission> requestPermission() override { co_return Permission::WhileInUse; }
    QCoro::Task<std::optional<GeoPoint>> currentPosition(std::chrono::milliseconds) override {
        co_return std::optional<GeoPoint>(m_p);
    }
    QCoro::Task<std::optional<GeoPoint>> lastKnownPosition() override {
        co_return std::optional<GeoPoint>(m_p);
    }

  private:
    std::optional<GeoPoint> m_p;
};

// A city as the city search stores it, with its own clock: the times read as
// they do there whatever the machine's zone, and so does "now".
void searchedCity(const QString &name) {
    PrayerPrefs::instance().load();
    const WorldCityTablePtr table = WorldCityTable::fromResource();
    const QList<WorldCity> found = table ? table->search(name, 1) : QList<WorldCity>();
    if (found.isEmpty())
        qFatal("%s is not in the city table", qPrintable(name));
    const WorldCity &c = found.first();
    qputenv("TZ", c.timeZone.toUtf8());
    tzset();
    PrayerPrefs::instance().setLocation(
        ManualLocation{c.arabicName.isEmpty() ? c.name : c.arabicName, c.latitude, c.longitude,
                       c.arabicName.isEmpty() ? QString() : c.name, c.timeZone});
}

// Tromsø on a day of its polar night: the sun does not rise, no times.
void tromsoInThePolarNight(ScreenEnv &) {
    searchedCity(QStringLiteral("Tromsø"));
    const QTimeZone oslo("Europe/Oslo");
    Clock::setApp({[oslo] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0), oslo); }, oslo});
}

void riyadh(ScreenEnv &) {
    searchedCity(QStringLiteral("Riyadh"));
    PrayerPrefs::instance().setNotifyEnabled(true);
    PrayerPrefs::instance().setOffset(QStringLiteral("العشاء"), 3);
    PrayerPrefs::instance().setIqamaGap(QStringLiteral("الظهر"), 10);
}

void consentGiven(ScreenEnv &env) {
    env.prefs->setBool(QStringLiteral("location_disclosure_accepted"), true);
    DeviceLocation::setSource(std::make_shared<FixedPosition>(GeoPoint{24.7136, 46.6753}));
}

PrayerScreen *openPrayer(ScreenEnv &env) {
    FeatureScreens::open(env.window, QStringLiteral("prayer"));
    return env.window->findChild<PrayerScreen *>();
}

bool prayerLoaded(ScreenEnv &env, QWidget *) {
    auto *s = env.window->findChild<PrayerScreen *>();
    return s && !s->isLoading();
}

// Opens the prayer screen, waits for its times, then presses a control.
QWidget *openThen(ScreenEnv &env, const std::function<void(PrayerScreen *)> &press) {
    PrayerScreen *s = openPrayer(env);
    if (!s || !QTest::qWaitFor([s] { return !s->isLoading(); }, 10000))
        return nullptr;
    press(s);
    QTest::qWait(100);
    return s;
}

bool hasChild(ScreenEnv &env, const char *name) {
    return env.window->findChild<QWidget *>(QString::fromLatin1(name)) != nullptr;
}

void click(QWidget *root, const QString &name) {
    if (auto *w = root->window()->findChild<QWidget *>(name))
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

ScreenRegistrar prayerScreens({
    {"prayer", "", riyadh, [](ScreenEnv &env) -> QWidget * { return openPrayer(env); }, prayerLoaded},
    {"prayer_no_place", "",
     [](ScreenEnv &env) {
         env.prefs->setBool(QStringLiteral("location_disclosure_accepted"), true);
         DeviceLocation::setSource(std::make_shared<FixedPosition>(std::nullopt));
     },
     [](ScreenEnv &env) -> QWidget * { return openPrayer(env); }, prayerLoaded},
    {"location_consent", "",
     [](ScreenEnv &) {
         DeviceLocation::setSource(std::make_shared<FixedPosition>(GeoPoint{24.7136, 46.6753}));
     },
     [](ScreenEnv &env) -> QWidget * { return openPrayer(env); },
     [](ScreenEnv &env, QWidget *) { return hasChild(env, "locationConsent"); }},
    {"prayer_config", "", riyadh,
     [](ScreenEnv &env) {
         return openThen(env,
                         [](PrayerScreen *s) { QTest::mouseClick(s->settingsButton(), Qt::LeftButton); });
     },
     [](ScreenEnv &env, QWidget *) { return hasChild(env, "prayerConfigSheet"); }},
    {"prayer_city_search", "", riyadh,
     [](ScreenEnv &env) {
         return openThen(env, [](PrayerScreen *s) {
             QTest::mouseClick(s->settingsButton(), Qt::LeftButton);
             QTest::qWait(100);
             click(s, QStringLiteral("locationCard"));
         });
     },
     [](ScreenEnv &env, QWidget *) { return hasChild(env, "citySearchDialog"); }},
    // The search with results from the world table, typed as a user would.
    {"prayer_city_results", "", riyadh,
     [](ScreenEnv &env) {
         return openThen(env, [](PrayerScreen *s) {
             QTest::mouseClick(s->settingsButton(), Qt::LeftButton);
             QTest::qWait(100);
             click(s, QStringLiteral("locationCard"));
             auto *dialog = s->window()->findChild<CitySearchDialog *>();
             if (!dialog || !QTest::qWaitFor([dialog] { return dialog->isReady(); }, 10000))
                 return;
             QTest::keyClicks(dialog->field(), QStringLiteral("Man"));
         });
     },
     [](ScreenEnv &env, QWidget *) {
         auto *list = env.window->findChild<QListWidget *>(QStringLiteral("cityResults"));
         return list && list->count() > 0;
     }},
    {"prayer_per_prayer", "", riyadh,
     [](ScreenEnv &env) {
         return openThen(
             env, [](PrayerScreen *s) { click(s, QStringLiteral("customize_") + QStringLiteral("الظهر")); });
     },
     [](ScreenEnv &env, QWidget *) { return hasChild(env, "prayerSettingsSheet"); }},
    {"azan_choice", "", riyadh,
     [](ScreenEnv &env) {
         return openThen(env, [](PrayerScreen *s) {
             click(s, QStringLiteral("customize_") + QStringLiteral("الفجر"));
             QTest::qWait(100);
             click(s, QStringLiteral("perPrayerSound"));
         });
     },
     [](ScreenEnv &env, QWidget *) { return hasChild(env, "azanChoiceSheet"); }},
    {"timetable", "", riyadh,
     [](ScreenEnv &env) {
         return openThen(env,
                         [](PrayerScreen *s) { QTest::mouseClick(s->timetableButton(), Qt::LeftButton); });
     },
     [](ScreenEnv &env, QWidget *) { return env.window->findChild<PrayerTimetableScreen *>() != nullptr; }},
    {"prayer_sunless", "", tromsoInThePolarNight, [](ScreenEnv &env) -> QWidget * { return openPrayer(env); },
     prayerLoaded},
    {"timetable_sunless", "", tromsoInThePolarNight,
     [](ScreenEnv &env) {
         return openThen(env,
                         [](PrayerScreen *s) { QTest::mouseClick(s->timetableButton(), Qt::LeftButton); });
     },
     [](ScreenEnv &env, QWidget *) { return env.window->findChild<PrayerTimetableScreen *>() != nullptr; }},
    {"mosques", "",
     [](ScreenEnv &env) {
         consentGiven(env);
         env.backend->installPrayerRoutes();
         env.backend->overpassDefault = QJsonDocument::fromJson(R"({"elements":[
             {"type":"node","lat":24.7150,"lon":46.6760,"tags":{"name":"جامع الحي"}},
             {"type":"way","center":{"lat":24.7190,"lon":46.6800},"tags":{"name":"Neighbourhood Mosque"}},
             {"type":"node","lat":24.7300,"lon":46.6900,"tags":{}}]})")
                                            .object();
         MosquesScreen::serviceOptions().endpoints = {
             QUrl(env.backend->origin() + "/overpass/a/api/interpreter")};
     },
     [](ScreenEnv &env) -> QWidget * {
         FeatureScreens::open(env.window, QStringLiteral("mosques"));
         return env.window->findChild<MosquesScreen *>();
     },
     [](ScreenEnv &, QWidget *w) { return !static_cast<MosquesScreen *>(w)->isLoading(); }},
    {"hijri_events",
     "",
     {},
     [](ScreenEnv &env) -> QWidget * { return FeatureScreens::open(env.window, QStringLiteral("hijri")); },
     {}},
    {"zakat",
     "",
     {},
     [](ScreenEnv &env) -> QWidget * {
         QWidget *page = FeatureScreens::open(env.window, QStringLiteral("zakat"));
         if (auto *z = page->findChild<ZakatScreen *>()) {
             z->field(0)->setText(QStringLiteral("30000"));
             z->field(5)->setText(QStringLiteral("2000"));
             z->field(6)->setText(QStringLiteral("300"));
             z->calculateButton()->click();
         }
         return page;
     },
     {}},
    {"fasting",
     "",
     [](ScreenEnv &env) {
         const QDate t = QDate::currentDate();
         QStringList days;
         for (int d : {2, 5, 9, 13, 14, 15})
             days << QStringLiteral("%1-%2-%3")
                         .arg(t.year())
                         .arg(t.month(), 2, 10, QLatin1Char('0'))
                         .arg(d, 2, 10, QLatin1Char('0'));
         env.prefs->setStringList(QStringLiteral("fasting_days"), days);
     },
     [](ScreenEnv &env) -> QWidget * { return FeatureScreens::open(env.window, QStringLiteral("fasting")); },
     {}},
    {"qibla", "", riyadh,
     [](ScreenEnv &env) -> QWidget * {
         FeatureScreens::open(env.window, QStringLiteral("qibla"));
         return env.window->findChild<QiblaScreen *>();
     },
     [](ScreenEnv &, QWidget *w) { return !static_cast<QiblaScreen *>(w)->isLoading(); }},
});
} // namespace
