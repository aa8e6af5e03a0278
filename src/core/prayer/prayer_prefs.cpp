/*
 * Keeps the prayer settings in memory and mirrors them to a key-value store. Loading fills the
 * members once, with defaults for absent keys, and announces the change. Each setter then alters
 * its member and writes back the whole group it belongs to, either the single values or the
 * per-prayer maps. Because a setter writes its group from memory, loading has to come first, or
 * stored values would be overwritten by members not yet read. The maps and the manual place are
 * stored as JSON text, read leniently so that one bad entry doesn't discard the rest.
 */
#include "core/prayer/prayer_prefs.h"

#include "core/app/replaceable.h"
#include "core/settings/preference_keys.h"
#include "preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcPrayerPrefs, "nuravo.prayer.prefs")

namespace {

const QString kFirstAzan = QStringLiteral("azan1");

// An absent key, broken JSON and JSON whose top level isn't an object all give nullopt, so callers
// treat them alike as nothing stored.
std::optional<QJsonObject> readObject(const PreferenceStore &s, const QString &key) {
    const auto text = s.getString(key);
    if (!text)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A JSON value as its text: strings as they are, anything else as JSON.
QString textOf(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        // JSON numbers arrive as doubles. Whole ones are printed as integers, so 15.0 gives "15"
        // and intOf can parse it; the bound stays below 2^53, where a double still holds every
        // integer exactly. 1.5 takes the other path and gives "1.5".
        const double d = v.toDouble();
        if (std::floor(d) == d && std::abs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("null");
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Goes through textOf so that the number 5 and the string "5" both give 5. 5.5, true and null
// become texts that don't parse and give nullopt, as does 3000000000, which fits qint64 but not
// int.
std::optional<int> intOf(const QJsonValue &v) {
    bool ok = false;
    const qint64 n = textOf(v).toLongLong(&ok, 10);
    if (!ok || n < INT_MIN || n > INT_MAX)
        return std::nullopt;
    return int(n);
}

std::optional<double> coordinateOf(const QJsonValue &v) {
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        // The text "nan" or "inf" can convert successfully, so finiteness is checked as well.
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

// T must convert to QJsonValue by itself; here it is int or QString.
template <typename T> QString mapJson(const QMap<QString, T> &m) {
    QJsonObject o;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// QJsonDocument holds only an array or object at its top level, so the value is wrapped in an
// array and the brackets cut off: [24.5] becomes 24.5. Strings keep their quotes and escapes.
QString jsonScalar(const QJsonValue &v) {
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

} // namespace

QString ManualLocation::toJson() const {
    // The three texts go into one arg call, which substitutes them in a single pass. With chained
    // calls, a place name containing "%2" would be taken for a placeholder.
    QString json = QStringLiteral("{\"name\":%1,\"lat\":%2,\"lng\":%3")
                       .arg(jsonScalar(name), jsonScalar(lat), jsonScalar(lng));
    if (!englishName.isEmpty())
        json += QStringLiteral(",\"name_en\":") + jsonScalar(englishName);
    if (!timeZone.isEmpty())
        json += QStringLiteral(",\"tz\":") + jsonScalar(timeZone);
    return json + QLatin1Char('}');
}

// The place's own zone applies only when its id is set and known to Qt; otherwise the caller's
// fallback is returned.
QTimeZone ManualLocation::zone(const QTimeZone &fallback) const {
    if (timeZone.isEmpty())
        return fallback;
    const QTimeZone own(timeZone.toUtf8());
    return own.isValid() ? own : fallback;
}

// Both coordinates are required, as numbers or numeric strings; a missing name merely becomes
// empty.
std::optional<ManualLocation> ManualLocation::fromJson(const QString &json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const auto lat = coordinateOf(o.value(QLatin1String("lat")));
    const auto lng = coordinateOf(o.value(QLatin1String("lng")));
    if (!lat || !lng) {
        qCDebug(lcPrayerPrefs) << "ManualLocation JSON missing lat/lng";
        return std::nullopt;
    }
    const QJsonValue name = o.value(QLatin1String("name"));
    // The two later keys are optional texts; anything else is ignored.
    return ManualLocation{name.isUndefined() || name.isNull() ? QString() : textOf(name), *lat, *lng,
                          o.value(QLatin1String("name_en")).toString(),
                          o.value(QLatin1String("tz")).toString()};
}

PrayerPrefs::PrayerPrefs(PreferenceStore *store, QObject *parent) : QObject(parent), m_store(store) {}

PrayerPrefs &PrayerPrefs::instance() {
    return Replaceable<PrayerPrefs>::get();
}

void PrayerPrefs::setInstance(PrayerPrefs *prefs) {
    Replaceable<PrayerPrefs>::replace(prefs);
}

PreferenceStore &PrayerPrefs::store() const {
    return m_store ? *m_store : PreferenceStore::instance();
}

// Does nothing once loaded; reloadFromSync clears the flag to force another read. Map entries that
// aren't whole numbers are skipped one by one where minutes are expected.
void PrayerPrefs::load() {
    if (m_loaded)
        return;
    const PreferenceStore &s = store();
    if (const auto o = readObject(s, PrefKeys::prayerOffsets))
        for (auto it = o->begin(); it != o->end(); ++it)
            if (const auto n = intOf(it.value()))
                m_offsets.insert(it.key(), *n);
    if (const auto o = readObject(s, PrefKeys::prayerAzanMap))
        for (auto it = o->begin(); it != o->end(); ++it)
            m_azanPaths.insert(it.key(), textOf(it.value()));
    if (const auto o = readObject(s, PrefKeys::prayerIqamaMap))
        for (auto it = o->begin(); it != o->end(); ++it)
            m_iqamaPaths.insert(it.key(), textOf(it.value()));
    if (const auto o = readObject(s, PrefKeys::prayerIqamaGapMap))
        for (auto it = o->begin(); it != o->end(); ++it)
            if (const auto n = intOf(it.value()))
                m_iqamaGaps.insert(it.key(), *n);

    m_method = s.getString(PrefKeys::prayerMethod).value_or(QStringLiteral("umm_al_qura"));
    m_madhab = s.getString(PrefKeys::prayerMadhab).value_or(QStringLiteral("shafi"));
    m_notifyEnabled = s.getBool(PrefKeys::prayerNotify).value_or(false);
    m_reminderMinutes = int(s.getInt(PrefKeys::prayerReminder).value_or(0));
    m_azanSoundEnabled = s.getBool(PrefKeys::prayerAzanSound).value_or(true);
    m_azanId = s.getString(PrefKeys::prayerAzanId).value_or(kFirstAzan);
    m_customAzanPath = s.getString(PrefKeys::prayerCustomAzan);
    m_hijriAdjust = int(s.getInt(PrefKeys::prayerHijriAdjust).value_or(0));
    if (const auto json = s.getString(PrefKeys::prayerManualLocation)) {
        if (const auto loc = ManualLocation::fromJson(*json))
            m_manualLocation = loc;
    }
    // Set before the signal, so a listener that calls load() in response returns at once instead
    // of reading again.
    m_loaded = true;
    emit changed();
}

// The maps must be emptied by hand because load only inserts into them, and entries deleted from
// the store would survive. The single values need no reset, since load assigns each one or its
// default.
void PrayerPrefs::reloadFromSync() {
    m_offsets.clear();
    m_azanPaths.clear();
    m_iqamaPaths.clear();
    m_iqamaGaps.clear();
    // A place the store no longer holds (data deleted) must not linger.
    m_manualLocation.reset();
    m_loaded = false;
    load();
}

std::optional<QString> PrayerPrefs::azanPath(const QString &prayer) const {
    const auto it = m_azanPaths.constFind(prayer);
    return it == m_azanPaths.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QString> PrayerPrefs::iqamaPath(const QString &prayer) const {
    const auto it = m_iqamaPaths.constFind(prayer);
    return it == m_iqamaPaths.cend() ? std::nullopt : std::optional<QString>(*it);
}

// Listeners are told before anything is written, so they see the new values even if the store then
// fails; the result reports only the writing.
bool PrayerPrefs::persistGlobal() {
    emit changed();
    PreferenceStore &s = store();
    bool ok = s.setString(PrefKeys::prayerMethod, m_method);
    // &= always evaluates its right side, so one failed write doesn't stop the later ones.
    ok &= s.setString(PrefKeys::prayerMadhab, m_madhab);
    ok &= s.setBool(PrefKeys::prayerNotify, m_notifyEnabled);
    ok &= s.setInt(PrefKeys::prayerReminder, m_reminderMinutes);
    ok &= s.setBool(PrefKeys::prayerAzanSound, m_azanSoundEnabled);
    ok &= s.setString(PrefKeys::prayerAzanId, m_azanId);
    // An unset path is stored as a missing key, which load reads back as unset; an empty string
    // would come back as a set one.
    if (m_customAzanPath)
        ok &= s.setString(PrefKeys::prayerCustomAzan, *m_customAzanPath);
    else if (s.contains(PrefKeys::prayerCustomAzan))
        ok &= s.remove(PrefKeys::prayerCustomAzan);
    ok &= s.setInt(PrefKeys::prayerHijriAdjust, m_hijriAdjust);
    if (m_manualLocation)
        ok &= s.setString(PrefKeys::prayerManualLocation, m_manualLocation->toJson());
    else if (s.contains(PrefKeys::prayerManualLocation))
        ok &= s.remove(PrefKeys::prayerManualLocation);
    if (!ok)
        qCWarning(lcPrayerPrefs) << "[prayer-prefs] writing the settings failed";
    return ok;
}

bool PrayerPrefs::persistMaps() {
    emit changed();
    PreferenceStore &s = store();
    bool ok = s.setString(PrefKeys::prayerOffsets, mapJson(m_offsets));
    ok &= s.setString(PrefKeys::prayerAzanMap, mapJson(m_azanPaths));
    ok &= s.setString(PrefKeys::prayerIqamaMap, mapJson(m_iqamaPaths));
    ok &= s.setString(PrefKeys::prayerIqamaGapMap, mapJson(m_iqamaGaps));
    if (!ok)
        qCWarning(lcPrayerPrefs) << "[prayer-prefs] writing the per-prayer settings failed";
    return ok;
}

bool PrayerPrefs::setMethod(const QString &id) {
    m_method = id;
    return persistGlobal();
}

bool PrayerPrefs::setMadhab(const QString &id) {
    m_madhab = id;
    return persistGlobal();
}

bool PrayerPrefs::setNotifyEnabled(bool on) {
    m_notifyEnabled = on;
    return persistGlobal();
}

bool PrayerPrefs::setAzanSoundEnabled(bool on) {
    m_azanSoundEnabled = on;
    return persistGlobal();
}

bool PrayerPrefs::setAzanId(const QString &id) {
    m_azanId = id;
    return persistGlobal();
}

bool PrayerPrefs::setReminderMinutes(int minutes) {
    // Out-of-range input is clamped, not refused: 75 is stored as 60.
    m_reminderMinutes = std::clamp(minutes, 0, 60);
    return persistGlobal();
}

bool PrayerPrefs::setHijriAdjust(int days) {
    m_hijriAdjust = std::clamp(days, -2, 2);
    return persistGlobal();
}

bool PrayerPrefs::setLocation(const std::optional<ManualLocation> &location) {
    m_manualLocation = location;
    return persistGlobal();
}

// Path and selected id change together under one save, so listeners never see "custom" selected
// after its path was cleared here. Clearing leaves any other selected id alone.
bool PrayerPrefs::setCustomAzanPath(const QString &path) {
    if (path.isEmpty()) {
        m_customAzanPath.reset();
        if (m_azanId == QLatin1String("custom"))
            m_azanId = kFirstAzan;
    } else {
        m_customAzanPath = path;
        m_azanId = QStringLiteral("custom");
    }
    return persistGlobal();
}

bool PrayerPrefs::setOffset(const QString &prayer, int minutes) {
    const int v = std::clamp(minutes, -30, 30);
    // Zero is kept as no entry, so the stored map lists only prayers that are really shifted. An
    // input of 45 is clamped to 30 first.
    if (v == 0)
        m_offsets.remove(prayer);
    else
        m_offsets.insert(prayer, v);
    return persistMaps();
}

bool PrayerPrefs::setIqamaGap(const QString &prayer, int minutes) {
    const int v = std::clamp(minutes, 0, 60);
    if (v == 0)
        m_iqamaGaps.remove(prayer);
    else
        m_iqamaGaps.insert(prayer, v);
    return persistMaps();
}

// Both nullopt and an empty path drop the prayer's entry, after which azanPath returns nullopt for
// it.
bool PrayerPrefs::setAzanPath(const QString &prayer, const std::optional<QString> &path) {
    if (path && !path->isEmpty())
        m_azanPaths.insert(prayer, *path);
    else
        m_azanPaths.remove(prayer);
    return persistMaps();
}

bool PrayerPrefs::setIqamaPath(const QString &prayer) {
    m_iqamaPaths.remove(prayer);
    return persistMaps();
}
