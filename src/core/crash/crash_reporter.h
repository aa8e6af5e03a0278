#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <chrono>
#include <functional>

#include "core/app/app_interfaces.h"

class PreferenceStore;
class QNetworkAccessManager;

// Sends uncaught and explicitly reported errors to the backend's crash
// endpoint. Never throws: repeats and bursts are dropped, personal data is
// scrubbed, and reports that could not be sent wait in a small on-device
// queue that the next start flushes.
class CrashReporter : public QObject, public CrashSink {
    Q_OBJECT
public:
    // prefs: the store that holds the queue and api_base_url (default: the app's).
    explicit CrashReporter(PreferenceStore *prefs = nullptr, QObject *parent = nullptr);
    ~CrashReporter() override;

    static CrashReporter &instance();
    static void setInstance(CrashReporter *reporter);

    // Once per process: versions and platform, then the queue is flushed in
    // the background. Start-up makes this the process-wide crash sink.
    QCoro::Task<> init();
    QCoro::Task<> report(QString error, QString stack, QString kind, QString context = {});
    // CrashSink: starts report() without waiting.
    void reportError(const QString &error, const QString &stack, const QString &kind,
                     const QString &context = {}) override;

    // Route std::terminate here: the report is queued synchronously (no
    // network on that path) and the previous handler then runs.
    void installTerminateHandler();
    // Builds the report and appends it to the queue at once.
    void enqueueNow(const QString &error, const QString &stack, const QString &kind,
                    const QString &context = {});

    QCoro::Task<> flushQueue();
    QStringList queue() const;
    bool initialised() const { return m_initialised; }

    // Injectable for tests.
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    void setSendTimeout(std::chrono::milliseconds t) { m_sendTimeout = t; }
    // Marks the program's own frames (default: the executable's file name).
    void setOwnFramePrefix(const QString &prefix) { m_ownPrefix = prefix; }

    static QString scrub(const QString &text);
    QString topFrame(const QString &stack) const;

    static constexpr int kQueueCap = 20;
    static constexpr int kMaxPerMinute = 10;
    static constexpr int kMaxKeys = 200;

private:
    // Dedupe and rate limit; true when the report may leave.
    bool admit(const QString &key);
    QString build(const QString &error, const QString &stack, const QString &kind, const QString &context) const;
    QCoro::Task<bool> sendText(QString text);
    void enqueue(const QString &text);
    void removeSent(const QString &text);
    PreferenceStore &prefs() const;

    PreferenceStore *m_prefs = nullptr;
    QNetworkAccessManager *m_nam = nullptr;
    bool m_initialised = false;
    QString m_appVersion;
    QString m_osVersion;
    QString m_platform = QStringLiteral("unknown");
    QString m_ownPrefix;
    QList<QPair<QString, qint64>> m_recentKeys; // insertion order
    QList<qint64> m_recentSends;
    std::function<qint64()> m_nowMs;
    std::chrono::milliseconds m_sendTimeout{12000};
};
