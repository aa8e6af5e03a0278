#pragma once

#include "core/app/app_interfaces.h"

#include <QDateTime>
#include <functional>
#include <optional>

enum class LifecycleState { Resumed, Inactive, Hidden, Paused };

// What the application does when it goes to the background and comes back:
// hidden or paused pushes changed data; resumed re-applies the wake lock and
// runs a full sync unless the previous one ended without error and the
// previous resume-triggered sync started at most 300 s ago.
class AppLifecycle {
  public:
    using Clock = std::function<QDateTime()>;

    AppLifecycle(SyncLifecycle *sync, std::function<void()> reapplyWakeLock, Clock now = {});

    void onStateChanged(LifecycleState state);
    std::optional<QDateTime> lastResumeSync() const { return _lastResumeSync; }
    void setSync(SyncLifecycle *sync) { m_sync = sync; }

    static constexpr qint64 kRecentMs = 300 * 1000;

  private:
    SyncLifecycle *m_sync;
    std::function<void()> m_reapplyWakeLock;
    Clock m_now;
    std::optional<QDateTime> _lastResumeSync;
};
