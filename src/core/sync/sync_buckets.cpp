#include "core/sync/sync_buckets.h"
#include "json_number.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "core/settings/preference_keys.h"
#include "preference_store.h"

Q_LOGGING_CATEGORY(lcBuckets, "nuravo.sync.buckets")

namespace SyncBuckets {

const QList<SyncBucket> &table() {
    using Owner = SyncBucket::Owner;
    // A bucket is an account's unless it holds how this device is set up:
    // its look and language, the mushaf's display, the prayer times of the
    // place it is in, its sounds and notifications, the replies and notices
    // it has announced. Those stay whoever signs in; an account's own lists
    // and progress go with it.
    static const QList<SyncBucket> t{
        {.name = "settings",
         .keys = {PrefKeys::themeMode, PrefKeys::appLocale, PrefKeys::languageChosen, PrefKeys::designPrimary,
                  PrefKeys::designAccent, PrefKeys::designFontScale, PrefKeys::quranBg, PrefKeys::quranScale,
                  PrefKeys::quranTajweed, PrefKeys::ayahHighlight, PrefKeys::wordHighlight,
                  PrefKeys::audioSpeed, PrefKeys::repeatAyah, PrefKeys::offlineFatiha,
                  PrefKeys::onboardingDone, PrefKeys::smartRecitation, PrefKeys::janazahCountry},
         .owner = Owner::Device},
        {.name = "reading_progress",
         .keys = {PrefKeys::lastSurah, PrefKeys::lastAyah, PrefKeys::readingStreak, PrefKeys::readingLastDay,
                  PrefKeys::readingPages, PrefKeys::readingKhatmaCount}},
        {.name = "memorization", .keys = {"memo_status_json", "memo_order_json"}},
        {.name = "difficult_ayahs",
         .keys = {"difficult_ayahs_v1"},
         .prefix = "difficult_ayah:",
         .listKey = "difficult_ayahs_v1"},
        {.name = "bookmarks", .keys = {"remote_bookmarks_json"}},
        {.name = "khatma",
         .keys = {PrefKeys::khatmaGoalDays, PrefKeys::khatmaStart, PrefKeys::khatmaName,
                  PrefKeys::khatmaNotify, "khatma_notif_seen_id", PrefKeys::shareKhatmaName}},
        {.name = "hadith_favorites",
         .keys = {"hadith_favorites_json"},
         .prefix = "hadith_favorite:",
         .listKey = "hadith_favorites_json",
         .localKeys = {"hadith_favorites_backup"}},
        {.name = "prayer_prefs",
         .keys = {PrefKeys::prayerMethod, PrefKeys::prayerMadhab, PrefKeys::prayerTimeFormat,
                  PrefKeys::prayerNotify, PrefKeys::prayerReminder, PrefKeys::prayerAzanId,
                  PrefKeys::prayerAzanMap, PrefKeys::prayerAzanSound, PrefKeys::prayerOffsets,
                  PrefKeys::prayerIqamaMap, PrefKeys::prayerIqamaGapMap, PrefKeys::prayerHijriAdjust},
         .owner = Owner::Device},
        {.name = "echo_settings",
         .keys = {"echo_studio_settings_v2", "echo_gap_seconds", "echo_repeat_same_ayah"},
         .owner = Owner::Device},
        {.name = "reminders",
         .keys = {"reading_reminder_daily_enabled", "reading_reminder_daily_hour",
                  "reading_reminder_daily_minute", "reading_reminder_kahf_enabled",
                  "short_ayah_morning_enabled", "short_ayah_morning_hour", "short_ayah_morning_minute",
                  "short_ayah_evening_enabled", "short_ayah_evening_hour", "short_ayah_evening_minute",
                  "short_ayah_night_enabled", "short_ayah_night_hour", "short_ayah_night_minute",
                  "tracker_reminder_hifz", "tracker_reminder_fasting", "tracker_reminder_ibadah"},
         .owner = Owner::Device},
        {.name = "tasbeeh", .keys = {"tasbeeh_count", "tasbeeh_cycles", "tasbeeh_dhikr", "tasbeeh_target"}},
        // Whether to share the name was asked of the account that answered.
        {.name = "dua_journal",
         .keys = {"dua_journal", PrefKeys::shareDuaName, "asma_learned"},
         .prefix = "dua_journal:",
         .listKey = "dua_journal",
         .byPlace = true,
         .localKeys = {"dua_journal_backup", PrefKeys::duaShareAsked}},
        {.name = "fasting",
         .keys = {"fasting_days"},
         .prefix = "fasting_day:",
         .listKey = "fasting_days",
         .whole = KeyedList::Whole::StringList},
        {.name = "ibadah", .prefix = "ibadah_"},
        // The support threads are this device's, and funeral notices are
        // everyone's: the marks say what this device has announced.
        {.name = "contact_seen",
         .keys = {"contact_last_seen_admin_id", "janazah_last_seen_id"},
         .owner = Owner::Device},
        {.name = "recordings_meta",
         .keys = {"saved_recordings_json", "deleted_recordings_json"},
         .prefix = "recording:",
         .listKey = "saved_recordings_json",
         .newestFirstBy = "createdAt"},
    };
    return t;
}

const SyncBucket *find(const QString &name) {
    for (const SyncBucket &b : table())
        if (b.name == name)
            return &b;
    return nullptr;
}

const QSet<QString> &neverTravelKeys() {
    static const QSet<QString> keys{"device_id",
                                    PrefKeys::legacyAuthToken,
                                    PrefKeys::authUserId,
                                    PrefKeys::authUserName,
                                    PrefKeys::authUserEmail,
                                    PrefKeys::authUserRole,
                                    PrefKeys::authUserTrusted,
                                    "api_base_url",
                                    "device_is_emam",
                                    "device_is_admin",
                                    PrefKeys::prayerManualLocation,
                                    PrefKeys::prayerCustomAzan,
                                    "location_disclosure_accepted",
                                    PrefKeys::recordIntroSeen,
                                    PrefKeys::duaShareAsked,
                                    "dua_daily_cache",
                                    "kids_total_stars",
                                    PrefKeys::voiceAliasesUploaded,
                                    PrefKeys::voiceAliasesLastUpload,
                                    "janazah_daily_id",
                                    "janazah_daily_name",
                                    "khatma_daily_id",
                                    "khatma_daily_name",
                                    "crash_report_queue",
                                    "dua_ameened_ids",
                                    "janazah_country_resolved_at",
                                    "reading_reminders",
                                    "short_ayah_reminders",
                                    "tracker_reminders",
                                    PrefKeys::syncCursor,
                                    PrefKeys::syncVersions,
                                    PrefKeys::syncHashes,
                                    PrefKeys::syncLastUser,
                                    PrefKeys::syncResidue};
    return keys;
}

bool neverTravels(const QString &key) {
    return neverTravelKeys().contains(key);
}

namespace {
constexpr qsizetype KiB = 1024, MiB = 1024 * KiB;

// A member around a value: its quoted name, the colon, the tag object at
// its longest ({"_t":"string","v":...}) and the comma after it.
qsizetype memberOverhead(const QString &key) {
    return encodedSize(key) + 1 + 20 + 1;
}
} // namespace

qsizetype valueCap(const QString &key) {
    // The lists that grow with use, at what years of use can make of them;
    // every other value is a setting, a name or a small map. Bytes as the
    // value travels: an Arabic letter escaped takes six.
    static const QHash<QString, qsizetype> caps{
        {"saved_recordings_json", 8 * MiB},   // thousands of takes with titles and dedications
        {"deleted_recordings_json", 2 * MiB}, // the ids of every take ever deleted
        {"dua_journal", 8 * MiB},             // a du'a a day for decades
        {"remote_bookmarks_json", 2 * MiB},   // every ayah, in named groups
        {"difficult_ayahs_v1", 2 * MiB},      // every ayah with its review state
        {"memo_status_json", 64 * KiB},       // 114 surahs
        {"memo_order_json", 16 * KiB},
        {"hadith_favorites_json", 64 * KiB},
        {"fasting_days", 256 * KiB}, // a date a day for decades
        {"echo_studio_settings_v2", 16 * KiB},
        {PrefKeys::prayerAzanMap, 32 * KiB}, // file paths of five prayers
        {PrefKeys::prayerIqamaMap, 32 * KiB},
    };
    if (const auto it = caps.constFind(key); it != caps.constEnd())
        return *it;
    return key.startsWith(QLatin1String("ibadah_")) ? 16 * KiB : 4 * KiB;
}

qsizetype prefixCap(const SyncBucket &bucket) {
    // The worship days, a key a day: decades of days of a few ids each.
    return bucket.prefix.isEmpty() || !bucket.listKey.isEmpty() ? 0 : 4 * MiB;
}

qsizetype payloadCap(const SyncBucket &bucket) {
    qsizetype total = 2 + prefixCap(bucket);
    for (const QString &key : bucket.keys)
        if (!neverTravels(key))
            total += memberOverhead(key) + valueCap(key);
    return total;
}

qsizetype encodedSize(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: {
        qsizetype n = 2;
        for (const QChar c : value.toString()) {
            const char16_t u = c.unicode();
            if (u == u'"' || u == u'\\' || u == u'/' || u == u'\b' || u == u'\f' || u == u'\n' ||
                u == u'\r' || u == u'\t')
                n += 2;
            else if (u < 0x20 || u >= 0x80)
                n += 6;
            else
                n += 1;
        }
        return n;
    }
    case QJsonValue::Array: {
        const QJsonArray a = value.toArray();
        qsizetype n = 2 + std::max<qsizetype>(a.size() - 1, 0);
        for (const QJsonValue &e : a)
            n += encodedSize(e); // Qt's parser bounds the depth
        return n;
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        qsizetype n = 2 + std::max<qsizetype>(o.size() - 1, 0);
        for (auto it = o.begin(); it != o.end(); ++it)
            n += encodedSize(it.key()) + 1 + encodedSize(*it);
        return n;
    }
    default:
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).size() - 2;
    }
}

