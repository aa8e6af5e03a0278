#include "core/notifications/freedesktop_presenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
// A stand-in desktop notification service on a private bus.
class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QStringList capabilities{"actions", "body", "body-markup"};
    QString refusal; // set: Notify answers with this error
    struct Call {
        uint replacesId;
        QString appIcon, summary, body;
        QVariantMap hints;
        QStringList actions;
    };
    QList<Call> calls;
    QList<uint> closed;

  public slots:
    uint Notify(const QString &, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int) {
        calls.append({replacesId, appIcon, summary, body, hints, actions});
        if (!refusal.isEmpty()) {
            sendErrorReply(QDBusError::Failed, refusal);
            return 0;
        }
        return replacesId ? replacesId : uint(100 + calls.size());
    }
    QStringList GetCapabilities() { return capabilities; }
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

    FreedesktopNotificationPresenter presenter(QDBusConnection::connectToBus(address, "client"),
                                               "com.brelvanta.nuravo");
    QList<std::pair<int, QString>> taps;
    QObject::connect(&presenter, &NotificationPresenter::activated, [&](int id, const QString &payload) {
        taps.append({id, payload});
    });

    int shown = 0;
    QList<ShowResult> answers;
    const auto record = [&](const ShowResult &r) { answers << r; };
    QObject::connect(&presenter, &FreedesktopNotificationPresenter::presented, [&] { ++shown; });
    presenter.present({5101, "صباح الخير 🌅", "body", "short_ayah:94:6", {}}, record);
    ASSERT_TRUE(waitFor([&] { return shown == 1 && answers.size() == 1; }));
    EXPECT_TRUE(answers[0].ok);
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_EQ(service.calls[0].summary, "صباح الخير 🌅");
    EXPECT_EQ(service.calls[0].actions, (QStringList{"default", ""}));
    EXPECT_EQ(service.calls[0].replacesId, 0u);
    // the installed icon and menu entry go by the application id
    EXPECT_EQ(service.calls[0].appIcon, "com.brelvanta.nuravo");
    EXPECT_EQ(service.calls[0].hints.value("desktop-entry").toString(), "com.brelvanta.nuravo");

    // the same id again replaces the shown one
    presenter.present({5101, "again", "body", "short_ayah:94:6", {}}, record);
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

// A body reaches a markup-reading service escaped and a plain-text one as
// written; a refusal reaches the caller as a failure.
TEST_F(PrivateBus, EscapesForMarkupAndReportsRefusals) {
    QDBusConnection svc = QDBusConnection::connectToBus(address, "svc");
    FakeNotificationService service;
    ASSERT_TRUE(
        svc.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(svc.registerService("org.freedesktop.Notifications"));
    const QString body = "Q&A <b>bold</b> دعاء";
    const auto showOnce = [&](const Notification &n) {
        FreedesktopNotificationPresenter presenter(QDBusConnection::connectToBus(address, "client"));
        std::optional<ShowResult> answer;
        presenter.present(n, [&](const ShowResult &r) { answer = r; });
        waitFor([&] { return answer.has_value(); });
        QDBusConnection::disconnectFromBus("client");
        return answer;
    };

    auto answer = showOnce({1, "t", body, {}, {}});
    ASSERT_TRUE(answer && answer->ok);
    EXPECT_EQ(service.calls.last().body, "Q&amp;A &lt;b&gt;bold&lt;/b&gt; دعاء");

    service.capabilities = {"body"};
    answer = showOnce({2, "t", body, {}, {}});
    ASSERT_TRUE(answer && answer->ok);
    EXPECT_EQ(service.calls.last().body, body);

    service.refusal = "too many notifications";
    answer = showOnce({3, "t", body, {}, {}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error, "too many notifications");
}

TEST_F(PrivateBus, NoServiceFailsToTheCaller) {
    FreedesktopNotificationPresenter presenter(QDBusConnection::connectToBus(address, "client"));
    std::optional<ShowResult> answer;
    presenter.present({1, "t", "b", {}, {}}, [&](const ShowResult &r) { answer = r; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); })); // the bus answers that no one owns the name
    EXPECT_FALSE(answer->ok);
    EXPECT_FALSE(answer->error.isEmpty());

    FreedesktopNotificationPresenter offline(QDBusConnection("none"));
    answer.reset();
    offline.present({1, "t", "b", {}, {}}, [&](const ShowResult &r) { answer = r; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->error, "no session bus");
}

#include "test_freedesktop_presenter.moc"
