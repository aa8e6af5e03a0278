#include "core/desktop/startup_launch.h"
#include "core/desktop/window_setup.h"
#include "preference_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WindowState, DecodeIsLenient) {
    struct Case {
        std::optional<QString> json;
        QSizeF size;
        std::optional<QPointF> position;
        bool maximized;
    };
    const QSizeF def(1200, 800);
    const Case cases[] = {
        {std::nullopt, def, std::nullopt, false},
        {R"({"w":1000,"h":700,"x":10,"y":20,"max":true})", {1000, 700}, QPointF(10, 20), true},
        {R"({"w":1000,"h":700})", {1000, 700}, std::nullopt, false},
        {R"({"w":1000,"h":700,"x":10,"max":true})", {1000, 700}, std::nullopt, true},
        {R"({"w":1000,"h":700,"x":10,"y":null})", {1000, 700}, std::nullopt, false},
        {R"({"w":1000,"h":700,"x":"10","y":5,"max":true})", {1000, 700}, std::nullopt, false},
        {R"({"w":1000,"h":700,"max":1})", {1000, 700}, std::nullopt, false},
        {R"({"w":"1000","h":700,"x":1,"y":2,"max":true})", def, std::nullopt, false},
        {R"({"h":700})", def, std::nullopt, false},
        {R"([1000,700])", def, std::nullopt, false},
        {"not json", def, std::nullopt, false},
        {R"({"w":1e300,"h":700})", def, std::nullopt, false},
        {R"({"w":1000,"h":700,"x":-1e300,"y":2,"max":true})", {1000, 700}, std::nullopt, false},
        {R"({"w":500.5,"h":300})",
         {500.5, 300},
         std::nullopt,
         false}, // below the minimum: left to the window
    };
    for (const Case &c : cases) {
        const WindowPlacement p = decodeWindowState(c.json);
        const std::string what = c.json.value_or("(absent)").toStdString();
        EXPECT_EQ(p.size, c.size) << what;
        EXPECT_EQ(p.position, c.position) << what;
        EXPECT_EQ(p.maximized, c.maximized) << what;
    }
    EXPECT_EQ(encodeWindowState(QRect(-5, 30, 1300, 900), true),
              R"({"w":1300,"h":900,"x":-5,"y":30,"max":true})");
}

TEST(WindowState, APositionOffEveryScreenComesBackOntoTheNearest) {
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        QRect stored, expected;
    } cases[] = {
        {QRect(100, 100, 1200, 800), QRect(100, 100, 1200, 800)},   // on the first screen
        {QRect(2000, 50, 1200, 800), QRect(2000, 50, 1200, 800)},   // on the second
        {QRect(1800, 10, 1200, 800), QRect(1800, 10, 1200, 800)},   // across both
        {QRect(-3000, 200, 1200, 800), QRect(0, 200, 1200, 800)},   // a left screen that is gone
        {QRect(5000, 900, 1200, 800), QRect(2000, 224, 1200, 800)}, // far right and low
        {QRect(100, -500, 1200, 800), QRect(100, 0, 1200, 800)},    // title bar above the top
        {QRect(4000, 100, 2600, 1600), QRect(1920, 0, 1280, 1024)}, // larger than the screen
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeOnScreens(c.stored, screens), c.expected) << c.stored.x() << "," << c.stored.y();
    EXPECT_EQ(placeOnScreens(QRect(-3000, 0, 10, 10), {}), QRect(-3000, 0, 10, 10));
}

// The first window fits the available area with its frame, centred in it.
TEST(WindowState, TheFirstWindowFitsTheScreenFrameIncluded) {
    const QMargins titleBar(0, 22, 0, 0), border(4, 28, 4, 4);
    struct Case {
        const char *name;
        QRect available;
        QMargins frame;
        QRect expected;
    } cases[] = {
        {"a large screen: the default size, centred", QRect(0, 0, 1920, 1080), titleBar,
         QRect(360, 151, 1200, 800)},
        {"a screen of the default size: shorter by the title bar", QRect(0, 0, 1200, 800), titleBar,
         QRect(0, 22, 1200, 778)},
        {"a panel at the top and borders", QRect(0, 32, 1280, 768), border, QRect(40, 60, 1200, 736)},
        {"no frame", QRect(0, 0, 1200, 800), QMargins(), QRect(0, 0, 1200, 800)},
        {"a second screen", QRect(1920, 0, 1024, 768), titleBar, QRect(1920, 22, 1024, 746)},
    };
    for (const Case &c : cases) {
        const QRect inner = firstWindowBounds(QSize(1200, 800), c.available, c.frame);
        EXPECT_EQ(inner, c.expected) << c.name;
        EXPECT_TRUE(c.available.contains(inner.marginsAdded(c.frame))) << c.name;
    }
}

