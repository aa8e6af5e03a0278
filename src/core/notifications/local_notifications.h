#pragma once

#include "core/clock/app_clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QTimer>
#include <functional>
#include <optional>

class PreferenceStore;

struct Notification {
    int id = 0;
    QString title;
    QString body;
    QString payload; // handed back when the user taps the notification
    QDateTime when;  // invalid for a notification shown at once
};

// The settings a notifier hands to the service when it prepares.
struct NotifierSettings {
    QString appName;
    QString appId;
    QString guid;
};

NotifierSettings windowsNotifSettings(const QString &guid);

namespace NotifierGuids {
inline const QString prayer = QStringLiteral("d7c9f1a2-5b3e-4f6a-9c8d-1e2f3a4b5c6d");
inline const QString shortAyah = QStringLiteral("b1000001-5b3e-4f6a-9c8d-1e2f3a4b5c01");
inline const QString reading = QStringLiteral("b1000002-5b3e-4f6a-9c8d-1e2f3a4b5c02");
inline const QString tracker = QStringLiteral("b1000003-5b3e-4f6a-9c8d-1e2f3a4b5c03");
inline const QString khatmaPlan = QStringLiteral("b1000004-5b3e-4f6a-9c8d-1e2f3a4b5c04");
inline const QString khatma = QStringLiteral("b1000005-5b3e-4f6a-9c8d-1e2f3a4b5c05");
inline const QString janazah = QStringLiteral("b1000006-5b3e-4f6a-9c8d-1e2f3a4b5c06");
inline const QString contact = QStringLiteral("b1000007-5b3e-4f6a-9c8d-1e2f3a4b5c07");
} // namespace NotifierGuids

// Whether the desktop showed a notification.
struct ShowResult {
    bool ok = false;
    QString error; // why not, when not
};

// Puts a notification on the desktop. Platform variants: the freedesktop
// notification service on Linux, a tray balloon on Windows.
class NotificationPresenter : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const ShowResult &)>;
    using QObject::QObject;
    // Calls done once the desktop has shown the notification or refused it
    // (perhaps before returning); an empty done is allowed.
    virtual void present(const Notification &n, Done done) = 0;
    virtual void withdraw(int /*id*/) {}

  signals:
    void activated(int id, const QString &payload);
};

// Time-zone aware one-shot notifications of our own: the schedule is kept in
// the preference store, re-armed at start and fired by a timer on the UI loop.
class LocalNotifications : public QObject {
    Q_OBJECT
  public:
    static constexpr auto kScheduleKey = "local_notifications_schedule";

    // nullptr store: the application's store, looked up at each use.
    explicit LocalNotifications(PreferenceStore *store = nullptr, QObject *parent = nullptr);

    static LocalNotifications &instance();
    static void setInstance(LocalNotifications *service); // tests; nullptr restores the default

    void setPresenter(NotificationPresenter *presenter); // not owned
    NotificationPresenter *presenter() const { return m_presenter; }
    // Without one of its own, the service reads the application clock.
    void setClock(const Clock &clock);
    const Clock &clock() const { return m_clock ? *m_clock : Clock::app(); }

    // Notifier preparation: the local zone from the system, then the service
    // with the notifier's settings. A tap handler, when given, replaces the
    // one registered before.
    void initialize(const NotifierSettings &settings, std::function<void(const QString &payload)> onTap = {});
    NotifierSettings settings() const { return m_settings; }

    // Scheduling an id again replaces it. Fails for a missing instant.
    virtual bool schedule(const Notification &n, QString *error = nullptr);
    virtual void cancel(int id);
    // Shows at once, bypassing the schedule; done hears whether the desktop
    // showed it.
    virtual void show(const Notification &n, NotificationPresenter::Done done = {});
    QCoro::Task<ShowResult> showAndWait(Notification n);
    virtual QList<Notification> pending(QString *error = nullptr) const;

    // The payload of the notification whose tap started or reached this
    // process, if any.
    std::optional<QString> launchPayload() const { return m_launchPayload; }

    // Reads the persisted schedule and arms the timer; notifications whose
    // time passed while the application was not running are dropped.
    void rearm();
    // Shows every notification that is due at the clock's now.
    void fireDue();
    // The instant the timer is armed for, if any.
    std::optional<QDateTime> nextDue() const;

  signals:
    void fired(int id);
    void tapped(const QString &payload);

  private:
    PreferenceStore &store() const;
    void persist();
    void armTimer();
    void onActivated(int id, const QString &payload);

    PreferenceStore *m_store;
    NotificationPresenter *m_presenter = nullptr;
    std::optional<Clock> m_clock;
    NotifierSettings m_settings;
    std::function<void(const QString &)> m_onTap;
    std::optional<QString> m_launchPayload;
    QHash<int, Notification> m_scheduled;
    QTimer m_timer;
    bool m_loaded = false;
};

// The one notification a start-up check shows: through the show a caller
// hands in (tests), or through the shared service, prepared once with the
// check's settings.
class CheckNotice {
  public:
    // Answers the error when the desktop did not show it, empty when it did.
    using Show = std::function<QCoro::Task<QString>(int id, const QString &title, const QString &body)>;

    CheckNotice(Show show, QString guid) : m_show(std::move(show)), m_guid(std::move(guid)) {}

    // Prepares the shared service once; nothing when a show was handed in.
    void prepare();
    // Never throws: a failure is the error it answers. The body is escaped
    // for the server's markup by the presenter.
    QCoro::Task<QString> show(int id, QString title, QString body);

  private:
    Show m_show;
    QString m_guid;
    bool m_prepared = false;
};
