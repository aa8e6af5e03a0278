#include "features/desktop/desktop_shell.h"
#include "preference_store.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

// Run on a platform that gives windows a frame (see CMakeLists.txt): a
// window opened from its stored state saves that same state again, start
// after start, instead of creeping by its title bar.
TEST(WindowGeometry, StoredStateRoundTripsAcrossStarts) {
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.db"));
    const QString key = QString::fromLatin1(DesktopWindow::kStateKey);
    const QString saved = R"({"w":1000,"h":700,"x":60,"y":80,"max":false})";
    store.setString(key, saved);
    for (int start = 1; start <= 3; ++start) {
        QWidget window;
        WindowStatePersister *persister = setupDesktopWindow(&window, &store);
        QApplication::processEvents();
        ASSERT_NE(window.windowHandle(), nullptr);
        ASSERT_GT(window.windowHandle()->frameMargins().top(), 0) << "the platform draws no frame";
        EXPECT_EQ(window.geometry(), QRect(60, 80, 1000, 700)) << "start " << start;
        persister->windowChanged();
        persister->flushPending();
        EXPECT_EQ(store.getString(key).value_or("").toStdString(), saved.toStdString()) << "start " << start;
    }
}
