#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/device/device_identity.h"
#include "core/l10n/l10n.h"
#include "core/location/device_location.h"
#include "features/account/profile_screen.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

using namespace std::chrono_literals;

namespace {
class FixedPosition : public PositionSource {
public:
    std::optional<GeoPoint> fix;
    QCoro::Task<Permission> checkPermission() override { co_return Permission::WhileInUse; }
    QCoro::Task<Permission> requestPermission() override { co_return Permission::WhileInUse; }
    QCoro::Task<std::optional<GeoPoint>> currentPosition(std::chrono::milliseconds) override { co_return fix; }
    QCoro::Task<std::optional<GeoPoint>> lastKnownPosition() override { co_return std::nullopt; }
};

class ProfileScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QLocale::English));
        PreferenceStore::setInstance(&prefs);
        prefs.setString("device_id", "0123456789abcdef");
        device.load();
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        prefs.setString("api_base_url", backend.baseUrl());
        backend.installContentRoutes();
        imam = backend.addUser("Imam", "imam@example.org", "password-1", "emam");
        user = backend.addUser("User", "user@example.org", "password-1");
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(10000ms, 10ms);
        auth = std::make_unique<AuthService>(api, tokens, &prefs);
        position = std::make_shared<FixedPosition>();
        DeviceLocation::setSource(position);
        window.resize(420, 860);
        new QVBoxLayout(&window);
        window.show();
    }
    void TearDown() override {
        delete screen;
        DeviceLocation::setSource(nullptr);
        auth.reset();
        PreferenceStore::setInstance(nullptr);
        l10n::setCurrentLocale(std::nullopt);
    }
    void signIn(const QString &email) { QCoro::waitFor(auth->login(email, "password-1")); }
    ProfileScreen *open() {
        // The service keeps the address the client already has.
        auto service = std::make_unique<ProfileService>(&api, &prefs, &device);
        screen = new ProfileScreen(*auth, std::move(service), &device, &window);
        window.layout()->addWidget(screen);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !screen->loading(); }, 20000));
        return screen;
    }
    template <class W> W *find(const QString &name) const { return screen->findChild<W *>(name); }
    QString labelText(const QString &name) const {
        auto *l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
    QString snack() const {
        const auto bars = window.findChildren<QLabel *>("snackBar");
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
    void storeProfile(const QJsonObject &p) { backend.profiles.insert("0123456789abcdef", p); }

    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
    DeviceIdentity device{&prefs};
    TestBackend backend;
    int imam = 0, user = 0;
    ApiClient api;
    MemoryTokenStore tokens{true};
    std::unique_ptr<AuthService> auth;
    std::shared_ptr<FixedPosition> position;
    QWidget window;
    QPointer<ProfileScreen> screen;
};
} // namespace

TEST(ProfileMatching, EitherNameGivesTheArabicTableEntry) {
    const QString kuwait = QStringLiteral("الكويت");
    EXPECT_EQ(ProfileScreen::matchCountry(QString("Kuwait")), kuwait);
    EXPECT_EQ(ProfileScreen::matchCountry(kuwait), kuwait);
    EXPECT_FALSE(ProfileScreen::matchCountry(QString("Atlantis")));
    EXPECT_FALSE(ProfileScreen::matchCountry(std::nullopt));
    EXPECT_EQ(ProfileScreen::matchCity(kuwait, QString("Al Jahra")), QStringLiteral("الجهراء"));
    EXPECT_FALSE(ProfileScreen::matchCity(kuwait, QString("Riyadh")));
    EXPECT_FALSE(ProfileScreen::matchCity(QString("Atlantis"), QString("Al Jahra")));
}

TEST_F(ProfileScreenTest, ImamSeesTheStoredProfileInTableTerms) {
    signIn("imam@example.org");
    storeProfile({{"full_name", "Yusuf"}, {"country", "Kuwait"}, {"city", "Riyadh"}, {"masjid", "Al-Noor"},
                  {"map_url", "https://maps.example/?q=1"}, {"lat", 29.3375}, {"lng", 47.6581}});
    open();
    EXPECT_FALSE(screen->loadFailed());
    EXPECT_EQ(find<QLineEdit>("profileName")->text(), "Yusuf");
    EXPECT_EQ(find<QLineEdit>("profileMasjid")->text(), "Al-Noor");
    EXPECT_EQ(find<QComboBox>("profileCountry")->currentData().toString(), QStringLiteral("الكويت"));
    EXPECT_FALSE(screen->city()); // not a Kuwaiti city
    EXPECT_TRUE(find<QComboBox>("profileCity")->isEnabled());
    EXPECT_EQ(labelText("profileLocationText"), "Location: 29.33750, 47.65810");
    EXPECT_EQ(labelText("roleLabel"), "Imam");
    EXPECT_EQ(labelText("profileDeviceId"), QStringLiteral("01234567…"));
    EXPECT_NE(find<QPushButton>("profileOpenMap"), nullptr);
}

