// Saves screenshots of the first-run screens (splash, language gate, each
// onboarding page) and the home shell with the mushaf, in Arabic and
// English, light and dark, for review.
// Usage: app_screenshots <output folder>
#include "app/nuravo_app.h"
#include "core/settings/app_settings.h"
#include "features/onboarding/language_gate_screen.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/onboarding/page_view.h"
#include "features/onboarding/splash_screen.h"
#include "features/reader/mushaf_page.h"
#include "preference_store.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"
#include "widgets/modal_overlay.h"
#include "widgets/root_navigator.h"
#include "widgets/shared_views.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

namespace {
void settle(int ms = 50) {
    QTest::qWait(ms);
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    QTemporaryDir dir;
    int saved = 0;
    for (const QString lang : {QStringLiteral("ar"), QStringLiteral("en")}) {
        for (const bool dark : {false, true}) {
            PreferenceStore store(dir.filePath(lang + (dark ? "d" : "l") + ".sqlite"));
            AppSettings settings(&store);
            settings.setAppLocale(lang);
            settings.setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
            NuravoApp window(&settings, nullptr, nullptr);
            window.resize(1200, 800);
            window.show();
            const QString tag = lang + (dark ? "_dark" : "_light");
            auto save = [&](const QString &name) {
                settle();
                window.grab().save(out + "/" + name + "_" + tag + ".png");
                ++saved;
            };
            auto *splash = qobject_cast<SplashScreen *>(window.navigator()->top());
            splash->controller()->pause();
            splash->controller()->setCurrentTime(1700);
            save("splash");
            splash->controller()->setCurrentTime(600);
            save("splash_early");

            LanguageGateScreen::systemLocale = [] { return QLocale(QStringLiteral("ar_EG")); };
            auto *gate = new LanguageGateScreen;
            window.navigator()->replace(gate);
            settle();
            save("language_gate");

            // Shared views: the offline notice over the flowing art, then the dialogs.
            auto *home = new QWidget;
            auto *art = new FlowingArt(1.0, home);
            art->setGeometry(0, 0, 1200, 800);
            auto *offline = new OfflineView([] {}, {}, home);
            offline->setGeometry(0, 0, 1200, 800);
            auto *report = new ReportButton(ReportContentType::dua, 1, false, home);
            report->move(40, 40);
            window.navigator()->replace(home);
            save("offline_view");
            auto confirm = showFeatureConfirmDialog(home, QStringLiteral("سجّل تلاوتك واستمع إليها لاحقاً."),
                                                    QStringLiteral("تسجيل التلاوة"));
            save("feature_confirm");
            for (auto *o : window.findChildren<ModalOverlay *>())
                o->close(false);
            auto reportFlow = showReportDialog(home, 1, ReportContentType::dua);
            save("report_dialog");
            for (auto *o : window.findChildren<ModalOverlay *>())
                o->close(false);

            auto *onboarding = new OnboardingScreen;
            window.navigator()->replace(onboarding);
            auto *pages = onboarding->findChild<PageView *>();
            for (int i = 0; i < 3; ++i) {
                pages->animateToPage(i, 0);
                settle(250);
                save(QStringLiteral("onboarding_%1").arg(i + 1));
            }
        }
    }

    // The page hosting the mushaf, once its first page is drawn.
    try {
        QCoro::waitFor(Surafolio::init());
    } catch (const std::exception &e) {
        qWarning("mushaf init failed: %s", e.what());
    }
    for (const QString lang : {QStringLiteral("ar"), QStringLiteral("en")}) {
        for (const bool dark : {false, true}) {
            PreferenceStore store(dir.filePath(lang + (dark ? "hd" : "hl") + ".sqlite"));
            AppSettings settings(&store);
            settings.setAppLocale(lang);
            settings.setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
            settings.setQuranTajweed(true);
            NuravoApp window(&settings, nullptr, nullptr);
            window.resize(1200, 800);
            window.show();
            auto *home = new MushafPage(window.scope());
            window.navigator()->replace(home);
            QTest::qWaitFor([home] { return home->isMushafReady() || home->errorLabel(); }, 30000);
            settle(3000);
            window.grab().save(out + "/home_" + lang + (dark ? "_dark" : "_light") + ".png");
            ++saved;
        }
    }
    qInfo("saved %d screenshots to %s", saved, qPrintable(out));
    return 0;
}