QString newestFirst(const QString &jsonArray, const QString &member) {
    const auto elements = KeyedList::splitJsonArray(jsonArray);
    if (!elements)
        return jsonArray;
    struct Element {
        QString text;
        std::optional<qint64> at;
    };
    QList<Element> list;
    list.reserve(elements->size());
    for (const QString &text : *elements) {
        const QJsonValue v = QJsonDocument::fromJson(text.toUtf8()).object().value(member);
        list.append({text, JsonNumber::toInt64(v, JsonNumber::Fraction::Truncate)});
    }
    std::stable_sort(list.begin(), list.end(), [](const Element &a, const Element &b) {
        if (a.at != b.at)
            return a.at.has_value() && (!b.at || *a.at > *b.at);
        return a.text < b.text;
    });
    QStringList texts;
    texts.reserve(list.size());
    for (const Element &e : std::as_const(list))
        texts << e.text;
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

namespace {
QStringList bucketKeys(const PreferenceStore &prefs, const SyncBucket &bucket) {
    QStringList keys = bucket.keys;
    if (!bucket.prefix.isEmpty()) {
        QStringList found;
        for (const QString &k : prefs.keys())
            if (k.startsWith(bucket.prefix))
                found << k;
        std::sort(found.begin(), found.end());
        keys << found;
    }
    return keys;
}

QJsonObject tagged(const char *tag, const QJsonValue &v) {
    return QJsonObject{{"_t", tag}, {"v", v}};
}

bool isIntegral(const QJsonValue &v) {
    const int id = v.toVariant().typeId();
    return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::ULongLong;
}

QString doubleText(double d) {
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(d) && !s.contains('.') && !s.contains('e'))
        s += QStringLiteral(".0");
    return s;
}

// The text form of any received value.
QString textOf(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return isIntegral(v) ? QString::number(v.toInteger()) : doubleText(v.toDouble());
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

void skip(const QString &bucket, const QString &key, const char *why) {
    qCWarning(lcBuckets) << "[sync] skipped" << bucket << key << why;
}
} // namespace

QVariant gatherList(const PreferenceStore &prefs, const SyncBucket &bucket) {
    return KeyedList::whole(prefs, bucket.listForm());
}

QJsonObject collect(const PreferenceStore &prefs, const SyncBucket &bucket) {
    QJsonObject payload;
    const bool isList = !bucket.listKey.isEmpty();
    for (const QString &key : isList ? bucket.keys : bucketKeys(prefs, bucket)) {
        if (neverTravels(key) || !prefs.contains(key) || (isList && key == bucket.listKey))
            continue;
        switch (*prefs.typeOf(key)) {
        case PreferenceStore::Type::Bool:
            payload.insert(key, tagged("bool", *prefs.getBool(key)));
            break;
        case PreferenceStore::Type::Int:
            payload.insert(key, tagged("int", *prefs.getInt(key)));
            break;
        case PreferenceStore::Type::Double:
            payload.insert(key, tagged("double", *prefs.getDouble(key)));
            break;
        case PreferenceStore::Type::String:
            payload.insert(key, tagged("string", *prefs.getString(key)));
            break;
        case PreferenceStore::Type::StringList:
            payload.insert(key, tagged("list", QJsonArray::fromStringList(*prefs.getStringList(key))));
            break;
        }
    }
    if (isList) {
        // Sent whenever the bucket sends anything: an empty list empties the
        // other devices' lists, as a list stored empty did.
        const QStringList all = prefs.keys();
        const bool any = !payload.isEmpty() || prefs.contains(bucket.listKey) ||
                         std::any_of(all.cbegin(), all.cend(),
                                     [&](const QString &k) { return k.startsWith(bucket.prefix); });
        if (any) {
            const QVariant list = gatherList(prefs, bucket);
            if (list.typeId() == QMetaType::QStringList)
                payload.insert(bucket.listKey,
                               tagged("list", QJsonArray::fromStringList(list.toStringList())));
            else if (list.typeId() == QMetaType::QString)
                payload.insert(bucket.listKey,
                               tagged("string", bucket.newestFirstBy.isEmpty()
                                                    ? list.toString()
                                                    : newestFirst(list.toString(), bucket.newestFirstBy)));
        }
    }
    return payload;
}

void apply(PreferenceStore &prefs, const QString &bucketName, const QJsonValue &received) {
    const SyncBucket *bucket = find(bucketName);
    if (!received.isObject() || !bucket)
        return;
    const QJsonObject payload = received.toObject();
    bool listWritten = false;
    qsizetype prefixBytes = 0; // of the keys found by the prefix, together
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const QString key = it.key();
        if (neverTravels(key))
            continue;
        // A list's elements travel only inside the list.
        const bool element = !bucket->prefix.isEmpty() && key.startsWith(bucket->prefix);
        if (!bucket->keys.contains(key) && (!element || !bucket->listKey.isEmpty()))
            continue;
        if (!it->isObject())
            continue;
        const QJsonObject t = it->toObject();
        const QJsonValue v = t.value("v");
        if (v.isNull() || v.isUndefined())
            continue;
        const QJsonValue tagValue = t.value("_t");
        const QString tag = tagValue.isUndefined() || tagValue.isNull() ? QString() : textOf(tagValue);
        std::optional<PreferenceStore::Type> type;
        QVariant value;
        if (tag == QLatin1String("bool")) {
            if (!v.isBool()) {
                skip(bucketName, key, "bool tag without a boolean");
                continue;
            }
            type = PreferenceStore::Type::Bool;
            value = v.toBool();
        } else if (tag == QLatin1String("int")) {
            if (!v.isDouble()) {
                skip(bucketName, key, "int tag without a number");
                continue;
            }
            const auto n = JsonNumber::toInt64(v, JsonNumber::Fraction::Truncate);
            if (!n) {
                skip(bucketName, key, "int tag out of range");
                continue;
            }
            type = PreferenceStore::Type::Int;
            value = *n;
        } else if (tag == QLatin1String("double")) {
            if (!v.isDouble()) {
                skip(bucketName, key, "double tag without a number");
                continue;
            }
            type = PreferenceStore::Type::Double;
            value = v.toDouble();
        } else if (tag == QLatin1String("list")) {
            if (!v.isArray()) {
                skip(bucketName, key, "list tag without an array");
                continue;
            }
            QStringList list;
            for (const QJsonValue &e : v.toArray())
                list << textOf(e);
            type = PreferenceStore::Type::StringList;
            value = list;
        } else {
            type = PreferenceStore::Type::String;
            value = textOf(v);
        }
        // A value beyond what its data can reach is not ours: written, it
        // would be read at every start.
        const qsizetype size = encodedSize(v);
        if (size > valueCap(key)) {
            qCWarning(lcBuckets).noquote() << "[sync] skipped" << bucketName << key << "holding" << size
                                           << "bytes, more than its" << valueCap(key);
            continue;
        }
        if (element) {
            prefixBytes += memberOverhead(key) + size;
            if (prefixBytes > prefixCap(*bucket)) {
                skip(bucketName, key, "its bucket's keys hold more than they can");
                continue;
            }
        }
        if (key == bucket->listKey && !bucket->newestFirstBy.isEmpty() &&
            *type == PreferenceStore::Type::String)
            value = newestFirst(value.toString(), bucket->newestFirstBy);
        // A value never replaces one of another type: the owning store would
        // not read it back.
        const auto stored = prefs.typeOf(key);
        if (stored && *stored != *type) {
            skip(bucketName, key, "type differs from the stored value");
            continue;
        }
        bool ok = false;
        switch (*type) {
        case PreferenceStore::Type::Bool:
            ok = prefs.setBool(key, value.toBool());
            break;
        case PreferenceStore::Type::Int:
            ok = prefs.setInt(key, value.toLongLong());
            break;
        case PreferenceStore::Type::Double:
            ok = prefs.setDouble(key, value.toDouble());
            break;
        case PreferenceStore::Type::String:
            ok = prefs.setString(key, value.toString());
            break;
        case PreferenceStore::Type::StringList:
            ok = prefs.setStringList(key, value.toStringList());
            break;
        }
        if (!ok)
            skip(bucketName, key, "the store refused the value");
        else if (key == bucket->listKey)
            listWritten = true;
    }
    for (const QString &key : bucket->keys)
        if (!neverTravels(key) && !payload.contains(key) && prefs.contains(key))
            prefs.remove(key);
    // The list received (or its absence: an empty list) replaces the
    // elements here; a list that was skipped leaves them as they are.
    if (!bucket->listKey.isEmpty() && (listWritten || !payload.contains(bucket->listKey))) {
        const QStringList all = prefs.keys();
        for (const QString &key : all)
            if (key.startsWith(bucket->prefix))
                prefs.remove(key);
    }
}

