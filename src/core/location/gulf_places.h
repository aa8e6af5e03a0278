#pragma once

#include <QList>
#include <QString>
#include <optional>

// The built-in table of countries and cities. Countries are stored and
// compared everywhere by their Arabic table name (the canonical form).
struct GulfCountry {
    QString arabicName;
    QString englishName;
    QString isoCode;
};

struct GulfCity {
    QString arabicName;
    QString englishName;
    bool operator==(const GulfCity &) const = default;
};

// The 14 countries in search order.
const QList<GulfCountry> &gulfCountries();

// Canonical (Arabic) country name; null for null, blank or "all" in either
// language; a country outside the table comes back trimmed.
std::optional<QString> canonicalCountry(const std::optional<QString> &input);
bool sameCountry(const std::optional<QString> &a, const std::optional<QString> &b);
// The Arabic name for languageCode "ar", else the English name.
QString displayCountry(const std::optional<QString> &input, const QString &languageCode);

std::optional<QString> canonicalCity(const std::optional<QString> &input);
QString displayCity(const std::optional<QString> &input, const QString &languageCode);
QList<GulfCity> citiesForCountry(const std::optional<QString> &country);

// A city of the table with its country and position (GeoNames), so a city
// chosen by hand gives prayer times without any network.
struct PlacedCity {
    QString countryArabic;
    GulfCity city;
    double latitude = 0;
    double longitude = 0;
};

// All 36 cities in table order.
const QList<PlacedCity> &placedCities();
// The city whose Arabic or English name (case-insensitive) matches, after
// trimming; nullopt for a city outside the table.
std::optional<PlacedCity> placedCity(const std::optional<QString> &name);
