#pragma once

#include "keyed_list.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class PreferenceStore;

// One named group of preference keys that travels as a whole. Stores that
// own these keys must use exactly these names.
struct SyncBucket {
    QString name;
    QStringList keys;
    QString prefix; // keys found by prefix
    // When set, the prefix keys hold one element each of a list that travels
    // as one JSON array text under this key (one of `keys`): a store writes
    // an element alone, while the bucket keeps the form other devices read.
    QString listKey;
    KeyedList::Whole whole = KeyedList::Whole::JsonArray;
    bool byPlace = false; // the list's order is its elements' places
    // When set, the list (a JSON array of objects) travels and is stored
    // newest first: by this number member of its elements, the highest first.
    QString newestFirstBy;
    // Whose the data is on a device that several accounts use in turn. An
    // account's follows it: kept on the device for each account, shown and
    // sent for the signed-in one only (AccountData). The device's stays as it
    // is whoever signs in.
    enum class Owner { Account, Device };
    Owner owner = Owner::Account;
    // Keys that never travel but belong with the bucket's data on this
    // device, so they follow its account with it.
    QStringList localKeys;
    KeyedList::Form listForm() const { return {listKey, prefix, whole, byPlace, {}}; }
    bool followsAccount() const { return owner == Owner::Account; }
};

namespace SyncBuckets {
// In the order buckets are collected and sent.
const QList<SyncBucket> &table();
const SyncBucket *find(const QString &name);
const QSet<QString> &neverTravelKeys();
bool neverTravels(const QString &key);
// The most a pulled key's value may hold, in bytes of its JSON encoding as
// it travels (encodedSize); a larger one is skipped and logged.
qsizetype valueCap(const QString &key);
// The most all the keys a bucket finds by its prefix may hold together
// (each key's member counted whole); 0 for a bucket without such keys.
qsizetype prefixCap(const SyncBucket &bucket);
// The most a bucket's payload may hold, encoded: every listed key at its
// cap with its member's name and tag, and the prefix keys at their cap.
// The buckets' caps together stay within the sync reply's own cap.
qsizetype payloadCap(const SyncBucket &bucket);
// The bytes a value takes in compact JSON as a server may write it at most:
// every character beyond ASCII as a \uXXXX escape and "/" as "\/".
qsizetype encodedSize(const QJsonValue &value);
// A JSON array text of objects, newest first by the number `member` of its
// elements (equal or missing ones after, in text order); a text that is no
// JSON array comes back as it is.
QString newestFirst(const QString &jsonArray, const QString &member);

// The bucket's stored keys as tagged values ({"_t": type, "v": value}).
QJsonObject collect(const PreferenceStore &prefs, const SyncBucket &bucket);
// Writes a received payload; keys it lacks are removed (prefix keys stay,
// except a list's elements: a received list replaces them, its store moves
// it back into elements when it reloads).
void apply(PreferenceStore &prefs, const QString &bucket, const QJsonValue &received);

// A bucket version from a reply: a number that fits an int (fractions cut),
// or, where allowed, missing/null as 0; nullopt otherwise.
std::optional<int> replyVersion(const QJsonValue &v, bool nullIsZero);

// Compact JSON with sorted keys, doubles always with a fraction.
QByteArray canonicalJson(const QJsonObject &payload);
// SHA-256 of canonicalJson as 64 lowercase hex digits; independent of key order.
QString payloadHash(const QJsonObject &payload);
// The whole list a list's elements travel as (see KeyedList::whole): a
// JSON array text or a string list, the same whatever the elements' keys.
QVariant gatherList(const PreferenceStore &prefs, const SyncBucket &bucket);
} // namespace SyncBuckets
