#include "core/utils/assets_path.h"
#include "core/utils/breakpoints.h"
#include "core/utils/internet_connection.h"
#include "core/utils/number_utils.h"
#include "core/utils/toast_utils.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
class FakeMonitor : public ConnectivityMonitor {
  public:
    QStringList now;
    QStringList checkConnectivity() override { return now; }
    void change(const QStringList &kinds) { emit connectivityChanged(kinds); }
};
} // namespace

TEST(Digits, LanguageTablesAndArabicIndicConversions) {
    using namespace ConvertNumberExtension;
    struct Case {
        const char *code;
        QString expected;
    } cases[] = {{"ar", "ص ١٢ - ٠٩"}, {"en", "ص 12 - 09"}, {"bn", "ص ১২ - ০৯"},
                 {"ur", "ص ۱۲ - ۰۹"}, {"fr", "ص 12 - 09"}, {"", "ص 12 - 09"}};
    for (const Case &c : cases)
        EXPECT_EQ(convertNumbersAccordingToLang("ص 12 - 09", c.code), c.expected) << c.code;
    using namespace ConvertArabicToEnglishNumbersExtension;
    EXPECT_EQ(convertEnglishNumbersToArabic("a0123456789"), QStringLiteral("a٠١٢٣٤٥٦٧٨٩"));
    EXPECT_EQ(convertArabicNumbersToEnglish("١٢٣ ۱۲"), QStringLiteral("123 ۱۲"));
}

TEST(Direction, RightToLeftTexts) {
    struct Case {
        QString text;
        bool rtl;
    } cases[] = {{"Maududi (UR)", true}, {"Maududi", false}, {"تفسير", true},
                 {"שלום", true},         {"", false},        {"Saheeh ﷺ", true}};
    for (const Case &c : cases) {
        EXPECT_EQ(StringExtension::isRtlLanguage(c.text), c.rtl) << c.text.toStdString();
        EXPECT_EQ(ContextExtensions::alignmentLayoutWPassLang(c.text),
                  c.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

TEST(Responsive, BreakpointsAndOrientation) {
    struct Case {
        double w;
        bool mobile, mobileLarge, tablet, desktop;
    } cases[] = {{400, true, true, true, false},
                 {401, false, true, true, false},
                 {465, false, true, true, false},
                 {1023, false, false, true, false},
                 {1024, false, false, false, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(Responsive::isMobile(c.w), c.mobile) << c.w;
        EXPECT_EQ(Responsive::isMobileLarge(c.w), c.mobileLarge) << c.w;
        EXPECT_EQ(Responsive::isTablet(c.w), c.tablet) << c.w;
        EXPECT_EQ(Responsive::isDesktop(c.w), c.desktop) << c.w;
    }
    EXPECT_EQ(UiHelper::currentOrientation(1, 2, QSizeF(400, 800)), 1);
    EXPECT_EQ(UiHelper::currentOrientation(1, 2, QSizeF(800, 400)), 2);
    EXPECT_EQ(AssetsPath::sajdaIcon(), "packages/surafolio/assets/svg/sajdaIcon.svg");
}

TEST(Connectivity, KindsMapToStatusAndReachTheController) {
    struct Case {
        QStringList kinds;
        ConnectivityStatus status;
    } cases[] = {{{"wifi", "mobile"}, ConnectivityStatus::phoneData},
                 {{"none"}, ConnectivityStatus::disconnected},
                 {{}, ConnectivityStatus::disconnected},
                 {{"ethernet"}, ConnectivityStatus::connected},
                 {{"vpn", "none"}, ConnectivityStatus::connected}};
    for (const Case &c : cases)
        EXPECT_EQ(InternetConnectionService::statusFor(c.kinds), c.status) << c.kinds.join(',').toStdString();

    FakeMonitor monitor;
    monitor.now = {"mobile"};
    InternetConnectionService service(&monitor);
    EXPECT_EQ(service.status(), ConnectivityStatus::connected); // until the first check
    service.init();
    EXPECT_EQ(service.status(), ConnectivityStatus::phoneData);
    InternetConnectionController controller(&service);
    EXPECT_TRUE(controller.isConnected());
    EXPECT_TRUE(controller.isPhoneData());
    monitor.change({"none"});
    EXPECT_FALSE(controller.isConnected());
    monitor.change({"wifi"});
    EXPECT_TRUE(controller.isConnected());
    EXPECT_FALSE(controller.isPhoneData());
    service.close();
    int sent = 0;
    QObject::connect(&service, &InternetConnectionService::connectionStream, [&sent] { ++sent; });
    monitor.change({"none"});
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(controller.isConnected());
}

TEST(Toast, ShownOnTheContextOrTheGlobalContextElseDropped) {
    ToastUtils &toasts = ToastUtils::instance();
    toasts.setGlobalContextProvider({});
    toasts.showToast(nullptr, "x");
    EXPECT_EQ(toasts.currentToast(), nullptr);

    QWidget window;
    window.resize(400, 300);
    window.show();
    toasts.showToast(&window, QStringLiteral("لا يوجد اتصال بالإنترنت"));
    auto *label = qobject_cast<QLabel *>(toasts.currentToast());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("لا يوجد اتصال بالإنترنت"));
    EXPECT_EQ(label->window(), &window);
    EXPECT_LE(label->geometry().bottom(), window.height());

    // A closed screen falls back to the navigation layer's context.
    auto *closed = new QWidget;
    toasts.setGlobalContextProvider([&window] { return &window; });
    toasts.showToast(closed, "later");
    delete closed;
    ASSERT_NE(toasts.currentToast(), nullptr);
    EXPECT_EQ(toasts.currentToast()->window(), &window);
    toasts.setGlobalContextProvider({});
}
