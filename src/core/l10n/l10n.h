#pragma once

#include <QLocale>
#include <QString>
#include <concepts>
#include <optional>

// Every visible text is written at its use as an Arabic/English pair; the
// interface language picks one. The root view keeps the current interface
// locale here; before it does, there is none and Arabic is shown.
namespace l10n {

void setCurrentLocale(const std::optional<QLocale> &locale);
std::optional<QLocale> currentLocale();

// True without a locale; otherwise when the language (deprecated codes
// mapped to their current form) is Arabic.
bool isArabic(const std::optional<QLocale> &locale);
bool isArabic();

QString tr(const std::optional<QLocale> &locale, const QString &ar, const QString &en);
QString tr(const QString &ar, const QString &en);
// Literal pairs as they stand in the sources (UTF-8).
QString tr(const char *ar, const char *en);

// The shared text for an unreachable server.
QString networkErrorText();
// The text for a build that has no server address set: nothing was sent.
QString noServerAddressText();

// Numbers as the interface language writes them, one form per language:
// Arabic-Indic digits with the Arabic decimal, group and percent signs in
// Arabic, Western digits and signs in English. Every number a screen shows
// goes through these, so no line mixes the two digit sets.
//
// `digits` rewrites the digits of a composed text (a time, a date, "3/7")
// into the language's set; letters and other signs stay.
QString digits(const std::optional<QLocale> &locale, const QString &text);
QString digits(const QString &text);
// A whole number without group separators (counts, ayah and page numbers).
// Only whole types: a fraction says how many places it shows (below).
QString wholeNumber(const std::optional<QLocale> &locale, qint64 n);
template <std::integral T> QString number(const std::optional<QLocale> &locale, T n) {
    return wholeNumber(locale, qint64(n));
}
template <std::integral T> QString number(T n) {
    return wholeNumber(currentLocale(), qint64(n));
}
// A decimal with exactly `decimals` places; `grouped` separates thousands
// (amounts of money).
QString number(const std::optional<QLocale> &locale, double value, int decimals, bool grouped = false);
QString number(double value, int decimals, bool grouped = false);
// A percentage with exactly `decimals` places.
QString percent(const std::optional<QLocale> &locale, double value, int decimals = 0);
QString percent(double value, int decimals = 0);

// An Arabic prayer name as shown in the interface language.
QString prayerNameLabel(const std::optional<QLocale> &locale, const QString &arabicName);
QString prayerNameLabel(const QString &arabicName);

} // namespace l10n
