#include "core/community/janazah_country.h"

#include "core/location/device_location.h"
#include "core/location/gulf_places.h"
#include "core/location/location_disclosure.h"
#include "core/location/world_cities.h"
#include "core/settings/app_settings.h"
#include "preference_store.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcJanazahCountry, "nuravo.janazah")

namespace {
struct Cache {
    std::optional<QString> country;
    std::optional<JanazahLocStatus> status;
    std::optional<QDateTime> at;
};
Cache &cache() {
    static Cache c;
    return c;
}

bool inTable(const std::optional<QString> &name) {
    if (!name)
        return false;
    for (const GulfCountry &c : gulfCountries())
        if (c.arabicName == *name)
            return true;
    return false;
}
} // namespace

JanazahCountryResolver::JanazahCountryResolver(AppSettings &settings, CountryLookup lookup,
                                               PreferenceStore *prefs, const Clock *clock)
    : m_settings(settings), m_lookup(std::move(lookup)), m_prefs(prefs), m_clock(clock) {}

void JanazahCountryResolver::resetCache() {
    cache() = {};
}

JanazahCountryResolver::CountryLookup
JanazahCountryResolver::chosenPlace(std::function<std::optional<GeoPoint>()> place) {
    return [place = std::move(place)]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<GeoPoint> at = place ? place() : std::nullopt;
        if (!at || !std::isfinite(at->latitude) || !std::isfinite(at->longitude))
            co_return std::nullopt;
        const WorldCityTablePtr table = co_await WorldCityTable::load();
        if (!table)
            co_return std::nullopt;
        // A chosen place is a city of the table (or one of the built-in
        // ones): the nearest city within a few kilometres names its country.
        constexpr double kMaxKm = 30;
        const double lat = at->latitude * M_PI / 180, lng = at->longitude * M_PI / 180;
        double best = kMaxKm;
        std::optional<QString> code;
        for (qsizetype i = 0; i < table->size(); ++i) {
            const WorldCity &c = table->at(i);
            const double clat = c.latitude * M_PI / 180, clng = c.longitude * M_PI / 180;
            const double h = std::pow(std::sin((clat - lat) / 2), 2) +
                             std::cos(lat) * std::cos(clat) * std::pow(std::sin((clng - lng) / 2), 2);
            const double km = 2 * 6371.0 * std::asin(std::sqrt(std::min(1.0, h)));
            if (km < best) {
                best = km;
                code = c.countryCode;
            }
        }
        co_return code;
    };
}

PreferenceStore &JanazahCountryResolver::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

JanazahLocation JanazahCountryResolver::_setResolved(std::optional<QString> country,
                                                     JanazahLocStatus status) {
    cache() = {country, status, clock().now()};
    return {country, status};
}

QCoro::Task<std::optional<JanazahLocation>> JanazahCountryResolver::_resolveCountry(bool forceLocate,
                                                                                    ConsentPrompt *prompt) {
    try {
        auto step = resolve(forceLocate, prompt);
        co_return co_await std::move(step);
    } catch (const std::exception &e) {
        qCDebug(lcJanazahCountry) << "[janazah] country resolution failed:" << e.what();
    } catch (...) {
    }
    co_return JanazahLocation{m_settings.janazahCountry(), JanazahLocStatus::unavailable};
}

QCoro::Task<std::optional<JanazahLocation>> JanazahCountryResolver::resolve(bool forceLocate,
                                                                            ConsentPrompt *prompt) {
    bool consent = false;
    if (forceLocate && prompt) {
        auto ask = LocationDisclosure::ensure(*prompt);
        consent = co_await std::move(ask);
    } else {
        auto read = LocationDisclosure::isAccepted();
        consent = co_await std::move(read);
    }
    if (!consent)
        co_return std::nullopt;
    const std::optional<QString> saved = m_settings.janazahCountry();
    if (!forceLocate) {
        const Cache &c = cache();
        if (c.status && c.at && c.at->msecsTo(clock().now()) < kFreshMs)
            co_return JanazahLocation{c.country, *c.status};
        const qint64 stamp = prefs().getInt(QLatin1String(kResolvedAtKey)).value_or(0);
        if (stamp > 0 && clock().now().toMSecsSinceEpoch() - stamp < kFreshMs && saved)
            co_return _setResolved(saved, JanazahLocStatus::detected);
        if (const auto source = DeviceLocation::source()) {
            auto check = source->checkPermission();
            const PositionSource::Permission p = co_await std::move(check);
            if (p == PositionSource::Permission::Denied || p == PositionSource::Permission::DeniedForever)
                co_return JanazahLocation{saved, JanazahLocStatus::unavailable};
        }
    }
    std::optional<QString> code;
    if (m_lookup) {
        auto lookup = m_lookup();
        code = co_await std::move(lookup);
    }
    if (!code)
        co_return JanazahLocation{saved, JanazahLocStatus::unavailable};
    const std::optional<QString> name = canonicalCountry(code);
    if (inTable(name)) {
        const JanazahLocation found = _setResolved(name, JanazahLocStatus::detected);
        m_settings.setJanazahCountry(name);
        prefs().setInt(QLatin1String(kResolvedAtKey), clock().now().toMSecsSinceEpoch());
        co_return found;
    }
    co_return _setResolved(std::nullopt, JanazahLocStatus::outside);
}
