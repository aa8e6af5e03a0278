#pragma once

#include <QLocale>
#include <QString>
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

// An Arabic prayer name as shown in the interface language.
QString prayerNameLabel(const std::optional<QLocale> &locale, const QString &arabicName);
QString prayerNameLabel(const QString &arabicName);

} // namespace l10n
