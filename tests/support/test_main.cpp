#include "network_access.h"
#include "tests/support/loopback_only.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <QtGlobal>
#include <atomic>
#include <gtest/gtest.h>
#include <string>

#ifdef NURAVO_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

namespace {
std::atomic_bool foreignHostAsked{false};

// Tests reach the loopback test server and local files only: any other
// address a client of the application asks fails the test that asked it,
// and the request never leaves the machine.
bool loopbackOnly(const QUrl &url) {
    if (LoopbackOnly::allows(url))
        return true;
    foreignHostAsked = true;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string who =
        test ? std::string(test->test_suite_name()) + '.' + test->name() : std::string("outside any test");
    ADD_FAILURE() << who << " asked the host \"" << url.host().toStdString() << "\" ("
                  << url.toDisplayString(QUrl::RemoveQuery).toStdString()
                  << "): tests reach only the loopback test server";
    return false;
}
} // namespace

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
    NetworkAccess::setGate(loopbackOnly);
    TestApp app(argc, argv);
    TestApp::setOrganizationName("Nuravo");
    TestApp::setApplicationName("NuravoTests");
    ::testing::InitGoogleTest(&argc, argv);
    const int code = RUN_ALL_TESTS();
    // Work still running on the pool (a picture drawn with the application's
    // fonts) must end while the application is whole.
    QThreadPool::globalInstance()->waitForDone();
    // A host asked outside any test fails the program too.
    return foreignHostAsked && code == 0 ? 1 : code;
}
