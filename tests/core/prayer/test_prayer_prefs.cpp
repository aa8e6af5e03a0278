#include "core/prayer/prayer_prefs.h"
#include "core/prayer/prayer_service.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PrayerPrefsTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store;
    void SetUp() override { store = std::make_unique<PreferenceStore>(dir.filePath("p.sqlite")); }
    std::unique_ptr<PrayerPrefs> loaded() {
        auto p = std::make_unique<PrayerPrefs>(store.get());
        p->load();
        return p;
    }
};

} // namespace

TEST_F(PrayerPrefsTest, FreshInstallDefaults) {
    auto p = loaded();
    EXPECT_TRUE(p->isLoaded());
    EXPECT_EQ(p->method(), "umm_al_qura");
    EXPECT_EQ(p->madhab(), "shafi");
    EXPECT_FALSE(p->notifyEnabled());
    EXPECT_EQ(p->reminderMinutes(), 0);
    EXPECT_TRUE(p->azanSoundEnabled());
    EXPECT_EQ(p->azanId(), "azan1");
    EXPECT_FALSE(p->customAzanPath().has_value());
    EXPECT_EQ(p->hijriAdjust(), 0);
    EXPECT_FALSE(p->manualLocation().has_value());
    EXPECT_TRUE(p->offsets().isEmpty() && p->azanPaths().isEmpty() && p->iqamaPaths().isEmpty() &&
                p->iqamaGaps().isEmpty());
}

TEST_F(PrayerPrefsTest, SettersClampAndNeverStoreZero) {
    auto p = loaded();
    const QString fajr = PrayerNames::fajr;
    struct Case {
        std::function<void()> set;
        const char *key;
        QString stored;
    };
    const Case cases[] = {
        {[&] { p->setOffset(fajr, 45); }, "prayer_offsets_json", QStringLiteral("{\"الفجر\":30}")},
        {[&] { p->setOffset(fajr, -31); }, "prayer_offsets_json", QStringLiteral("{\"الفجر\":-30}")},
        {[&] { p->setOffset(fajr, 0); }, "prayer_offsets_json", "{}"},
        {[&] { p->setIqamaGap(fajr, 90); }, "prayer_iqama_gap_json", QStringLiteral("{\"الفجر\":60}")},
        {[&] { p->setIqamaGap(fajr, -5); }, "prayer_iqama_gap_json", "{}"},
        {[&] { p->setAzanPath(fajr, QStringLiteral("azan3")); }, "prayer_azan_json",
         QStringLiteral("{\"الفجر\":\"azan3\"}")},
        {[&] { p->setAzanPath(fajr, QString()); }, "prayer_azan_json", "{}"},
    };
    for (const Case &c : cases) {
        c.set();
        EXPECT_EQ(store->getString(c.key), c.stored) << c.key;
    }
    p->setReminderMinutes(75);
    p->setHijriAdjust(3);
    EXPECT_EQ(store->getInt("prayer_reminder_minutes"), 60);
    EXPECT_EQ(store->getInt("prayer_hijri_adjust"), 2);
    p->setHijriAdjust(-9);
    EXPECT_EQ(p->hijriAdjust(), -2);
}

TEST_F(PrayerPrefsTest, CustomAzanPathSwitchesTheAzanId) {
    auto p = loaded();
    int notified = 0;
    QObject::connect(p.get(), &PrayerPrefs::changed, [&] { ++notified; });
    p->setCustomAzanPath("/home/u/azan.mp3");
    EXPECT_EQ(p->azanId(), "custom");
    EXPECT_EQ(store->getString("prayer_custom_azan_path"), "/home/u/azan.mp3");
    p->setCustomAzanPath("");
    EXPECT_EQ(p->azanId(), "azan1");
    EXPECT_FALSE(store->contains("prayer_custom_azan_path"));
    p->setAzanId("azan4");
    p->setCustomAzanPath("");
    EXPECT_EQ(store->getString("prayer_azan_id"), "azan4");
    EXPECT_EQ(notified, 4);
}

TEST_F(PrayerPrefsTest, LoadSkipsWhatItCannotRead) {
    store->setString("prayer_offsets_json",
                     QStringLiteral("{\"الفجر\":\"5\",\"العصر\":\"abc\",\"الظهر\":-3}"));
    store->setString("prayer_iqama_gap_json", "not json");
    store->setString("prayer_azan_json", "[1,2]");
    store->setString("prayer_iqama_json", QStringLiteral("{\"العشاء\":7}"));
    store->setString("prayer_manual_location_json", R"({"name":"Home","lat":"21.5"})");
    store->setInt("prayer_reminder_minutes", 99); // stored values are not clamped on load
    store->setString("prayer_method", "kuwait");
    auto p = loaded();
    EXPECT_EQ(p->offsets(), (QMap<QString, int>{{PrayerNames::fajr, 5}, {PrayerNames::dhuhr, -3}}));
    EXPECT_TRUE(p->iqamaGaps().isEmpty());
    EXPECT_TRUE(p->azanPaths().isEmpty());
    EXPECT_EQ(p->iqamaPath(PrayerNames::isha), "7");
    EXPECT_FALSE(p->manualLocation().has_value());
    EXPECT_EQ(p->reminderMinutes(), 99);
    EXPECT_EQ(p->method(), "kuwait");
}

