#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class PreferenceStore;

// Where the plan's daily reminders go (the desktop notification layer).
class KhatmaReminderScheduler {
  public:
    virtual ~KhatmaReminderScheduler() = default;
    virtual void cancel(int id) = 0;
    // Throws or returns false when the reminder could not be scheduled.
    virtual bool schedule(int id, const QDateTime &when, const QString &title, const QString &body) = 0;
    // The platform's permission answer; the desktop has nothing to ask.
    virtual bool requestPermissions() { return true; }
};

// The user's plan to read the whole mushaf in a chosen number of days.
// Keys travel in the sync bucket "khatma".
class KhatmaPlan : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPages = 604;
    using Clock = std::function<QDateTime()>; // local now, in the user's zone

    // Defaults: PreferenceStore::instance(), the system clock, no reminders.
    explicit KhatmaPlan(PreferenceStore *prefs = nullptr, Clock now = {}, QObject *parent = nullptr);

    static KhatmaPlan &instance();
    // Replaces the process-wide plan (tests); nullptr restores the default.
    static void setInstance(KhatmaPlan *plan);
    // The notification layer; start-up sets it before loading.
    void setScheduler(std::shared_ptr<KhatmaReminderScheduler> scheduler) {
        m_scheduler = std::move(scheduler);
    }

    void load();
    void reloadFromSync();
    void setDays(int days);
    void restart();
    bool setNotify(bool on);
    bool requestPermissions();
    // Cancels and re-arms the daily reminders.
    void _reschedule();

    int goalDays() const { return m_goalDays; }
    std::optional<QDateTime> start() const { return m_start; }
    bool notifyEnabled() const { return m_notifyEnabled; }
    int dayIndex() const;
    int targetStart() const;
    int targetEnd() const;
    bool done() const;
    int pagesPerDay() const { return (kPages + m_goalDays - 1) / m_goalDays; }

  signals:
    void changed();

  private:
    PreferenceStore &prefs() const;
    qint64 _daysElapsed() const;
    int _pagesBefore(int i) const;
    void _scheduleOne(int id, const QDateTime &when);

    PreferenceStore *m_prefs;
    Clock m_now;
    std::shared_ptr<KhatmaReminderScheduler> m_scheduler;
    int m_goalDays = 30;
    std::optional<QDateTime> m_start;
    bool m_notifyEnabled = false;
};
