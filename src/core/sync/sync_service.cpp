#include "core/sync/sync_service.h"
#include "json_number.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrl>
#include <stdexcept>

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/settings/preference_keys.h"
#include "core/sync/account_data.h"
#include "core/sync/sync_buckets.h"
#include "preference_store.h"

Q_LOGGING_CATEGORY(lcSync, "nuravo.sync")

namespace {
// A version from a reply: a number, or (where allowed) missing/null as 0.
int versionOf(const QJsonValue &v, bool nullIsZero, const QString &bucket) {
    if (const auto n = SyncBuckets::replyVersion(v, nullIsZero))
        return *n;
    throw std::runtime_error("invalid version for bucket " + bucket.toStdString());
}

QJsonObject parseObject(const std::optional<QString> &text) {
    if (!text)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject{};
}

QString compact(const QJsonObject &o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A run while the keys still hold the previous account's data (they could
// not be set aside) would send it to this account.
constexpr const char *kAnotherAccountsData = "this device's data is still another account's";
} // namespace

SyncService::SyncService(AuthService &auth, PreferenceStore *prefs, QObject *parent)
    : QObject(parent), m_auth(auth), m_prefs(prefs ? prefs : &PreferenceStore::instance()) {
    // Signing out waits for a running run, so it cannot write after the forget.
    m_auth.setSignOutBarrier([this] { return whenIdle(); });
    m_auth.setAccountFollower([this] { followAccount(); });
    connect(&m_auth, &AuthService::changed, this, [this] {
        m_residuePending = true;
        QMetaObject::invokeMethod(this, &SyncService::noteResidueIfPending, Qt::QueuedConnection);
    });
    // A session restored at start whose data is still another account's.
    followAccount();
    noteResidue();
}

SyncService::~SyncService() {
    m_auth.setSignOutBarrier(nullptr);
    m_auth.setAccountFollower(nullptr);
}

void SyncService::followAccount() {
    const auto user = currentUser();
    if (!user)
        return;
    if (AccountData::follow(*m_prefs, *user) == AccountData::Followed::Switched)
        runReloadHooks(); // the stores read the keys again; none of them waits
}

bool SyncService::holdsCurrentUsersData() const {
    const auto user = currentUser();
    return !user || AccountData::owner(*m_prefs) == *user;
}

QList<SyncService::ReloadHook> &SyncService::reloadHooks() {
    static QList<ReloadHook> hooks;
    return hooks;
}

QCoro::Task<> SyncService::runReloadHooks() {
    const QList<ReloadHook> hooks = reloadHooks();
    for (const ReloadHook &hook : hooks) {
        try {
            auto task = hook();
            co_await std::move(task);
        } catch (const std::exception &e) {
            qCWarning(lcSync) << "[sync] reload hook failed:" << e.what();
        } catch (...) {
            qCWarning(lcSync) << "[sync] reload hook failed";
        }
    }
}

std::optional<QString> SyncService::currentUser() const {
    const auto &u = m_auth.user();
    if (!u || u->id <= 0)
        return std::nullopt; // no id (or 0) is no user, never a shared user 0
    return QString::number(u->id);
}

std::optional<QString> SyncService::lastUser() const {
    const QString s = m_prefs->getString(PrefKeys::syncLastUser).value_or(QString());
    bool ok = false;
    const qint64 id = s.toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return s;
}

SyncService::State SyncService::readState() const {
    State st;
    const QJsonObject versions = parseObject(m_prefs->getString(PrefKeys::syncVersions));
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        const auto n = JsonNumber::toInt(*it, JsonNumber::Fraction::Truncate);
        if (n)
            st.versions.insert(it.key(), *n);
        else if (it->isNull())
            st.versions.insert(it.key(), 0);
        else {
            st.versions.clear();
            break;
        }
    }
    const QJsonObject hashes = parseObject(m_prefs->getString(PrefKeys::syncHashes));
    for (auto it = hashes.begin(); it != hashes.end(); ++it)
        st.hashes.insert(it.key(), it->isString() ? it->toString() : it->toVariant().toString());
    return st;
}

void SyncService::writeVersions(const State &st) {
    QJsonObject o;
    for (auto it = st.versions.begin(); it != st.versions.end(); ++it)
        o.insert(it.key(), it.value());
    m_prefs->setString(PrefKeys::syncVersions, compact(o));
}

void SyncService::writeHashes(const State &st) {
    QJsonObject o;
    for (auto it = st.hashes.begin(); it != st.hashes.end(); ++it)
        o.insert(it.key(), it.value());
    m_prefs->setString(PrefKeys::syncHashes, compact(o));
}