TEST_F(ProfileScreenTest, UnreadableLatitudeReadsAsLocationSet) {
    signIn("imam@example.org");
    storeProfile({{"map_url", "https://maps.example/?q=1"}, {"lat", "north"}, {"lng", 47.5}});
    open();
    EXPECT_EQ(labelText("profileLocationText"), "Location set");
}

TEST_F(ProfileScreenTest, WithoutTheImamRoleOnlyTheCardsShowButTheProfileIsAsked) {
    signIn("user@example.org");
    open();
    EXPECT_EQ(find<QWidget>("profileInfoCard"), nullptr);
    EXPECT_NE(find<QPushButton>("profileActivate"), nullptr);
    EXPECT_EQ(labelText("roleLabel"), "User");
    EXPECT_EQ(backend.requestsTo("/api/profile").size(), 1);
}

TEST_F(ProfileScreenTest, FailedLoadBlocksSavingUntilARetryLoads) {
    signIn("imam@example.org");
    storeProfile({{"full_name", "Yusuf"}});
    backend.addFault("GET", "/api/profile", Fault{Fault::Status, 500});
    open();
    EXPECT_TRUE(screen->loadFailed());
    EXPECT_EQ(find<QPushButton>("profileSave"), nullptr);
    QCoro::waitFor(screen->save()); // refused: an empty form must not overwrite the stored one
    EXPECT_TRUE(backend.requestsTo("/api/profile").size() == 1);

    find<QPushButton>("profileRetry")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !screen->loading() && find<QLineEdit>("profileName"); }, 20000));
    EXPECT_FALSE(screen->loadFailed());
    EXPECT_EQ(find<QLineEdit>("profileName")->text(), "Yusuf");
}

TEST_F(ProfileScreenTest, SavingSendsTheFormAndNoCoordinatesWithoutAPosition) {
    signIn("imam@example.org");
    open();
    find<QLineEdit>("profileName")->setText("  Yusuf ");
    screen->setCountry(QStringLiteral("الكويت"));
    screen->setCity(QStringLiteral("الجهراء"));
    QCoro::waitFor(screen->save());
    const QJsonObject sent = QJsonDocument::fromJson(backend.requestsTo("/api/profile").last().body).object();
    EXPECT_EQ(sent.value("full_name"), "Yusuf");
    EXPECT_EQ(sent.value("city"), QStringLiteral("الجهراء"));
    EXPECT_FALSE(sent.contains("lat"));
    EXPECT_FALSE(sent.contains("lng"));
    EXPECT_EQ(snack(), "Profile saved.");
    EXPECT_FALSE(screen->saving());

    screen->setCountry(QStringLiteral("السعودية"));
    EXPECT_FALSE(screen->city()); // a new country clears the city
    backend.addFault("POST", "/api/profile", Fault{Fault::Status, 500});
    QCoro::waitFor(screen->save());
    EXPECT_EQ(snack(), "Could not save, please try again.");
    EXPECT_EQ(find<QLineEdit>("profileName")->text(), "  Yusuf "); // the form is left as it was
}

TEST_F(ProfileScreenTest, LocatingKeepsThePositionAndItsMapLink) {
    signIn("imam@example.org");
    prefs.setBool("location_disclosure_accepted", true);
    open();
    position->fix = GeoPoint{21.4225, 39.8262};
    QCoro::waitFor(screen->captureLocation());
    EXPECT_EQ(snack(), "Your location was set.");
    EXPECT_EQ(labelText("profileLocationText"), "Location: 21.42250, 39.82620");
    QCoro::waitFor(screen->save());
    const QJsonObject sent = QJsonDocument::fromJson(backend.requestsTo("/api/profile").last().body).object();
    EXPECT_EQ(sent.value("lat").toDouble(), 21.4225);
    EXPECT_FALSE(sent.value("map_url").toString().isEmpty());

    position->fix.reset();
    QCoro::waitFor(screen->captureLocation());
    EXPECT_EQ(snack(), "Could not get device location");
    EXPECT_EQ(labelText("profileLocationText"), "Location: 21.42250, 39.82620");
}
