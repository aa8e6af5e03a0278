#pragma once

#include "core/clock/app_clock.h"
#include "core/location/device_location.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class AppSettings;
class ConsentPrompt;
class PreferenceStore;

// Where the country of the funeral notices came from, as the header says.
enum class JanazahLocStatus { initial, detected, outside, unavailable };

struct JanazahLocation {
    std::optional<QString> country; // canonical Arabic name; none for all countries
    JanazahLocStatus status = JanazahLocStatus::initial;
};

// Decides the country of the funeral notices before each load: from the
// device position with the user's consent, remembered for 6 hours (in a
// process-wide cache and a stored time stamp), else the saved country.
class JanazahCountryResolver {
  public:
    static constexpr auto kResolvedAtKey = "janazah_country_resolved_at";
    static constexpr qint64 kFreshMs = 6LL * 60 * 60 * 1000;
    // The country code of the device position; none when it cannot tell.
    using CountryLookup = std::function<QCoro::Task<std::optional<QString>>()>;

    // No lookup: this platform cannot turn a position into a country, so
    // no position is requested at all and the saved country is used.
    explicit JanazahCountryResolver(AppSettings &settings, CountryLookup lookup = {},
                                    PreferenceStore *prefs = nullptr, const Clock *clock = nullptr);

    // None: nothing may be used yet (no consent), keep the current state.
    // Never fails. forceLocate asks for consent and skips both caches.
    QCoro::Task<std::optional<JanazahLocation>> _resolveCountry(bool forceLocate, ConsentPrompt *prompt);

    // The process-wide cache; tests start from an empty one.
    static void resetCache();

    // The country of the place the user chose for the prayer times (the
    // city nearest to it in the world table), else none: this platform
    // cannot turn the device position into a country.
    static CountryLookup chosenPlace(std::function<std::optional<GeoPoint>()> place);

  private:
    QCoro::Task<std::optional<JanazahLocation>> resolve(bool forceLocate, ConsentPrompt *prompt);
    JanazahLocation _setResolved(std::optional<QString> country, JanazahLocStatus status);
    PreferenceStore &prefs() const;
    const Clock &clock() const { return m_clock ? *m_clock : Clock::app(); }

    AppSettings &m_settings;
    CountryLookup m_lookup;
    PreferenceStore *m_prefs;
    const Clock *m_clock;
};