// A window whose frame runs off the area is moved in by as little as it
// takes, and made smaller only where the area cannot hold it.
TEST(WindowState, AFrameIsFittedInsideTheArea) {
    const QMargins frame(1, 22, 1, 5);
    const QRect screen(0, 0, 1200, 800);
    struct Case {
        const char *name;
        QRect inner, available, expected;
    } cases[] = {
        {"inside: kept", QRect(40, 60, 1000, 680), screen, QRect(40, 60, 1000, 680)},
        {"the title bar above the top", QRect(0, 0, 1000, 700), screen, QRect(1, 22, 1000, 700)},
        {"the screen's whole size", QRect(0, 0, 1200, 800), screen, QRect(1, 22, 1198, 773)},
        {"larger than the screen", QRect(-50, -50, 1600, 1000), screen, QRect(1, 22, 1198, 773)},
        {"off the right and bottom", QRect(900, 600, 800, 400), screen, QRect(399, 395, 800, 400)},
        {"a panel at the top", QRect(100, 10, 900, 700), QRect(0, 32, 1200, 768), QRect(100, 54, 900, 700)},
    };
    for (const Case &c : cases) {
        const QRect inner = fitFrameInside(c.inner, c.available, frame);
        EXPECT_EQ(inner, c.expected) << c.name;
        EXPECT_TRUE(c.available.contains(inner.marginsAdded(frame))) << c.name;
    }
}

TEST(WindowState, SavesOnceAfterTheWindowSettles) {
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.db"));
    QRect bounds(0, 0, 1000, 700);
    int writes = 0;
    QObject::connect(&store, &PreferenceStore::valueChanged,
                     [&](const QString &key) { writes += key == QLatin1String("desktop_window_state"); });
    WindowStatePersister persister([&] { return WindowStatePersister::Snapshot{bounds, false}; }, &store);

    for (int x : {10, 20, 30}) {
        bounds.moveLeft(x);
        persister.windowChanged();
    }
    EXPECT_TRUE(persister.savePending());
    EXPECT_EQ(writes, 0);
    persister.flushPending();
    persister.flushPending();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(store.getString("desktop_window_state"), R"({"w":1000,"h":700,"x":30,"y":0,"max":false})");

    WindowStatePersister gone([] { return std::nullopt; }, &store);
    gone.windowChanged();
    gone.flushPending();
    EXPECT_EQ(writes, 1) << "a window that cannot answer writes nothing";
}

TEST(StartupLaunch, RegistersAndRemovesTheAutostartEntry) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the Run key is not touched by tests";
#endif
    QTemporaryDir dir;
    const QString exe = "/opt/my apps/nura\"vo";
    StartupLaunch launch("Nuravo", exe, dir.filePath("autostart"));
    QFile icon(dir.filePath("nuravo.svg"));
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.write("<svg/>");
    icon.close();
    launch.setIconSource(icon.fileName());
    EXPECT_FALSE(launch.isEnabled());
    EXPECT_TRUE(launch.setEnabled(true));
    EXPECT_TRUE(launch.isEnabled());

    QFile entry(dir.filePath("autostart/nuravo.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(R"(Exec="/opt/my apps/nura\\"vo" --autostart)")) << text.toStdString();
    // Once the program is gone, the session skips the entry.
    EXPECT_TRUE(text.split('\n').contains(R"(TryExec=/opt/my apps/nura"vo)")) << text.toStdString();
    EXPECT_EQ(StartupLaunch::tryExecValue("/opt/a\\b\nc"), R"(/opt/a\\b\nc)");
    entry.close();
    // The entry shows our icon, from a copy the desktop can read.
    const QString iconLine = text.section("Icon=", 1).section('\n', 0, 0);
    QFile copy(iconLine);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << text.toStdString();
    EXPECT_EQ(copy.readAll(), "<svg/>");

    StartupLaunch other("Nuravo", "/elsewhere/nuravo", dir.filePath("autostart"));
    EXPECT_FALSE(other.isEnabled()) << "an entry for another executable is not ours";

    // An installed program names its icon in the icon theme; nothing is copied.
    StartupLaunch installed("Nuravo", "/usr/bin/nuravo", dir.filePath("installed"));
    installed.setIconSource(icon.fileName());
    installed.setIconName("com.brelvanta.nuravo");
    EXPECT_TRUE(installed.setEnabled(true));
    QFile installedEntry(dir.filePath("installed/nuravo.desktop"));
    ASSERT_TRUE(installedEntry.open(QIODevice::ReadOnly));
    const QStringList installedLines = QString::fromUtf8(installedEntry.readAll()).split('\n');
    EXPECT_TRUE(installedLines.contains(R"(Exec="/usr/bin/nuravo" --autostart)"));
    EXPECT_TRUE(installedLines.contains("TryExec=/usr/bin/nuravo"));
    EXPECT_TRUE(installedLines.contains("Icon=com.brelvanta.nuravo"))
        << installedLines.join('\n').toStdString();

    EXPECT_FALSE(launch.setEnabled(false));
    EXPECT_FALSE(QFile::exists(entry.fileName()));

    StartupLaunch blocked("Nuravo", exe, dir.filePath("autostart/nuravo.desktop/x"));
    QFile(dir.filePath("autostart/nuravo.desktop")).open(QIODevice::WriteOnly);
    EXPECT_FALSE(blocked.setEnabled(true));
}
