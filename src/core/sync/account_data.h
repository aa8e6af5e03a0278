#pragma once

#include <QString>
#include <QStringList>

class PreferenceStore;

// On a device that several accounts use in turn, the keys of the buckets an
// account owns (SyncBucket::followsAccount) hold one account's data at a
// time: the signed-in one's. The others' wait on the device under their ids
// ("account_data:<id>:<key>") until they sign in again. What was made here
// before any account goes with the first account that signs in, as the
// backend links a device's items to it.
namespace AccountData {
// The account whose data the keys hold, as noted when they last followed
// one (never sent anywhere).
inline constexpr auto kOwnerKey = "account_data_owner";
inline constexpr auto kKeptPrefix = "account_data:";

// The account whose data is in use here: the one noted, else (before any
// note) the signed-in account, else the last one that synced here; empty
// before any account.
QString owner(const PreferenceStore &prefs);

// The keys of the account-owned buckets that hold a value now.
QStringList accountKeys(const PreferenceStore &prefs);
// Where the key is kept for an account while another signs in.
QString keptKey(const QString &account, const QString &key);

enum class Followed {
    Same,     // already that account's, or the first account's now
    Switched, // the previous account's set aside, this one's back in place
    Failed,   // the store refused: the keys still hold the previous account's data
};
// Makes the data here the account's (a decimal account id). Without a note
// the previous account is the last one that synced here. One transaction:
// a crash or a refused write leaves every key as it was.
Followed follow(PreferenceStore &prefs, const QString &account);
} // namespace AccountData
