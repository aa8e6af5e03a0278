/*
 * Keeps the application preferences in fields and mirrors them to a key-value store. load() fills
 * the fields, after which getters never touch the store. A setter that accepts a change updates
 * its field, emits changed() and writes last, so listeners see the new value before it is
 * persisted. Some setters return early on an unchanged value, while others signal and write on
 * each call. The limits applied in load() and in the matching setters are separate literals and
 * have to be changed together.
 */
#include "core/settings/app_settings.h"

#include "core/location/gulf_places.h"
#include "core/settings/preference_keys.h"
#include "preference_store.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcSettings, "nuravo.settings")

namespace {
// Two decimals, the way the value is shown and synced.
double round2(double v) {
    // Going through text gives the double nearest to the two-decimal value, so results compare
    // equal with ==. For example, 1.004 becomes 1.0 and counts as no change from 1.0.
    return QString::number(v, 'f', 2).toDouble();
}

// Colours travel as unsigned 32-bit ARGB; a value written elsewhere as a
// signed or wider integer still names the same colour.
quint32 argb(qint64 v) {
    // Keeps the low 32 bits: a signed -10801507 gives 0xFF5B2E9D.
    return static_cast<quint32>(v & 0xFFFFFFFFLL);
}

// Saturates instead of wrapping: 4294967297 becomes 2147483647, where a plain cast would give 1.
int toInt(qint64 v) {
    return static_cast<int>(
        std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

// Shared by all instances and empty until assigned, so both callers test it first.
std::function<void(quint32)> AppSettings::wordHighlightColorSink;

AppSettings::AppSettings(PreferenceStore *store, QObject *parent) : QObject(parent), m_store(store) {}

PreferenceStore &AppSettings::store() const {
    return m_store ? *m_store : PreferenceStore::instance();
}

// nullopt means no language is stored, which lets the caller tell that apart from a chosen one.
std::optional<QLocale> AppSettings::appLocale() const {
    if (!m_localeCode)
        return std::nullopt;
    return QLocale(*m_localeCode);
}

std::optional<QColor> AppSettings::designPrimary() const {
    if (!m_designPrimary)
        return std::nullopt;
    // fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
    return QColor::fromRgba(*m_designPrimary);
}

std::optional<QColor> AppSettings::designAccent() const {
    if (!m_designAccent)
        return std::nullopt;
    return QColor::fromRgba(*m_designAccent);
}

void AppSettings::load() {
    PreferenceStore &s = store();
    // Every read replaces its field, so a reload resets absent keys (and
    // keys of the wrong type) to their defaults.
    auto intOr = [&](const QString &key, int def) { return s.getInt(key) ? toInt(*s.getInt(key)) : def; };
    auto boolOr = [&](const QString &key, bool def) { return s.getBool(key).value_or(def); };
    auto doubleOr = [&](const QString &key, double def) {
        const auto v = s.getDouble(key);
        // NaN has to be caught here, because std::clamp would let it pass through the limits
        // applied below.
        return v && std::isfinite(*v) ? *v : def;
    };
    auto colorOr = [&](const QString &key, quint32 def) {
        const auto v = s.getInt(key);
        return v ? argb(*v) : def;
    };
    auto optColor = [&](const QString &key) -> std::optional<quint32> {
        const auto v = s.getInt(key);
        return v ? std::optional<quint32>(argb(*v)) : std::nullopt;
    };

    const auto mode = s.getInt(PrefKeys::themeMode);
    // An out-of-range mode falls back to System and is not clamped, so a stored 7 does not turn
    // into Dark.
    m_themeMode = mode && *mode >= 0 && *mode <= 2 ? static_cast<ThemeMode>(*mode) : ThemeMode::System;
    m_lastSurah = intOr(PrefKeys::lastSurah, 1);
    m_lastAyah = intOr(PrefKeys::lastAyah, 1);
    m_offlineFatihaRequested = boolOr(PrefKeys::offlineFatiha, false);
    m_smartRecitationEnabled = boolOr(PrefKeys::smartRecitation, false);
    m_concurrentMic = intOr(PrefKeys::concurrentMic, -1);
    m_timeFormat = intOr(PrefKeys::prayerTimeFormat, 0);
    m_recordIntroSeen = boolOr(PrefKeys::recordIntroSeen, false);
    m_onboardingDone = boolOr(PrefKeys::onboardingDone, false);
    m_quranScale = std::clamp(doubleOr(PrefKeys::quranScale, 1.0), 1.0, 3.0);
    m_quranTajweed = boolOr(PrefKeys::quranTajweed, false);
    m_quranBg = std::clamp(intOr(PrefKeys::quranBg, 0), 0, 3);
    // Derived from the key's presence, because a stored 0 and a missing key both load as
    // background 0.
    m_quranBgChosen = s.getInt(PrefKeys::quranBg).has_value();
    m_localeCode = s.getString(PrefKeys::appLocale);
    m_appLanguageChosen = boolOr(PrefKeys::languageChosen, false);
    m_janazahCountry = canonicalCountry(s.getString(PrefKeys::janazahCountry));
    m_ayahHighlightColor = colorOr(PrefKeys::ayahHighlight, 0xFF5B2E9D);
    m_wordHighlightColor = colorOr(PrefKeys::wordHighlight, 0xFFCDAD80);
    // Handed over before changed() is emitted, so listeners that redraw find the new colour
    // already in place.
    if (wordHighlightColorSink)
        wordHighlightColorSink(m_wordHighlightColor);
    m_audioSpeed = std::clamp(doubleOr(PrefKeys::audioSpeed, 1.0), 0.5, 2.0);
    m_repeatAyah = boolOr(PrefKeys::repeatAyah, false);
    m_khatmaName = s.getString(PrefKeys::khatmaName);
    m_shareKhatmaName = boolOr(PrefKeys::shareKhatmaName, true);
    m_shareDuaName = boolOr(PrefKeys::shareDuaName, true);
    m_duaShareAsked = boolOr(PrefKeys::duaShareAsked, false);
    m_designPrimary = optColor(PrefKeys::designPrimary);
    m_designAccent = optColor(PrefKeys::designAccent);
    m_designFontScale = std::clamp(doubleOr(PrefKeys::designFontScale, 1.0), 0.85, 1.3);
    emit changed();
}

// No value removes the key, so the next load() gives nullopt again and not an empty string.
bool AppSettings::writeOptionalString(const QString &key, const std::optional<QString> &v) {
    return v ? store().setString(key, *v) : store().remove(key);
}

bool AppSettings::writeOptionalColor(const QString &key, std::optional<quint32> v) {
    // Widening from unsigned keeps the number positive: 0xFF5B2E9D is stored as 4284165789.
    return v ? store().setInt(key, static_cast<qint64>(*v)) : store().remove(key);
}

bool AppSettings::setThemeMode(ThemeMode mode) {
    m_themeMode = mode;
    emit changed();
    return store().setInt(PrefKeys::themeMode, static_cast<int>(mode));
}

bool AppSettings::setAppLocale(const QString &code) {
    // Only the exact code "en" selects English; anything else, such as "fr" or "en_US", becomes
    // "ar".
    m_localeCode = code == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ar");
    m_appLanguageChosen = true;
    emit changed();
    // Both writes run before their results are combined. Joining the calls directly with && would
    // skip the second when the first fails.
    const bool a = store().setString(PrefKeys::appLocale, *m_localeCode);
    const bool b = store().setBool(PrefKeys::languageChosen, true);
    return a && b;
}

bool AppSettings::setTimeFormat(int format) {
    m_timeFormat = format;
    emit changed();
    return store().setInt(PrefKeys::prayerTimeFormat, format);
}

bool AppSettings::setConcurrentMic(int state) {
    m_concurrentMic = state;
    emit changed();
    return store().setInt(PrefKeys::concurrentMic, state);
}

// A one-way flag: once set, further calls return true without signalling or writing.
bool AppSettings::markRecordIntroSeen() {
    if (m_recordIntroSeen)
        return true;
    m_recordIntroSeen = true;
    emit changed();
    return store().setBool(PrefKeys::recordIntroSeen, true);
}

bool AppSettings::markOnboardingDone() {
    if (m_onboardingDone)
        return true;
    m_onboardingDone = true;
    emit changed();
    return store().setBool(PrefKeys::onboardingDone, true);
}

bool AppSettings::markOfflineFatihaRequested() {
    m_offlineFatihaRequested = true;
    emit changed();
    return store().setBool(PrefKeys::offlineFatiha, true);
}

bool AppSettings::setSmartRecitation(bool on) {
    // Switching on without support is ignored and returns true, as no write failed. Switching off
    // is accepted regardless.
    if (on && !smartRecitationSupported)
        return true;
    m_smartRecitationEnabled = on;
    emit changed();
    return store().setBool(PrefKeys::smartRecitation, on);
}

bool AppSettings::setQuranScale(double scale) {
    // A non-finite scale is rejected before clamping, leaving the field and the store untouched.
    if (!std::isfinite(scale))
        return false;
    const double v = std::clamp(scale, 1.0, 3.0);
    // Compared after clamping, so asking for 5.0 while already at 3.0 does nothing.
    if (v == m_quranScale)
        return true;
    m_quranScale = v;
    emit changed();
    return store().setDouble(PrefKeys::quranScale, v);
}

bool AppSettings::setQuranTajweed(bool on) {
    if (on == m_quranTajweed)
        return true;
    m_quranTajweed = on;
    emit changed();
    return store().setBool(PrefKeys::quranTajweed, on);
}

bool AppSettings::setQuranBg(int index) {
    const int v = std::clamp(index, 0, 3);
    // A first choice is kept even when it equals the default.
    if (v == m_quranBg && m_quranBgChosen)
        return true;
    m_quranBg = v;
    m_quranBgChosen = true;
    emit changed();
    return store().setInt(PrefKeys::quranBg, v);
}

bool AppSettings::setAyahHighlightColor(quint32 argbValue) {
    if (argbValue == m_ayahHighlightColor)
        return true;
    m_ayahHighlightColor = argbValue;
    emit changed();
    return store().setInt(PrefKeys::ayahHighlight, static_cast<qint64>(argbValue));
}

bool AppSettings::setWordHighlightColor(quint32 argbValue) {
    if (argbValue == m_wordHighlightColor)
        return true;
    m_wordHighlightColor = argbValue;
    // Same order as in load(): the sink first, then the listeners.
    if (wordHighlightColorSink)
        wordHighlightColorSink(argbValue);
    emit changed();
    return store().setInt(PrefKeys::wordHighlight, static_cast<qint64>(argbValue));
}

bool AppSettings::setAudioSpeed(double speed) {
    if (!std::isfinite(speed))
        return false;
    // Both limits have at most two decimals, so rounding after the clamp cannot leave the range.
    // 1.256 is kept as 1.26.
    const double v = round2(std::clamp(speed, 0.5, 2.0));
    if (v == m_audioSpeed)
        return true;
    m_audioSpeed = v;
    emit changed();
    return store().setDouble(PrefKeys::audioSpeed, v);
}

bool AppSettings::setRepeatAyah(bool on) {
    if (on == m_repeatAyah)
        return true;
    m_repeatAyah = on;
    emit changed();
    return store().setBool(PrefKeys::repeatAyah, on);
}

// Names are trimmed before they are compared, so extra spaces alone are no change. A blank name
// counts as none and removes the key.
bool AppSettings::setKhatmaName(const std::optional<QString> &name) {
    std::optional<QString> v;
    if (name && !name->trimmed().isEmpty())
        v = name->trimmed();
    if (v == m_khatmaName)
        return true;
    m_khatmaName = v;
    emit changed();
    return writeOptionalString(PrefKeys::khatmaName, v);
}

bool AppSettings::setShareKhatmaName(bool on) {
    if (on == m_shareKhatmaName)
        return true;
    m_shareKhatmaName = on;
    emit changed();
    return store().setBool(PrefKeys::shareKhatmaName, on);
}

// Also records that the question was answered. There is no early return for an unchanged value,
// because accepting the default true must still set m_duaShareAsked.
bool AppSettings::setShareDuaName(bool on) {
    m_shareDuaName = on;
    m_duaShareAsked = true;
    emit changed();
    const bool a = store().setBool(PrefKeys::shareDuaName, on);
    const bool b = store().setBool(PrefKeys::duaShareAsked, true);
    return a && b;
}

bool AppSettings::setJanazahCountry(const std::optional<QString> &country) {
    // The canonical form is kept and written, not the caller's spelling. When it is nullopt, the
    // key is removed.
    m_janazahCountry = canonicalCountry(country);
    emit changed();
    return writeOptionalString(PrefKeys::janazahCountry, m_janazahCountry);
}

// nullopt drops the custom colour and removes its key, which differs from storing a colour of
// value 0.
bool AppSettings::setDesignPrimary(std::optional<quint32> argbValue) {
    if (argbValue == m_designPrimary)
        return true;
    m_designPrimary = argbValue;
    emit changed();
    return writeOptionalColor(PrefKeys::designPrimary, argbValue);
}

bool AppSettings::setDesignAccent(std::optional<quint32> argbValue) {
    if (argbValue == m_designAccent)
        return true;
    m_designAccent = argbValue;
    emit changed();
    return writeOptionalColor(PrefKeys::designAccent, argbValue);
}

bool AppSettings::setDesignFontScale(double scale) {
    if (!std::isfinite(scale))
        return false;
    const double v = round2(std::clamp(scale, 0.85, 1.3));
    if (v == m_designFontScale)
        return true;
    m_designFontScale = v;
    emit changed();
    return store().setDouble(PrefKeys::designFontScale, v);
}

// Removes the keys instead of writing defaults, so a later load() finds them absent and arrives at
// the same state. All three removals are attempted even if one fails.
bool AppSettings::resetDesign() {
    m_designPrimary.reset();
    m_designAccent.reset();
    m_designFontScale = 1.0;
    emit changed();
    const bool a = store().remove(PrefKeys::designPrimary);
    const bool b = store().remove(PrefKeys::designAccent);
    const bool c = store().remove(PrefKeys::designFontScale);
    return a && b && c;
}

// Both fields change before the single changed(), so listeners never see the new surah paired with
// the old ayah.
bool AppSettings::saveLastRead(int surah, int ayah) {
    m_lastSurah = surah;
    m_lastAyah = ayah;
    emit changed();
    const bool a = store().setInt(PrefKeys::lastSurah, surah);
    const bool b = store().setInt(PrefKeys::lastAyah, ayah);
    return a && b;
}
