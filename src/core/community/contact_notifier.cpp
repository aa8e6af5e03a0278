#include "core/community/contact_notifier.h"

#include "core/api/api_exception.h"
#include "core/notifications/local_notifications.h"
#include "core/notifications/notification_ids.h"
#include "preference_store.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcContactNotif, "nuravo.contact")

ContactNotifier::ContactNotifier(Show show, ApiClient *client, PreferenceStore *prefs)
    : m_notice(std::move(show), NotifierGuids::contact),
      m_service(std::make_unique<ContactService>(client, prefs)), m_prefs(prefs) {}

ContactNotifier &ContactNotifier::instance() {
    static ContactNotifier notifier;
    return notifier;
}

void ContactNotifier::bindApi(ApiClient *client) {
    m_service = std::make_unique<ContactService>(client, m_prefs);
}

QString ContactNotifier::title(qsizetype newThreads) {
    if (newThreads <= 1)
        return QStringLiteral("ردّ جديد من الدعم");
    return QStringLiteral("ردود جديدة من الدعم (%1)").arg(newThreads);
}

QString ContactNotifier::body(const ContactThreadSummary &first) {
    const QString text = first.lastBody.trimmed();
    return text.isEmpty() ? QStringLiteral("اضغط لعرض الرد") : text;
}

QCoro::Task<> ContactNotifier::_notify(QList<ContactThreadSummary> fresh) {
    auto shown = m_notice.show(NotificationIds::ContactReply, title(fresh.size()), body(fresh.first()));
    const QString error = co_await std::move(shown);
    if (!error.isEmpty())
        qCWarning(lcContactNotif).noquote() << "[contact-notif] show failed: " + error;
}

QCoro::Task<> ContactNotifier::checkOnOpen() {
    try {
        auto request = m_service->fetchThreads();
        const QList<ContactThreadSummary> threads = co_await std::move(request);
        if (threads.isEmpty())
            co_return;
        qint64 newest = 0;
        for (const ContactThreadSummary &t : threads)
            newest = std::max(newest, t.lastAdminId);
        if (newest == 0)
            co_return;
        const qint64 global = ContactSeen::globalSeen(m_prefs);
        if (global == 0) {
            for (const ContactThreadSummary &t : threads)
                ContactSeen::markThreadSeen(t.id, t.lastAdminId, m_prefs);
            ContactSeen::setGlobalSeen(newest, m_prefs);
            co_return;
        }
        QList<ContactThreadSummary> fresh;
        for (const ContactThreadSummary &t : threads)
            if (t.lastFromAdmin && t.lastAdminId >= 1 &&
                t.lastAdminId > ContactSeen::threadSeen(t.id, m_prefs))
                fresh.append(t);
        if (fresh.isEmpty())
            co_return;
        auto notified = _notify(fresh);
        co_await std::move(notified);
        qint64 top = global;
        for (const ContactThreadSummary &t : fresh) {
            ContactSeen::markThreadSeen(t.id, t.lastAdminId, m_prefs);
            top = std::max(top, t.lastAdminId);
        }
        if (top > global)
            ContactSeen::setGlobalSeen(top, m_prefs);
    } catch (const ApiException &e) {
        qCWarning(lcContactNotif).noquote() << "[contact-notif] check failed: " + e.message;
    } catch (const std::exception &e) {
        qCWarning(lcContactNotif).noquote() << "[contact-notif] check failed: " + QString::fromUtf8(e.what());
    }
}
