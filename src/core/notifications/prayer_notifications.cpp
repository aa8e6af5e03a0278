#include "core/notifications/prayer_notifications.h"

#include "core/app/replaceable.h"
#include "core/notifications/notification_ids.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNotif)

namespace {
const QString kAzanTestBody = QStringLiteral("الله أكبر، حيّ على الصلاة");
} // namespace

PrayerNotifications::PrayerNotifications(LocalNotifications *service) : m_service(service) {}

PrayerNotifications &PrayerNotifications::instance() {
    return Replaceable<PrayerNotifications>::get();
}

void PrayerNotifications::setInstance(PrayerNotifications *notifications) {
    Replaceable<PrayerNotifications>::replace(notifications);
}

LocalNotifications &PrayerNotifications::service() const {
    return m_service ? *m_service : LocalNotifications::instance();
}

void PrayerNotifications::init() {
    if (m_initialised)
        return;
    m_initialised = true;
    service().initialize(windowsNotifSettings(NotifierGuids::prayer));
}

void PrayerNotifications::scheduleLogged(const Notification &n) {
    QString error;
    if (service().schedule(n, &error) || service().schedule(n, &error))
        return;
    qCDebug(lcNotif).noquote() << "[prayer-notif] schedule failed: " + error;
}

void PrayerNotifications::scheduleDay(const QList<PrayerSlot> &upcoming, int reminderMinutes) {
    init();
    cancelAll();
    const QDateTime now = service().clock().now();
    for (int i = 0; i < upcoming.size() && i < NotificationIds::kPrayerSlots; ++i) {
        const PrayerSlot &p = upcoming.at(i);
        const QString &name = p.nameAr;
        if (p.time > now)
            scheduleLogged({NotificationIds::Prayer + i,
                            QStringLiteral("حان وقت ") + name,
                            QStringLiteral("دخل وقت ") + name,
                            {},
                            p.time});
        const QDateTime before = p.time.addSecs(-60LL * reminderMinutes);
        if (reminderMinutes > 0 && before > now)
            scheduleLogged({NotificationIds::PrayerReminder + i,
                            QStringLiteral("اقتربت صلاة ") + name,
                            QStringLiteral("بقي %1 دقيقة على %2").arg(reminderMinutes).arg(name),
                            {},
                            before});
        const QDateTime iqama = p.time.addSecs(60LL * p.iqamaGap);
        if (p.iqamaGap > 0 && iqama > now)
            scheduleLogged({NotificationIds::Iqama + i,
                            QStringLiteral("حان وقت إقامة ") + name,
                            QStringLiteral("قد قامت الصلاة"),
                            {},
                            iqama});
    }
}

void PrayerNotifications::cancelAll() {
    for (int i = 0; i < NotificationIds::kPrayerSlots; ++i) {
        service().cancel(NotificationIds::Prayer + i);
        service().cancel(NotificationIds::PrayerReminder + i);
        service().cancel(NotificationIds::Iqama + i);
    }
}

QCoro::Task<ShowResult> PrayerNotifications::testAzanNow() {
    init();
    return service().showAndWait(
        {NotificationIds::AzanTest, QStringLiteral("اختبار الأذان"), kAzanTestBody, {}, {}});
}

ScheduleTestResult PrayerNotifications::scheduleTestInOneMinute() {
    init();
    requestPermissions();
    ScheduleTestResult r;
    r.exact = true;
    r.when = service().clock().now().addSecs(60);
    const Notification n{
        NotificationIds::AzanTest, QStringLiteral("اختبار الأذان المجدول"), kAzanTestBody, {}, r.when};
    QString first;
    if (service().schedule(n, &first)) {
        r.mode = QStringLiteral("exactAllowWhileIdle");
    } else {
        QString second;
        r.mode = QStringLiteral("inexactAllowWhileIdle");
        r.error = service().schedule(n, &second) ? QStringLiteral("exact rejected → inexact: ") + first
                                                 : QStringLiteral("both failed: ") + second;
    }
    QString pendingError;
    const QList<Notification> list = service().pending(&pendingError);
    if (!pendingError.isEmpty()) {
        r.found = false;
        r.pending = 0;
        r.error = r.error.isEmpty() ? QStringLiteral("pending check: ") + pendingError
                                    : r.error + QStringLiteral("; pending: ") + pendingError;
        return r;
    }
    r.pending = int(list.size());
    r.found = std::any_of(list.cbegin(), list.cend(),
                          [](const Notification &p) { return p.id == NotificationIds::AzanTest; });
    return r;
}

NotificationDiagnosis PrayerNotifications::diagnose() {
    init();
    return {};
}

void PrayerNotifications::ensureAzanReady() {
    init();
    requestPermissions();
}
