#include "core/community/janazah_notifier.h"

#include "core/api/api_exception.h"
#include "core/notifications/local_notifications.h"
#include "core/notifications/notification_ids.h"
#include "core/settings/preference_keys.h"
#include "preference_store.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcJanazahNotif, "nuravo.janazah")

JanazahNotifier::JanazahNotifier(Show show, ApiClient *client, PreferenceStore *prefs)
    : m_notice(std::move(show), NotifierGuids::janazah),
      m_service(std::make_unique<JanazahService>(client, prefs)), m_prefs(prefs) {}

JanazahNotifier &JanazahNotifier::instance() {
    static JanazahNotifier notifier;
    return notifier;
}

void JanazahNotifier::bindApi(ApiClient *client) {
    m_service = std::make_unique<JanazahService>(client, m_prefs);
}

PreferenceStore &JanazahNotifier::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

QString JanazahNotifier::title(qsizetype count) {
    if (count <= 1)
        return QStringLiteral("إعلان جنازة");
    return QStringLiteral("إعلانات جنازة جديدة (%1)").arg(count);
}

QString JanazahNotifier::body(qsizetype count, const JanazahPost &newest) {
    const QString place =
        newest.deceasedName + QStringLiteral(" — ") + newest.masjid + QStringLiteral("، ") + newest.area;
    return (count <= 1 ? QStringLiteral("صلاة الجنازة على ") : QStringLiteral("منها: ")) + place;
}

QCoro::Task<> JanazahNotifier::_notify(QList<JanazahPost> fresh) {
    m_notice.prepare(); // a failure here ends the check without moving the mark
    auto shown =
        m_notice.show(NotificationIds::Janazah, title(fresh.size()), body(fresh.size(), fresh.first()));
    const QString error = co_await std::move(shown);
    if (!error.isEmpty())
        qCWarning(lcJanazahNotif).noquote() << "[janazah-notif] show failed: " + error;
}

QCoro::Task<> JanazahNotifier::checkOnOpen() {
    try {
        const std::optional<QString> country = prefs().getString(PrefKeys::janazahCountry);
        auto request = m_service->fetchList(country);
        const QList<JanazahPost> posts = co_await std::move(request);
        if (posts.isEmpty())
            co_return;
        const qint64 mark = prefs().getInt(QLatin1String(kLastSeenKey)).value_or(0);
        qint64 newest = 0;
        for (const JanazahPost &p : posts)
            newest = std::max(newest, p.id);
        if (mark == 0) {
            prefs().setInt(QLatin1String(kLastSeenKey), newest);
            co_return;
        }
        if (newest <= mark)
            co_return;
        QList<JanazahPost> fresh;
        for (const JanazahPost &p : posts)
            if (p.id > mark)
                fresh.append(p);
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const JanazahPost &a, const JanazahPost &b) { return a.id > b.id; });
        auto notified = _notify(fresh);
        co_await std::move(notified);
        prefs().setInt(QLatin1String(kLastSeenKey), newest);
    } catch (const ApiException &e) {
        qCWarning(lcJanazahNotif).noquote() << "[janazah-notif] check failed: " + e.message;
    } catch (const std::exception &e) {
        qCWarning(lcJanazahNotif).noquote() << "[janazah-notif] check failed: " + QString::fromUtf8(e.what());
    }
}
