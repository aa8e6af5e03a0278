#include "core/l10n/l10n.h"
#include "features/desktop/desktop_shell.h"
#include "preference_store.h"
#include "widgets/key_press.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
struct ShellFixture : ::testing::Test {
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.db")};
};
} // namespace

TEST_F(ShellFixture, WindowOpensFromTheStoredState) {
    store.setString("desktop_window_state", R"({"w":1000,"h":700,"x":40,"y":50,"max":false})");
    QWidget window;
    WindowStatePersister *persister = setupDesktopWindow(&window, &store);
    ASSERT_NE(persister, nullptr);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(1000, 700));
    EXPECT_EQ(window.windowTitle(), "نورافو");
    EXPECT_EQ(window.minimumSize(), QSize(900, 640));

    window.resize(1100, 720);
    QApplication::processEvents();
    EXPECT_TRUE(persister->savePending());
    persister->flushPending();
    EXPECT_TRUE(store.getString("desktop_window_state")->startsWith(R"({"w":1100,"h":720,)"));

    // A broken size opens the window at the default size, as far as the screen holds it.
    store.setString("desktop_window_state", R"({"w":"wide","h":700})");
    QWidget fresh;
    setupDesktopWindow(&fresh, &store);
    const QMargins frame = fresh.windowHandle() ? fresh.windowHandle()->frameMargins() : QMargins();
    EXPECT_EQ(fresh.size(), firstWindowBounds(QSize(1200, 800), fresh.screen()->availableGeometry(), frame)
                                .size()
                                .expandedTo(fresh.minimumSize()));
}

TEST_F(ShellFixture, CloseHidesToTrayAndOnlyQuitEnds) {
    QFile svg(dir.filePath("icon.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8"/></svg>)");
    svg.close();
    QApplication::setWindowIcon(QIcon(svg.fileName()));
    QWidget window;
    setupDesktopWindow(&window, &store);
    int quits = 0;
    DesktopTray tray;
    tray.trayAvailable = [] { return true; };
    tray.quitApplication = [&] { ++quits; };
    tray.setStore(&store);
    QStringList messages;
    tray.showMessage = [&](const QString &title, const QString &body) { messages << title + "|" + body; };
    tray.setup(&window);
    tray.setup(&window); // once
    ASSERT_TRUE(tray.interceptsClose());
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_EQ(tray.icon()->toolTip(), "نورافو");
    EXPECT_EQ(tray.icon()->icon().cacheKey(), QApplication::windowIcon().cacheKey())
        << "the application's own (scalable) icon";

    QStringList labels;
    for (QAction *a : tray.menu()->actions())
        labels << (a->isSeparator() ? "-" : a->objectName() + "=" + a->text());
    EXPECT_EQ(labels, (QStringList{"show=فتح نورافو", "hide=إخفاء إلى الشريط", "-", "quit=خروج"}));

    window.resize(1111, 700);
    EXPECT_FALSE(window.close()) << "closing is refused";
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(quits, 0);
    // The first close says where the application went and how to quit; once.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("خروج")) << messages[0].toStdString();

    tray.menu()->actions().at(0)->trigger(); // "show"
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.width(), 1111);

    EXPECT_FALSE(window.close());
    EXPECT_EQ(messages.size(), 1) << "told once";

    tray.trigger("hide");
    EXPECT_FALSE(window.isVisible());
    tray.trigger("quit");
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(tray.interceptsClose());
}

