#pragma once

#include "core/clock/app_clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// Keeps the one-shot schedules (prayers, azan, reminders) armed for a
// process that stays in the tray for days: it re-arms at local midnight and
// after the machine resumes from sleep or its clock jumps. A wall-clock check
// every 30 s sees both: the local date moved on, or the wall clock moved
// much further than the monotonic clock did (sleep does not count on the
// latter). logind's PrepareForSleep, where the session bus has it, re-arms at
// once on resume.
class ScheduleKeeper : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTickMs = 30000;
    static constexpr qint64 kJumpToleranceMs = 90000;

    explicit ScheduleKeeper(std::function<void()> rearm, QObject *parent = nullptr);

    void setClock(const Clock &clock) { m_clock = clock; }
    // Milliseconds of a clock that does not advance during sleep.
    void setMonotonic(std::function<qint64()> monotonic) { m_monotonic = std::move(monotonic); }

    void start();
    // What the 30 s timer runs; true when it re-armed.
    bool check();
    // Re-arm now (the resume signal); the next check starts from here.
    void rearmNow();
    // Listens to logind on the system bus (Linux); false where there is none.
    bool watchSleepSignal();

  signals:
    void rearmed();

  private slots:
    void onPrepareForSleep(bool sleeping);

  private:
    void mark();
    const Clock &clock() const { return m_clock ? *m_clock : Clock::app(); }

    std::function<void()> m_rearm;
    std::optional<Clock> m_clock;
    std::function<qint64()> m_monotonic;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    QDate m_lastDate;
    QDateTime m_lastWall;
    qint64 m_lastMono = 0;
};
