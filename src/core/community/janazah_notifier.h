#pragma once

#include "core/community/janazah_service.h"

#include "core/notifications/local_notifications.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class ApiClient;
class PreferenceStore;

// At start-up: one desktop notification when funeral notices were published
// since the highest id this user has seen. Silent on its first run, when it
// only stores that id.
class JanazahNotifier {
  public:
    static constexpr auto kLastSeenKey = "janazah_last_seen_id";
    // Shows a notification; answers the error when the desktop did not show it.
    using Show = CheckNotice::Show;

    // Default show: the shared local notifications, prepared once with this
    // notifier's settings.
    explicit JanazahNotifier(Show show = {}, ApiClient *client = nullptr, PreferenceStore *prefs = nullptr);

    static JanazahNotifier &instance();

    void bindApi(ApiClient *client);
    // Never fails: every failure is logged and ends the check.
    QCoro::Task<> checkOnOpen();

    // Arabic in both interface languages; newest is the first new notice.
    static QString title(qsizetype count);
    static QString body(qsizetype count, const JanazahPost &newest);

  private:
    QCoro::Task<> _notify(QList<JanazahPost> fresh);
    PreferenceStore &prefs() const;

    CheckNotice m_notice;
    std::unique_ptr<JanazahService> m_service;
    PreferenceStore *m_prefs;
};
