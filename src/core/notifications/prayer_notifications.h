#pragma once

#include "core/notifications/local_notifications.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One coming prayer: Arabic name, time with its offset, iqama gap in minutes.
struct PrayerSlot {
    QString nameAr;
    QDateTime time;
    int iqamaGap = 0;
};

struct ScheduleTestResult {
    QString error; // empty: none
    bool exact = true;
    bool found = false;
    QString mode;
    int pending = 0;
    QDateTime when;
};

struct NotificationDiagnosis {
    bool battery = false;
    bool channelOk = false;
    bool exactAlarms = false;
    bool notifications = false;
    int scheduled = 0;
};

// The prayer-time, pre-prayer and iqama notifications.
class PrayerNotifications {
  public:
    explicit PrayerNotifications(LocalNotifications *service = nullptr);

    static PrayerNotifications &instance();
    static void setInstance(PrayerNotifications *notifications); // tests; nullptr restores the default

    void init();
    void scheduleDay(const QList<PrayerSlot> &upcoming, int reminderMinutes);
    void cancelAll();
    // Answers once the desktop has shown the notification or refused it.
    QCoro::Task<ShowResult> testAzanNow();
    ScheduleTestResult scheduleTestInOneMinute();
    NotificationDiagnosis diagnose();
    void ensureAzanReady();
    void requestPermissions() {} // nothing to ask on the desktop

  private:
    LocalNotifications &service() const;
    void scheduleLogged(const Notification &n);

    LocalNotifications *m_service;
    bool m_initialised = false;
};
