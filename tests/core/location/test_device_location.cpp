#include "core/l10n/l10n.h"
#include "core/location/device_location.h"
#include "core/location/location_disclosure.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using P = PositionSource::Permission;

// The error text of DeviceLocation::current, empty when it succeeds. The
// exception is caught inside a coroutine: a blocking wait would not carry it.
QCoro::Task<QString> failureOfCurrent() {
    try {
        co_await DeviceLocation::current();
    } catch (const LocationException &e) {
        co_return e.toString();
    }
    co_return QString();
}

// A scripted geolocation service that records what it was asked.
class FakeSource : public PositionSource {
  public:
    P state = P::WhileInUse;
    P afterRequest = P::Denied;
    std::optional<GeoPoint> fix;
    std::optional<GeoPoint> last;
    bool fixThrows = false;
    int requests = 0;
    int fixCalls = 0;

    QCoro::Task<P> checkPermission() override { co_return state; }
    QCoro::Task<P> requestPermission() override {
        ++requests;
        co_return afterRequest;
    }
    QCoro::Task<std::optional<GeoPoint>> currentPosition(std::chrono::milliseconds limit) override {
        ++fixCalls;
        EXPECT_EQ(limit.count(), 12000);
        if (fixThrows)
            throw std::runtime_error("service off");
        co_return std::optional<GeoPoint>(fix);
    }
    QCoro::Task<std::optional<GeoPoint>> lastKnownPosition() override {
        co_return std::optional<GeoPoint>(last);
    }
};

class DeviceLocationTest : public ::testing::Test {
  protected:
    std::shared_ptr<FakeSource> src = std::make_shared<FakeSource>();
    void SetUp() override { DeviceLocation::setSource(src); }
    void TearDown() override { DeviceLocation::setSource(nullptr); }

    QString failure() { return QCoro::waitFor(failureOfCurrent()); }
};

} // namespace

TEST_F(DeviceLocationTest, DeniedTwiceFailsWithoutAskingForAFix) {
    src->state = P::Denied;
    src->last = GeoPoint{1, 2};
    EXPECT_EQ(failure(), "LocationException: Could not get device location");
    EXPECT_EQ(src->requests, 1);
    EXPECT_EQ(src->fixCalls, 0);
    EXPECT_EQ(QCoro::waitFor(DeviceLocation::currentCountryCode()), std::nullopt);
}

TEST_F(DeviceLocationTest, FixThenLastKnownThenFailure) {
    src->state = P::Undetermined;
    src->fix = GeoPoint{21.42, 39.83};
    auto here = QCoro::waitFor(DeviceLocation::current());
    EXPECT_DOUBLE_EQ(here.latitude, 21.42);
    EXPECT_DOUBLE_EQ(here.longitude, 39.83);

    src->fix.reset();
    src->fixThrows = true;
    src->last = GeoPoint{25.0, 51.5};
    here = QCoro::waitFor(DeviceLocation::current());
    EXPECT_DOUBLE_EQ(here.latitude, 25.0);

    src->last.reset();
    EXPECT_EQ(failure(), "LocationException: Could not get device location");
    // A position never yields a country in this build.
    src->fix = GeoPoint{21.42, 39.83};
    src->fixThrows = false;
    EXPECT_EQ(QCoro::waitFor(DeviceLocation::currentCountryCode()), std::nullopt);
}

TEST(QtPositionSource, MissingPluginMeansNoLocation) {
    DeviceLocation::setSource(std::make_shared<QtPositionSource>("no-such-plugin"));
    EXPECT_EQ(QCoro::waitFor(failureOfCurrent()), "LocationException: Could not get device location");
    DeviceLocation::setSource(nullptr);
}

TEST(DeviceLocation, MapUrlUsesShortestDigits) {
    const struct {
        double lat, lng;
        const char *tail;
    } cases[] = {{21.427009, 39.828685, "/maps/search/?api=1&query=21.427009,39.828685"},
                 {25, -0.1, "query=25.0,-0.1"},
                 {0.1 + 0.2, 3, "query=0.30000000000000004,3.0"}};
    for (const auto &c : cases) {
        const QString url = DeviceLocation{c.lat, c.lng}.mapUrl();
        EXPECT_TRUE(url.endsWith(QLatin1String(c.tail))) << url.toStdString();
    }
}

namespace {
class ScriptedPrompt : public ConsentPrompt {
  public:
    bool shown = true;
    std::optional<bool> arabic = false; // nullopt: the interface language
    std::optional<bool> answer;
    int asked = 0;
    QStringList lastTexts;
    bool isShown() const override { return shown; }
    bool isArabic() const override { return arabic ? arabic.value() : ConsentPrompt::isArabic(); }
    QCoro::Task<std::optional<bool>> ask(const QString &t, const QString &b, const QString &no,
                                         const QString &yes) override {
        ++asked;
        lastTexts = {t, b, no, yes};
        co_return answer;
    }
};

class DisclosureTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store;
    void SetUp() override {
        store = std::make_unique<PreferenceStore>(dir.filePath("p.sqlite"));
        PreferenceStore::setInstance(store.get());
    }
    void TearDown() override { PreferenceStore::setInstance(nullptr); }
};
} // namespace

TEST_F(DisclosureTest, OnlyAgreeingIsStored) {
    ScriptedPrompt prompt;
    prompt.answer = std::nullopt; // dismissed
    EXPECT_FALSE(QCoro::waitFor(LocationDisclosure::ensure(prompt)));
    prompt.answer = false;
    prompt.arabic = true;
    EXPECT_FALSE(QCoro::waitFor(LocationDisclosure::ensure(prompt)));
    EXPECT_EQ(prompt.lastTexts.at(0), QStringLiteral("استخدام الموقع"));
    EXPECT_EQ(prompt.lastTexts.at(2), QStringLiteral("لا، شكراً"));
    EXPECT_FALSE(store->contains("location_disclosure_accepted"));
    EXPECT_EQ(prompt.asked, 2);

    prompt.arabic = false;
    prompt.answer = true;
    EXPECT_TRUE(QCoro::waitFor(LocationDisclosure::ensure(prompt)));
    EXPECT_EQ(prompt.lastTexts.at(3), "I agree");
    EXPECT_EQ(store->getBool("location_disclosure_accepted"), true);

    // Once stored: no dialog, even from a screen that is gone.
    prompt.shown = false;
    EXPECT_TRUE(QCoro::waitFor(LocationDisclosure::ensure(prompt)));
    EXPECT_EQ(prompt.asked, 3);
    EXPECT_TRUE(QCoro::waitFor(LocationDisclosure::isAccepted()));
}

TEST_F(DisclosureTest, FollowsTheInterfaceLanguageByDefault) {
    ScriptedPrompt prompt;
    prompt.arabic = std::nullopt;
    for (const auto &[locale, title] :
         {std::pair{std::optional<QLocale>(), QStringLiteral("استخدام الموقع")},
          std::pair{std::optional<QLocale>(QLocale(QLocale::English)), QStringLiteral("Location use")}}) {
        l10n::setCurrentLocale(locale);
        EXPECT_FALSE(QCoro::waitFor(LocationDisclosure::ensure(prompt)));
        EXPECT_EQ(prompt.lastTexts.value(0), title);
    }
    l10n::setCurrentLocale(std::nullopt);
}

TEST_F(DisclosureTest, ScreenGoneAnswersFalseWithoutDialog) {
    ScriptedPrompt prompt;
    prompt.shown = false;
    prompt.answer = true;
    EXPECT_FALSE(QCoro::waitFor(LocationDisclosure::ensure(prompt)));
    EXPECT_EQ(prompt.asked, 0);
}
