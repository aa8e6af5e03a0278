#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/theme/app_theme.h"
#include "widgets/app_scope.h"
#include "widgets/modal_overlay.h"
#include "widgets/root_navigator.h"
#include "widgets/shared_views.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
TEST(AppThemeTest, SchemesComeFromTheSeedColours) {
    for (bool dark : {false, true}) {
        const ThemeData t = dark ? AppTheme::dark() : AppTheme::light();
        EXPECT_EQ(t.scheme.dark, dark);
        EXPECT_EQ(t.scheme.secondary.rgba(), 0xFFCDAD80u);
        // The primary keeps the seed's hue; surfaces are light or dark.
        EXPECT_NEAR(t.scheme.primary.hslHueF(), QColor::fromRgba(0xFF5B2E9D).hslHueF(), 0.03);
        EXPECT_EQ(t.scheme.surface.lightness() > 200, !dark);
        EXPECT_EQ(t.scheme.onSurface.lightness() > 200, dark);
        EXPECT_EQ(t.palette().color(QPalette::Window), t.scheme.surface);
    }
    const ThemeData custom = AppTheme::light(QColor(Qt::red), QColor(0, 120, 60));
    EXPECT_EQ(custom.scheme.secondary, QColor(Qt::red));
    EXPECT_NEAR(custom.scheme.primary.hslHueF(), QColor(0, 120, 60).hslHueF(), 0.03);
    EXPECT_EQ(AppPalette::ribbonViolet(2).alphaF(), 1.0);
    EXPECT_EQ(AppPalette::ribbonGold(-1).alpha(), 0);
}

class SharedViewsTest : public ::testing::Test {
  public:
    void SetUp() override {
        window.resize(600, 500);
        scope.attachTo(&window);
        nav = new RootNavigator(&window);
        nav->resize(600, 500);
        page = new QWidget;
        nav->push(page);
        window.show();
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }
    QWidget *overlayButton(const char *name) {
        return window.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    QString snackText() {
        auto *bar = window.findChild<QLabel *>(QStringLiteral("snackBar"));
        return bar ? bar->text() : QString();
    }

    QWidget window;
    AppScope scope{nullptr};
    RootNavigator *nav;
    QWidget *page;
};

TEST_F(SharedViewsTest, OfflineViewTextsAndRetry) {
    int retries = 0;
    OfflineView plain([&] { ++retries; });
    EXPECT_EQ(plain.messageText(), QStringLiteral("No internet connection."));
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    OfflineView arabic([] {});
    EXPECT_EQ(arabic.messageText(), QStringLiteral("لا يوجد اتصال بالإنترنت."));
    OfflineView custom([] {}, QStringLiteral("Server down"));
    EXPECT_EQ(custom.messageText(), QStringLiteral("Server down"));
    plain.findChild<QPushButton *>(QStringLiteral("offlineRetry"))->click();
    EXPECT_EQ(retries, 1);
}

TEST_F(SharedViewsTest, FlowingArtPaintsBlotsOnlyWhenItHasArea) {
    FlowingArt art(1.0, page);
    EXPECT_TRUE(art.testAttribute(Qt::WA_TransparentForMouseEvents));
    art.resize(0, 300);
    QImage empty(10, 10, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    art.render(&empty);
    EXPECT_EQ(empty.pixel(5, 5), 0u);

    art.resize(400, 400);
    QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    art.render(&img);
    // The violet blot sits at the top end, the gold one at the top start.
    const QColor violet = QColor::fromRgba(img.pixel(380, 20));
    const QColor gold = QColor::fromRgba(img.pixel(20, 64));
    EXPECT_GT(violet.alpha(), 10);
    EXPECT_GT(violet.blue(), violet.green());
    EXPECT_GT(gold.alpha(), 5);
    EXPECT_GT(gold.red(), gold.blue());
}

TEST_F(SharedViewsTest, FeatureConfirmAnswers) {
    struct {
        const char *name;
        std::function<void(SharedViewsTest &)> act;
        bool expected;
    } cases[] = {
        {"enable",
         [](SharedViewsTest &t) { QTest::mouseClick(t.overlayButton("alertConfirm"), Qt::LeftButton); },
         true},
        {"cancel",
         [](SharedViewsTest &t) { QTest::mouseClick(t.overlayButton("alertCancel"), Qt::LeftButton); },
         false},
        {"tap outside",
         [](SharedViewsTest &t) {
             auto *barrier = t.window.findChild<ModalOverlay *>();
             QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
         },
         false},
        {"escape",
         [](SharedViewsTest &t) {
             auto *barrier = t.window.findChild<ModalOverlay *>();
             QTest::keyClick(barrier, Qt::Key_Escape);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> result;
        auto run = [](QWidget *ctx, std::optional<bool> &out) -> QCoro::Task<> {
            out = co_await showFeatureConfirmDialog(ctx, QStringLiteral("رسالة"),
                                                    QStringLiteral("تسجيل التلاوة"));
        };
        run(page, result);
        ASSERT_NE(overlayButton("alertConfirm"), nullptr);
        // The actions in the interface language (English here).
        EXPECT_EQ(overlayButton("alertConfirm")->property("text").toString(), QStringLiteral("Enable"));
        EXPECT_EQ(overlayButton("alertCancel")->property("text").toString(), QStringLiteral("Cancel"));
        c.act(*this);
        QCoreApplication::processEvents();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct FakeSender : ReportSender {
    static inline QStringList sent;
    static inline bool fail = false;
    QCoro::Task<> report(int id, ReportContentType type) override {
        if (fail)
            throw std::runtime_error("offline");
        sent << QString::number(id) + ":" + reportContentWire(type);
        co_return;
    }
};

TEST_F(SharedViewsTest, ReportFlow) {
    const auto saved = ReportSender::factory;
    ReportSender::factory = [] { return std::make_unique<FakeSender>(); };
    const QString thanks = QStringLiteral("Thank you, your report was received.");
    const QString network = l10n::networkErrorText();
    struct {
        const char *name;
        int id;
        bool confirm;
        bool fail;
        QStringList sent;
        QString snack;
    } cases[] = {
        {"report", 7, true, false, {"7:janazah"}, thanks},
        {"cancel", 7, false, false, {}, {}},
        {"bad id", 0, true, false, {}, network},
        {"backend failure", 9, true, true, {}, network},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSender::sent.clear();
        FakeSender::fail = c.fail;
        for (auto *old : window.findChildren<QLabel *>(QStringLiteral("snackBar")))
            delete old;
        bool done = false;
        auto run = [](QWidget *ctx, int id, bool &flag) -> QCoro::Task<> {
            co_await showReportDialog(ctx, id, ReportContentType::janazah);
            flag = true;
        };
        run(page, c.id, done);
        QTest::mouseClick(overlayButton(c.confirm ? "alertConfirm" : "alertCancel"), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(done);
        EXPECT_EQ(FakeSender::sent, c.sent);
        EXPECT_EQ(snackText(), c.snack);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ReportSender::factory = saved;
}

TEST_F(SharedViewsTest, ReportButtonLabelAndDialog) {
    ReportButton button(ReportContentType::dua, 3, true, page);
    EXPECT_EQ(button.button()->text(), QStringLiteral("Report"));
    button.show();
    button.button()->click();
    ASSERT_NE(overlayButton("alertCancel"), nullptr);
    EXPECT_EQ(overlayButton("alertConfirm")->property("text").toString(), QStringLiteral("Report"));
    QTest::mouseClick(overlayButton("alertCancel"), Qt::LeftButton);
    QCoreApplication::processEvents();
}
} // namespace
