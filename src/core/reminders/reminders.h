#pragma once

#include "core/notifications/local_notifications.h"

#include <QObject>
#include <functional>
#include <optional>

class PreferenceStore;

// The instant a local wall-clock time names. A time the clock skips moves
// forward by the gap; a time it passes twice is its first occurrence.
QDateTime wallClockInstant(QDate date, QTime time, const QTimeZone &zone);
// Today at h:m when that is strictly after now, otherwise the next day's.
QDateTime nextDaily(const QDateTime &now, const QTimeZone &zone, int hour, int minute);
// The first daily h:m from nextDaily that falls on `dayOfWeek` (1 Monday).
QDateTime nextWeekday(const QDateTime &now, const QTimeZone &zone, int dayOfWeek, int hour, int minute);

// What the reminder services share: their notifier preparation and the
// re-arming of one id.
class ReminderService : public QObject {
    Q_OBJECT
  public:
    ReminderService(const char *tag, QString guid, PreferenceStore *store, LocalNotifications *service,
                    QObject *parent = nullptr);

    // Nothing to ask on the desktop: prepares the notifier and answers granted.
    bool requestPermissions();

  signals:
    void changed();

  protected:
    virtual void prepare();
    void rearm(int id, bool on, const QDateTime &when, const QString &title, const QString &body,
               const QString &payload = {});
    int readInt(const QString &key, int fallback, int max) const;
    bool readBool(const QString &key, bool fallback) const;
    void writeSlot(const QString &prefix, bool on, int hour, int minute);
    PreferenceStore &store() const;
    LocalNotifications &service() const;
    QDateTime now() const { return service().clock().now(); }
    QTimeZone zone() const { return service().clock().zone; }

    std::function<void(const QString &)> m_onTap;

  private:
    const char *m_tag;
    QString m_guid;
    PreferenceStore *m_store;
    LocalNotifications *m_service;
    bool m_prepared = false;
};

class ReadingReminders : public ReminderService {
    Q_OBJECT
  public:
    explicit ReadingReminders(PreferenceStore *store = nullptr, LocalNotifications *service = nullptr,
                              QObject *parent = nullptr);
    static ReadingReminders &instance();
    static void setInstance(ReadingReminders *reminders);

    void load();
    void rescheduleAll();
    void setDaily(bool on, std::optional<int> hour = {}, std::optional<int> minute = {});
    void setKahf(bool on);

    bool dailyEnabled() const { return m_dailyEnabled; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    bool kahfEnabled() const { return m_kahfEnabled; }

  private:
    void rearmDaily();
    void rearmKahf();

    bool m_dailyEnabled = false;
    int m_hour = 20;
    int m_minute = 0;
    bool m_kahfEnabled = false;
};

struct ShortAyah {
    int surah = 0;
    int ayah = 0;
    QString text;
};

class ShortAyahReminders : public ReminderService {
    Q_OBJECT
  public:
    struct Slot {
        bool enabled = false;
        int hour = 0;
        int minute = 0;
    };
    // Opens the reader at an ayah; answers false while no navigator exists.
    using Navigator = std::function<bool(int surah, int ayah)>;

    explicit ShortAyahReminders(PreferenceStore *store = nullptr, LocalNotifications *service = nullptr,
                                QObject *parent = nullptr);
    static ShortAyahReminders &instance();
    static void setInstance(ShortAyahReminders *reminders);

    void load();
    void rescheduleAll();
    void setMorning(bool on, std::optional<int> hour = {}, std::optional<int> minute = {});
    void setEvening(bool on, std::optional<int> hour = {}, std::optional<int> minute = {});
    void setNight(bool on, std::optional<int> hour = {}, std::optional<int> minute = {});
    Slot morning() const { return m_slots[0]; }
    Slot evening() const { return m_slots[1]; }
    Slot night() const { return m_slots[2]; }

    // The ayah a slot shows when armed at `instant` (one step per UTC day).
    static ShortAyah ayahFor(int slotId, const QDateTime &instant);

    void checkLaunch();
    void stash(const QString &payload);
    std::optional<std::pair<int, int>> pending() const { return m_pending; }
    void setNavigator(Navigator navigator) { m_navigator = std::move(navigator); }
    void navigateToPending();

  private:
    void setSlot(int index, bool on, std::optional<int> hour, std::optional<int> minute);
    void rearmSlot(int index);

    Slot m_slots[3] = {{false, 7, 0}, {false, 18, 0}, {false, 22, 0}};
    std::optional<std::pair<int, int>> m_pending;
    Navigator m_navigator;
};

class TrackerReminders : public ReminderService {
    Q_OBJECT
  public:
    explicit TrackerReminders(PreferenceStore *store = nullptr, LocalNotifications *service = nullptr,
                              QObject *parent = nullptr);
    static TrackerReminders &instance();
    static void setInstance(TrackerReminders *reminders);

    void load();
    void rescheduleAll();
    bool hifzEnabled() const { return m_hifz; }
    bool ibadahEnabled() const { return m_ibadah; }
    bool fastingEnabled() const { return m_fasting; }

  private:
    bool m_hifz = true;
    bool m_ibadah = true;
    bool m_fasting = true;
};
