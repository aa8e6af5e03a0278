#pragma once

#include "core/notifications/local_notifications.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

// Answers on the next turn of the event loop, as a notification server
// does: shown, or refused with `refusal`.
class RecordingPresenter : public NotificationPresenter {
  public:
    void present(const Notification &n, Done done) override {
        shown.append(n);
        QTimer::singleShot(0, this, [this, done] {
            if (done)
                done(refusal.isEmpty() ? ShowResult{true, {}} : ShowResult{false, refusal});
        });
    }
    QString refusal;
    void tap(const Notification &n) { emit activated(n.id, n.payload); }
    QList<Notification> shown;
};

// Fails the next `failures` schedules with "rejected".
class FlakyNotifications : public LocalNotifications {
  public:
    using LocalNotifications::LocalNotifications;
    bool schedule(const Notification &n, QString *error) override {
        ++attempts;
        if (failures > 0) {
            --failures;
            if (error)
                *error = QStringLiteral("rejected %1").arg(attempts);
            return false;
        }
        return LocalNotifications::schedule(n, error);
    }
    void cancel(int id) override {
        cancelled.append(id);
        LocalNotifications::cancel(id);
    }
    int failures = 0;
    int attempts = 0;
    QList<int> cancelled;
};

inline QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// A store in a fresh folder and a clock the test moves.
struct ClockedStore {
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store{new PreferenceStore(dir.filePath(QStringLiteral("prefs.db")))};
    QDateTime now = utc(2026, 3, 2, 12, 0);
    Clock clock() {
        return {[this] { return now; }, QTimeZone::utc()};
    }
};
