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