namespace {
void writeString(QByteArray &out, const QString &s) {
    out += '"';
    for (const QChar c : s) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += QString(c).toUtf8();
        }
    }
    out += '"';
}

void writeValue(QByteArray &out, const QJsonValue &v, bool asDouble) {
    switch (v.type()) {
    case QJsonValue::Null:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += v.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        out += (asDouble || !isIntegral(v)) ? doubleText(v.toDouble()).toLatin1()
                                            : QByteArray::number(v.toInteger());
        break;
    case QJsonValue::String:
        writeString(out, v.toString());
        break;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue &e : v.toArray()) {
            if (!first)
                out += ',';
            first = false;
            writeValue(out, e, false);
        }
        out += ']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        QStringList keys = o.keys();
        std::sort(keys.begin(), keys.end()); // by UTF-16 code units
        const bool doubleTag = o.value("_t").toString() == QLatin1String("double");
        out += '{';
        bool first = true;
        for (const QString &k : keys) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, k);
            out += ':';
            writeValue(out, o.value(k), doubleTag && k == QLatin1String("v"));
        }
        out += '}';
        break;
    }
    default:
        out += "null";
    }
}
} // namespace

std::optional<int> replyVersion(const QJsonValue &v, bool nullIsZero) {
    if (v.isDouble())
        return JsonNumber::toInt(v, JsonNumber::Fraction::Truncate);
    if (nullIsZero && (v.isNull() || v.isUndefined()))
        return 0;
    return std::nullopt;
}

QByteArray canonicalJson(const QJsonObject &payload) {
    QByteArray out;
    writeValue(out, payload, false);
    return out;
}

QString payloadHash(const QJsonObject &payload) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalJson(payload), QCryptographicHash::Sha256).toHex());
}

} // namespace SyncBuckets
