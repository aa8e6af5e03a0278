#include "features/desktop/desktop_shell.h"
#include "preference_store.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

// Run on a screen of exactly the default window size, with frames (see
// CMakeLists.txt): the first window fits the screen's area with its frame
// (a default-sized one ran off the screen by its title bar), and a later
// start keeps the bounds the user left it with.
TEST(WindowFit, TheFirstWindowFitsTheScreenAndALaterStartKeepsItsBounds) {
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.db"));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1200, 800));
    {
        QWidget window;
        WindowStatePersister *persister = setupDesktopWindow(&window, &store);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.windowHandle() && window.windowHandle()->frameMargins().top() > 0; }, 3000))
            << "the platform draws no frame";
        EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, 3000))
            << "frame " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height();
        EXPECT_EQ(window.width(), 1200 - window.windowHandle()->frameMargins().left() -
                                      window.windowHandle()->frameMargins().right());
        // The user makes it smaller and moves it.
        window.setGeometry(QRect(40, 60, 1000, 680));
        persister->windowChanged();
        persister->flushPending();
    }
    QWidget again;
    setupDesktopWindow(&again, &store);
    QApplication::processEvents();
    EXPECT_EQ(again.geometry(), QRect(40, 60, 1000, 680));
}
