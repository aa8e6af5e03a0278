#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/app/app_interfaces.h"

class AuthService;
class PreferenceStore;

// Keeps the signed-in user's personal data in step with the backend: push
// the buckets that changed, pull what changed on the server, write it into
// the preference store and let the stores reload.
class SyncService : public QObject, public SyncLifecycle {
    Q_OBJECT
public:
    using ReloadHook = std::function<QCoro::Task<>()>;

    explicit SyncService(AuthService &auth, PreferenceStore *prefs = nullptr, QObject *parent = nullptr);
    ~SyncService() override;

    // Run in order after a pull that brought data, after push conflicts and
    // after "Delete my data"; a failing hook is skipped.
    static QList<ReloadHook> &reloadHooks();
    static QCoro::Task<> runReloadHooks();

    bool syncing() const { return m_syncing; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // Never throw for backend failures; a call during a run returns at once.
    QCoro::Task<> syncNow(bool pushFirst = true);
    QCoro::Task<> syncAfterLogin() { return syncNow(false); }
    QCoro::Task<> pushNow();
    // Drops cursor, versions and hashes (keeps the last user). During a run
    // it takes effect when the run ends, so no late write undoes it.
    void forgetSyncState();
    // Completes when no run is in progress.
    QCoro::Task<> whenIdle();
    // Makes the per-user data here the signed-in account's (AccountData);
    // when it changed hands, the stores reload. The session calls it when a
    // user is stored; a run calls it again before it starts.
    void followAccount();

    // SyncLifecycle
    void startSync(bool pushFirst = true) override;
    void startPush() override;
    bool lastRunFailed() const override { return m_lastError.has_value(); }

signals:
    void changed();
    void idle();

private:
    struct State {
        QMap<QString, int> versions;
        QMap<QString, QString> hashes;
    };
    QCoro::Task<> push(State &state, std::optional<QSet<QString>> only);
    QCoro::Task<QSet<QString>> pull(State &state, bool fromScratch, bool runHooks);
    // Seals the buckets neither pulled nor pushed for the new account.
    void sealResidue(State &state, const QSet<QString> &exchanged);
    // On a change of account, notes what the previous account left here,
    // once per new account: after the stores followed the sign-in (they may
    // drop the previous account's data), before the user changes anything.
    void noteResidue();
    void noteResidueIfPending();
    // Buckets that changed here since the new account signed in, so they
    // are that account's: every non-empty one when nothing was noted.
    QSet<QString> changedSinceSignIn(const QString &user) const;
    QMap<QString, QString> bucketHashes() const;
    State readState() const;
    void writeVersions(const State &state);
    void writeHashes(const State &state);
    std::optional<QString> currentUser() const;
    // Whether the per-user data here is the signed-in account's, so that a
    // run may send and write it.
    bool holdsCurrentUsersData() const;
    std::optional<QString> lastUser() const;
    void finishRun(bool notify);

    AuthService &m_auth;
    PreferenceStore *m_prefs;
    bool m_syncing = false;
    bool m_forgetPending = false;
    bool m_residuePending = false;
    std::optional<QString> m_lastError;
};