QCoro::Task<> SyncService::syncNow(bool pushFirst) {
    if (!m_auth.isLoggedIn() || m_syncing)
        co_return;
    followAccount();
    noteResidueIfPending();
    m_syncing = true;
    m_lastError.reset();
    emit changed();
    try {
        if (!holdsCurrentUsersData())
            throw std::runtime_error(kAnotherAccountsData);
        const auto current = currentUser();
        const auto last = lastUser();
        const bool userChanged = current && last && *current != *last;
        if (userChanged) {
            // The previous account's sync state means nothing for this one:
            // pull everything, push back what the new account has (what it
            // pulled and what changed here since it signed in), and seal the
            // rest so the previous account's data stays on this device
            // without reaching the new account.
            const QSet<QString> changed = changedSinceSignIn(*current);
            State st;
            auto pulling = pull(st, true, true);
            const QSet<QString> pulled = co_await std::move(pulling);
            const QSet<QString> exchanged = pulled | changed;
            {
                auto step = push(st, exchanged);
                co_await std::move(step);
            }
            sealResidue(st, exchanged);
            m_prefs->remove(PrefKeys::syncResidue);
        } else if (!pushFirst) {
            State st = readState();
            {
                auto step = pull(st, false, true);
                co_await std::move(step);
            }
            {
                auto step = push(st, std::nullopt);
                co_await std::move(step);
            }
        } else {
            State st = readState();
            {
                auto step = push(st, std::nullopt);
                co_await std::move(step);
            }
            {
                auto step = pull(st, false, true);
                co_await std::move(step);
            }
        }
        if (current && current != last)
            m_prefs->setString(PrefKeys::syncLastUser, *current);
    } catch (const ApiException &e) {
        m_lastError = e.message;
    } catch (const std::exception &e) {
        m_lastError = QString::fromUtf8(e.what());
    }
    finishRun(true);
}

QCoro::Task<> SyncService::pushNow() {
    if (!m_auth.isLoggedIn() || m_syncing)
        co_return;
    followAccount();
    m_syncing = true;
    try {
        if (!holdsCurrentUsersData())
            throw std::runtime_error(kAnotherAccountsData);
        const auto current = currentUser();
        const auto last = lastUser();
        if (!(current && last && *current != *last)) {
            State st = readState();
            {
                auto step = push(st, std::nullopt);
                co_await std::move(step);
            }
            m_lastError.reset();
        }
    } catch (const ApiException &e) {
        m_lastError = e.message;
    } catch (const std::exception &e) {
        m_lastError = QString::fromUtf8(e.what());
    }
    finishRun(true);
}

void SyncService::finishRun(bool notify) {
    m_syncing = false;
    if (m_forgetPending) {
        m_forgetPending = false;
        forgetSyncState();
    }
    if (notify)
        emit changed();
    emit idle();
}

QCoro::Task<> SyncService::push(State &st, std::optional<QSet<QString>> only) {
    QJsonObject buckets;
    QMap<QString, QString> pending;
    for (const SyncBucket &b : SyncBuckets::table()) {
        if (only && !only->contains(b.name))
            continue;
        const QJsonObject payload = SyncBuckets::collect(*m_prefs, b);
        if (payload.isEmpty())
            continue;
        const QString hash = SyncBuckets::payloadHash(payload);
        if (st.hashes.value(b.name) == hash)
            continue;
        pending.insert(b.name, hash);
        buckets.insert(b.name, QJsonObject{{"payload", payload}, {"version", st.versions.value(b.name, 0)}});
    }
    if (buckets.isEmpty())
        co_return;
    const QJsonObject body{{"device_id", m_auth.device().id}, {"buckets", buckets}};
    auto request = m_auth.api().post(QStringLiteral("/api/sync"), body);
    const QJsonObject reply = co_await std::move(request);

    const QJsonValue accepted = reply.value("accepted");
    if (accepted.isObject()) {
        const QJsonObject a = accepted.toObject();
        for (auto it = a.begin(); it != a.end(); ++it) {
            st.versions.insert(it.key(), versionOf(*it, false, it.key()));
            if (pending.contains(it.key()))
                st.hashes.insert(it.key(), pending.value(it.key()));
        }
    }
    bool conflicted = false;
    const QJsonObject conflicts = reply.value("conflicts").toObject();
    // Check every version before writing anything of a malformed reply.
    for (auto it = conflicts.begin(); it != conflicts.end(); ++it)
        if (it->isObject())
            versionOf(it->toObject().value("version"), true, it.key());
    for (auto it = conflicts.begin(); it != conflicts.end(); ++it) {
        if (!it->isObject())
            continue;
        const QJsonObject c = it->toObject();
        SyncBuckets::apply(*m_prefs, it.key(), c.value("payload"));
        st.versions.insert(it.key(), versionOf(c.value("version"), true, it.key()));
        if (const SyncBucket *b = SyncBuckets::find(it.key()))
            st.hashes.insert(it.key(), SyncBuckets::payloadHash(SyncBuckets::collect(*m_prefs, *b)));
        conflicted = true;
    }
    writeVersions(st);
    writeHashes(st);
    if (conflicted) {
        auto hooks = runReloadHooks();
        co_await std::move(hooks);
    }
}

