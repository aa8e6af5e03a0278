#pragma once

#include "core/community/contact_service.h"

#include "core/notifications/local_notifications.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class ApiClient;
class PreferenceStore;

// At start-up, for a signed-in user: one desktop notification when support
// has answered a thread since this device last saw its replies. Silent on
// its first run, when it only stores the marks.
class ContactNotifier {
  public:
    // Shows a notification; answers the error when the desktop did not show it.
    using Show = CheckNotice::Show;

    // Default show: the shared local notifications, prepared once with the
    // support notifier's settings.
    explicit ContactNotifier(Show show = {}, ApiClient *client = nullptr, PreferenceStore *prefs = nullptr);

    static ContactNotifier &instance();

    void bindApi(ApiClient *client);
    // Never fails: every failure is logged and ends the check.
    QCoro::Task<> checkOnOpen();

    static QString title(qsizetype newThreads);
    static QString body(const ContactThreadSummary &first);

  private:
    QCoro::Task<> _notify(QList<ContactThreadSummary> fresh);

    CheckNotice m_notice;
    std::unique_ptr<ContactService> m_service;
    PreferenceStore *m_prefs;
};
