#include "core/sync/account_data.h"

#include <QLoggingCategory>
#include <QSet>

#include "core/settings/preference_keys.h"
#include "core/sync/sync_buckets.h"
#include "preference_store.h"

Q_LOGGING_CATEGORY(lcAccountData, "nuravo.sync.account")

namespace AccountData {
namespace {
// A stored account id as text, empty unless it is a positive number.
QString idOf(const std::optional<QString> &text) {
    bool ok = false;
    const qint64 id = text.value_or(QString()).toLongLong(&ok);
    return ok && id > 0 ? QString::number(id) : QString();
}

QString lastSynced(const PreferenceStore &prefs) {
    return idOf(prefs.getString(PrefKeys::syncLastUser));
}
} // namespace

QString owner(const PreferenceStore &prefs) {
    if (const QString noted = idOf(prefs.getString(QLatin1String(kOwnerKey))); !noted.isEmpty())
        return noted;
    if (const auto id = prefs.getInt(PrefKeys::authUserId); id && *id > 0)
        return QString::number(*id);
    return lastSynced(prefs);
}

QStringList accountKeys(const PreferenceStore &prefs) {
    QSet<QString> keys;
    QStringList prefixes;
    for (const SyncBucket &b : SyncBuckets::table()) {
        if (!b.followsAccount())
            continue;
        for (const QStringList &list : {b.keys, b.localKeys})
            for (const QString &key : list)
                if (prefs.contains(key))
                    keys.insert(key);
        if (!b.prefix.isEmpty())
            prefixes << b.prefix;
    }
    for (const QString &key : prefs.keys())
        for (const QString &prefix : std::as_const(prefixes))
            if (key.startsWith(prefix))
                keys.insert(key);
    QStringList out(keys.cbegin(), keys.cend());
    out.sort();
    return out;
}

QString keptKey(const QString &account, const QString &key) {
    return QLatin1String(kKeptPrefix) + account + QLatin1Char(':') + key;
}

Followed follow(PreferenceStore &prefs, const QString &account) {
    const QString noted = idOf(prefs.getString(QLatin1String(kOwnerKey)));
    const QString previous = noted.isEmpty() ? lastSynced(prefs) : noted;
    if (previous.isEmpty() || previous == account) {
        if (noted == account || prefs.setString(QLatin1String(kOwnerKey), account))
            return Followed::Same;
        qCWarning(lcAccountData) << "[account-data] could not note the account of this device's data";
        return Followed::Failed;
    }
    // Applied in order: what the previous account had kept here before is
    // replaced by what it holds now, then this account's comes back.
    QList<PreferenceStore::Change> changes;
    const QString away = keptKey(previous, {}), back = keptKey(account, {});
    const QStringList all = prefs.keys();
    for (const QString &key : all)
        if (key.startsWith(away))
            changes.append({key, {}});
    const QStringList current = accountKeys(prefs);
    for (const QString &key : current) {
        changes.append({away + key, prefs.value(key)});
        changes.append({key, {}});
    }
    int restored = 0;
    for (const QString &key : all)
        if (key.startsWith(back)) {
            changes.append({key.mid(back.size()), prefs.value(key)});
            changes.append({key, {}});
            ++restored;
        }
    changes.append({QLatin1String(kOwnerKey), account});
    if (!prefs.applyChanges(changes)) {
        qCWarning(lcAccountData).noquote() << "[account-data] could not set aside the data of account"
                                           << previous << "for account" << account;
        return Followed::Failed;
    }
    qCInfo(lcAccountData).noquote() << "[account-data] kept" << current.size() << "keys for account"
                                    << previous << "and put back" << restored << "for account" << account;
    return Followed::Switched;
}
} // namespace AccountData
