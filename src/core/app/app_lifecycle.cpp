#include "core/app/app_lifecycle.h"

AppLifecycle::AppLifecycle(SyncLifecycle *sync, std::function<void()> reapplyWakeLock, Clock now)
    : m_sync(sync), m_reapplyWakeLock(std::move(reapplyWakeLock)),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); })) {}

void AppLifecycle::onStateChanged(LifecycleState state) {
    switch (state) {
    case LifecycleState::Hidden:
    case LifecycleState::Paused:
        if (m_sync)
            m_sync->startPush();
        return;
    case LifecycleState::Resumed: {
        if (m_reapplyWakeLock)
            m_reapplyWakeLock();
        if (!m_sync)
            return;
        const QDateTime now = m_now();
        // Exactly 300 s still counts as recent.
        if (!m_sync->lastRunFailed() && _lastResumeSync && _lastResumeSync->msecsTo(now) <= kRecentMs)
            return;
        _lastResumeSync = now;
        m_sync->startSync(true);
        return;
    }
    case LifecycleState::Inactive:
        return;
    }
}
