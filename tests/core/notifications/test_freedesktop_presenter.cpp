#include "freedesktop_presenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
// A stand-in desktop notification service on a private bus.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Call {
        uint replacesId;
        QString summary, body;
        QStringList actions;
    };
    QList<Call> calls;
    QList<uint> closed;

  public slots:
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &, int) {
        calls.append({replacesId, summary, body, actions});
        return replacesId ? replacesId : uint(100 + calls.size());
    }
    void CloseNotification(uint id) { closed.append(id); }
};

bool waitFor(const std::function<bool()> &done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class PrivateBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("svc");
        QDBusConnection::disconnectFromBus("client");
        daemon.kill();
        daemon.waitForFinished();
    }
    QProcess daemon;
    QString address;
};
} // namespace

TEST_F(PrivateBus, ShowsReplacesAndReportsTaps) {
    QDBusConnection svc = QDBusConnection::connectToBus(address, "svc");
    FakeNotificationService service;
    ASSERT_TRUE(
        svc.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(svc.registerService("org.freedesktop.Notifications"));

    FreedesktopNotificationPresenter presenter(QDBusConnection::connectToBus(address, "client"));
    QList<std::pair<int, QString>> taps;
    QObject::connect(&presenter, &NotificationPresenter::activated, [&](int id, const QString &payload) {
        taps.append({id, payload});
    });

    int shown = 0;
    QObject::connect(&presenter, &FreedesktopNotificationPresenter::presented, [&] { ++shown; });
    ASSERT_TRUE(presenter.present({5101, "صباح الخير 🌅", "body", "short_ayah:94:6", {}}, nullptr));
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_EQ(service.calls[0].summary, "صباح الخير 🌅");
    EXPECT_EQ(service.calls[0].actions, (QStringList{"default", ""}));
    EXPECT_EQ(service.calls[0].replacesId, 0u);

    // the same id again replaces the shown one
    ASSERT_TRUE(presenter.present({5101, "again", "body", "short_ayah:94:6", {}}, nullptr));
    ASSERT_TRUE(waitFor([&] { return shown == 2; }));
    EXPECT_EQ(service.calls[1].replacesId, 101u);

    QDBusMessage tap = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "ActionInvoked");
    tap << 101u << QString("default");
    svc.send(tap);
    ASSERT_TRUE(waitFor([&] { return !taps.isEmpty(); }));
    EXPECT_EQ(taps[0], std::make_pair(5101, QString("short_ayah:94:6")));

    presenter.withdraw(5101);
    ASSERT_TRUE(waitFor([&] { return !service.closed.isEmpty(); }));
    EXPECT_EQ(service.closed[0], 101u);
}

TEST_F(PrivateBus, NoServiceIsNotAnError) {
    FreedesktopNotificationPresenter presenter(QDBusConnection::connectToBus(address, "client"));
    EXPECT_TRUE(presenter.present({1, "t", "b", {}, {}}, nullptr)); // answered later, logged once
    bool shown = false;
    QObject::connect(&presenter, &FreedesktopNotificationPresenter::presented, [&] { shown = true; });
    waitFor([] { return false; }, 300); // the bus answers at once that no one owns the name
    EXPECT_FALSE(shown);

    FreedesktopNotificationPresenter offline(QDBusConnection("none"));
    QString error;
    EXPECT_FALSE(offline.present({1, "t", "b", {}, {}}, &error));
    EXPECT_EQ(error, "no session bus");
}

#include "test_freedesktop_presenter.moc"