TEST_F(PrayerPrefsTest, ManualLocationRoundTripsAndReloadFollowsTheStore) {
    auto p = loaded();
    p->setLocation(ManualLocation{QStringLiteral("مكة \"المكرمة\""), 21.427009, 39.828685});
    EXPECT_EQ(store->getString("prayer_manual_location_json"),
              QStringLiteral("{\"name\":\"مكة \\\"المكرمة\\\"\",\"lat\":21.427009,\"lng\":39.828685}"));
    p->setOffset(PrayerNames::asr, 4);

    PrayerPrefs other(store.get());
    other.load();
    EXPECT_EQ(other.manualLocation(), p->manualLocation());
    EXPECT_EQ(other.offset(PrayerNames::asr), 4);

    // Text coordinates are accepted.
    store->setString("prayer_manual_location_json", R"({"name":"X","lat":"25.5","lng":51})");
    store->remove("prayer_offsets_json");
    other.load(); // no-op once loaded
    EXPECT_EQ(other.offset(PrayerNames::asr), 4);
    other.reloadFromSync();
    EXPECT_EQ(other.offset(PrayerNames::asr), 0);
    EXPECT_EQ(other.manualLocation(), (ManualLocation{"X", 25.5, 51}));

    // After the user's data is deleted nothing of the old place remains.
    store->clear();
    other.reloadFromSync();
    EXPECT_FALSE(other.manualLocation().has_value());
    EXPECT_EQ(other.method(), "umm_al_qura");

    p->setLocation(std::nullopt);
    EXPECT_FALSE(store->contains("prayer_manual_location_json"));
}

TEST_F(PrayerPrefsTest, SearchedCityKeepsItsLatinNameAndZone) {
    auto p = loaded();
    const ManualLocation cairo{QStringLiteral("القاهرة"), 30.06263, 31.24967, QStringLiteral("Cairo"),
                               QStringLiteral("Africa/Cairo")};
    p->setLocation(cairo);
    EXPECT_EQ(store->getString("prayer_manual_location_json"),
              QStringLiteral("{\"name\":\"القاهرة\",\"lat\":30.06263,\"lng\":31.24967,\"name_en\":\"Cairo\","
                             "\"tz\":\"Africa/Cairo\"}"));
    PrayerPrefs other(store.get());
    other.load();
    EXPECT_EQ(other.manualLocation(), cairo);

    const QTimeZone device(QByteArrayLiteral("Asia/Riyadh"));
    EXPECT_EQ(cairo.zone(device).id(), QByteArrayLiteral("Africa/Cairo"));
    // No zone, an unknown one or one of the wrong type: the device's clock.
    for (const char *json :
         {R"({"name":"X","lat":1,"lng":2})", R"({"name":"X","lat":1,"lng":2,"tz":"Mars/Base"})",
          R"({"name":"X","lat":1,"lng":2,"tz":3,"name_en":[]})"}) {
        const auto loc = ManualLocation::fromJson(QString::fromUtf8(json));
        ASSERT_TRUE(loc) << json;
        EXPECT_EQ(loc->zone(device).id(), device.id()) << json;
        EXPECT_TRUE(loc->englishName.isEmpty());
    }
}

TEST_F(PrayerPrefsTest, InstanceUsesTheApplicationStore) {
    PreferenceStore::setInstance(store.get());
    PrayerPrefs::instance().load();
    PrayerPrefs::instance().setMethod("tehran");
    EXPECT_EQ(store->getString("prayer_method"), "tehran");
    PreferenceStore::setInstance(nullptr);
}

TEST(PrayerPrefsFailure, AFailedWriteReachesTheCallerAndMemoryKeepsTheValue) {
    PreferenceStore broken(QStringLiteral("/proc/no-such-folder/prefs.sqlite"));
    ASSERT_FALSE(broken.isOpen());
    PrayerPrefs p(&broken);
    p.load();
    int notified = 0;
    QObject::connect(&p, &PrayerPrefs::changed, [&] { ++notified; });
    EXPECT_FALSE(p.setMethod("kuwait"));
    EXPECT_FALSE(p.setOffset(PrayerNames::isha, 5));
    EXPECT_EQ(p.method(), "kuwait");
    EXPECT_EQ(p.offset(PrayerNames::isha), 5);
    EXPECT_EQ(notified, 2);
}