// The window's title, the tray's tooltip and menu speak the interface
// language and follow a switch of it.
TEST_F(ShellFixture, TitleAndTrayMenuFollowTheInterfaceLanguage) {
    QWidget window;
    DesktopTray tray;
    tray.trayAvailable = [] { return true; };
    tray.quitApplication = [] {};
    tray.showMessage = [](const QString &, const QString &) {};
    tray.setStore(&store);
    const auto menuText = [&tray] {
        QStringList labels;
        for (QAction *a : tray.menu()->actions())
            if (!a->isSeparator())
                labels << a->text();
        return labels.join('|');
    };
    const struct {
        const char *lang;
        const char *title;
        const char *menu;
    } cases[] = {
        {"en", "Nuravo", "Open Nuravo|Hide to the tray|Quit"},
        {"ar", "نورافو", "فتح نورافو|إخفاء إلى الشريط|خروج"},
        {"en", "Nuravo", "Open Nuravo|Hide to the tray|Quit"},
    };
    bool first = true;
    for (const auto &c : cases) {
        l10n::setCurrentLocale(QLocale(QString::fromLatin1(c.lang)));
        if (first) {
            setupDesktopWindow(&window, &store);
            tray.setup(&window);
            first = false;
        } else {
            QEvent change(QEvent::LanguageChange);
            QApplication::sendEvent(&window, &change);
        }
        ASSERT_NE(tray.menu(), nullptr);
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title)) << c.lang;
        EXPECT_EQ(tray.icon()->toolTip(), QString::fromUtf8(c.title)) << c.lang;
        EXPECT_EQ(menuText(), QString::fromUtf8(c.menu)) << c.lang;
    }
    l10n::setCurrentLocale(std::nullopt);
    tray.trigger("quit");
}

// Without a tray the close button ends the application, and with it the
// azan and the reminders: the first close says so in the window and asks
// (Cancel keeps the window, Quit closes it); later closes end it at once.
TEST_F(ShellFixture, WithoutATrayTheCloseButtonEndsTheApplication) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "cancel");
        store.remove(QString::fromLatin1(DesktopWindow::kNoTrayNoticeKey));
        QWidget window;
        setupDesktopWindow(&window, &store);
        DesktopTray tray;
        tray.trayAvailable = [] { return false; };
        tray.setStore(&store);
        tray.setup(&window);
        EXPECT_FALSE(tray.interceptsClose());
        EXPECT_EQ(tray.icon(), nullptr);

        EXPECT_FALSE(window.close()) << "the first close asks";
        QWidget *notice = window.findChild<QWidget *>("noTrayCloseNotice");
        ASSERT_NE(notice, nullptr);
        const QString text = notice->findChild<QLabel *>("alertMessage")->text();
        EXPECT_TRUE(text.contains(DesktopTray::noTrayNoticeText())) << text.toStdString();
        EXPECT_TRUE(DesktopWindow::noTrayNoticeShown(&store)) << "told once";
        EXPECT_FALSE(window.close()) << "a second close while it asks";
        EXPECT_EQ(window.findChildren<QWidget *>("noTrayCloseNotice").size(), 1);
        notice->findChild<QPushButton *>(quit ? "alertConfirm" : "alertCancel")->click();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !window.findChild<QWidget *>("noTrayCloseNotice") && window.isVisible() != quit; },
            3000));
        if (!quit)
            EXPECT_TRUE(window.close()) << "told before: closes at once";
    }
}

// The notice opens by itself (the user pressed the window's close button):
// it has the keyboard at once, on Cancel, so Return keeps the window.
TEST_F(ShellFixture, TheNoTrayNoticeHasTheKeyboardWhenItOpens) {
    KeyPress::install(); // Return presses the focused button, as in the application
    store.remove(QString::fromLatin1(DesktopWindow::kNoTrayNoticeKey));
    QWidget window;
    setupDesktopWindow(&window, &store);
    DesktopTray tray;
    tray.trayAvailable = [] { return false; };
    tray.setStore(&store);
    tray.setup(&window);
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(window.close());
    ASSERT_NE(window.findChild<QWidget *>("noTrayCloseNotice"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "alertCancel";
    })) << "the notice opened without the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QWidget *>("noTrayCloseNotice"); }));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ShellFixture, WindowMadeAfterTheTrayIsStillHiddenOnClose) {
    DesktopTray tray;
    tray.trayAvailable = [] { return true; };
    tray.setup();
    QWidget window;
    setupDesktopWindow(&window, &store);
    tray.attachWindow(&window);
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    tray.trigger("show");
    EXPECT_TRUE(window.isVisible());
}