QCoro::Task<QSet<QString>> SyncService::pull(State &st, bool fromScratch, bool runHooks) {
    const QString cursor =
        fromScratch ? QString() : m_prefs->getString(PrefKeys::syncCursor).value_or(QString());
    const QString path = cursor.isEmpty() ? QStringLiteral("/api/sync")
                                          : QStringLiteral("/api/sync?since=") +
                                                QString::fromLatin1(QUrl::toPercentEncoding(cursor));
    auto request = m_auth.api().get(path);
    const QJsonObject reply = co_await std::move(request);

    QSet<QString> pulled;
    const QJsonValue buckets = reply.value("buckets");
    if (buckets.isObject()) {
        const QJsonObject all = buckets.toObject();
        State next = st;
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it->isObject())
                versionOf(it->toObject().value("version"), true, it.key());
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (!it->isObject())
                continue;
            const QJsonObject b = it->toObject();
            const int version = versionOf(b.value("version"), true, it.key());
            // What we just pushed comes back with the version we already
            // hold; applying it again would undo edits made meanwhile.
            if (!fromScratch && st.versions.contains(it.key()) && st.versions.value(it.key()) == version)
                continue;
            SyncBuckets::apply(*m_prefs, it.key(), b.value("payload"));
            next.versions.insert(it.key(), version);
            if (const SyncBucket *tb = SyncBuckets::find(it.key()))
                next.hashes.insert(it.key(), SyncBuckets::payloadHash(SyncBuckets::collect(*m_prefs, *tb)));
            pulled.insert(it.key());
        }
        st = next;
        writeVersions(st);
        writeHashes(st);
    }
    const QJsonValue serverTime = reply.value("server_time");
    if (serverTime.isString() && !serverTime.toString().isEmpty())
        m_prefs->setString(PrefKeys::syncCursor, serverTime.toString());
    if (runHooks && !pulled.isEmpty()) {
        auto hooks = runReloadHooks();
        co_await std::move(hooks);
    }
    co_return pulled;
}

void SyncService::sealResidue(State &st, const QSet<QString> &exchanged) {
    // Counted as already exchanged: sent to the new account only once it
    // changes on this device.
    for (const SyncBucket &b : SyncBuckets::table()) {
        if (exchanged.contains(b.name))
            continue;
        const QJsonObject payload = SyncBuckets::collect(*m_prefs, b);
        if (!payload.isEmpty())
            st.hashes.insert(b.name, SyncBuckets::payloadHash(payload));
    }
    writeHashes(st);
}

QMap<QString, QString> SyncService::bucketHashes() const {
    QMap<QString, QString> out;
    for (const SyncBucket &b : SyncBuckets::table()) {
        const QJsonObject payload = SyncBuckets::collect(*m_prefs, b);
        if (!payload.isEmpty())
            out.insert(b.name, SyncBuckets::payloadHash(payload));
    }
    return out;
}

void SyncService::noteResidueIfPending() {
    if (!m_residuePending)
        return;
    m_residuePending = false;
    noteResidue();
}

void SyncService::noteResidue() {
    const auto current = currentUser();
    const auto last = lastUser();
    if (!current || !last || *current == *last)
        return;
    const QJsonObject noted = parseObject(m_prefs->getString(PrefKeys::syncResidue));
    if (noted.value("user").toString() == *current)
        return; // noted when this account signed in; what changed since is its own
    QJsonObject hashes;
    const QMap<QString, QString> now = bucketHashes();
    for (auto it = now.begin(); it != now.end(); ++it)
        hashes.insert(it.key(), it.value());
    m_prefs->setString(PrefKeys::syncResidue, compact(QJsonObject{{"user", *current}, {"hashes", hashes}}));
}

QSet<QString> SyncService::changedSinceSignIn(const QString &user) const {
    const QJsonObject noted = parseObject(m_prefs->getString(PrefKeys::syncResidue));
    if (noted.value("user").toString() != user)
        return {}; // nothing noted (an older build signed in): all of it stays sealed
    const QJsonObject then = noted.value("hashes").toObject();
    QSet<QString> changed;
    const QMap<QString, QString> now = bucketHashes();
    for (auto it = now.begin(); it != now.end(); ++it)
        if (then.value(it.key()).toString() != it.value())
            changed.insert(it.key());
    return changed;
}

void SyncService::forgetSyncState() {
    if (m_syncing) {
        m_forgetPending = true;
        return;
    }
    m_prefs->remove(PrefKeys::syncCursor);
    m_prefs->remove(PrefKeys::syncVersions);
    m_prefs->remove(PrefKeys::syncHashes);
}

QCoro::Task<> SyncService::whenIdle() {
    if (!m_syncing)
        co_return;
    co_await qCoro(this, &SyncService::idle);
}

void SyncService::startSync(bool pushFirst) {
    syncNow(pushFirst);
}

void SyncService::startPush() {
    pushNow();
}
