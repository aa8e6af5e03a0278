// Run on a 1200x800 screen of its own under a window manager that draws title
// bars (see CMakeLists.txt): the window's whole frame, title bar included,
// lies inside the screen's available area on the first start and on every
// later start, also when the stored bounds no longer fit the screen.
#include "core/desktop/window_setup.h"
#include "features/desktop/desktop_shell.h"
#include "preference_store.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>

namespace {
std::string describe(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}
} // namespace

TEST(WindowFrame, TheWholeFrameLiesInsideTheScreen) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.db"));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1200, 800));
    struct Case {
        const char *name;
        std::optional<QString> stored; // none: what the window before left
    } cases[] = {
        {"the first start", std::nullopt},
        {"a restart with what the first start left", std::nullopt},
        {"the screen's whole size at its corner",
         QStringLiteral(R"({"w":1200,"h":800,"x":0,"y":0,"max":false})")},
        {"larger than the screen", QStringLiteral(R"({"w":1600,"h":1000,"x":-40,"y":-30,"max":false})")},
        {"larger than the screen, without a position", QStringLiteral(R"({"w":1600,"h":1000})")},
        {"a restart with what the larger one left", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            store.setString(QString::fromLatin1(DesktopWindow::kStateKey), *c.stored);
        QWidget window;
        WindowStatePersister *persister = setupDesktopWindow(&window, &store);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.windowHandle() && window.windowHandle()->frameMargins().top() > 0; }, 30000))
            << "the window manager drew no title bar";
        EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, 30000))
            << "frame " << describe(window.frameGeometry()) << " on " << describe(available);
        // What the user sees of the window is at least its minimum size.
        EXPECT_GE(window.width(), DesktopWindow::kMinimumWidth);
        EXPECT_GE(window.height(), DesktopWindow::kMinimumHeight);
        persister->windowChanged();
        persister->flushPending();
    }
}
