#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtGlobal>
#include <gtest/gtest.h>

#ifdef NURAVO_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char **argv) {
    // A private home for this program: nothing it writes outlives it.
    QTemporaryDir home;
    const QByteArray h = home.path().toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_DATA_HOME", h + "/data");
    qputenv("XDG_CONFIG_HOME", h + "/config");
    qputenv("XDG_CACHE_HOME", h + "/cache");
    qputenv("XDG_RUNTIME_DIR", h + "/run");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TestApp app(argc, argv);
    TestApp::setOrganizationName("Nuravo");
    TestApp::setApplicationName("NuravoTests");
    ::testing::InitGoogleTest(&argc, argv);
    const int code = RUN_ALL_TESTS();
    // Work still running on the pool (a picture drawn with the application's
    // fonts) must end while the application is whole.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
