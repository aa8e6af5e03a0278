#pragma once

#include <QDate>
#include <QString>
#include <optional>

struct HijriDate {
    int year = 0;
    int month = 0; // 1 = Muharram
    int day = 0;
    bool operator==(const HijriDate &) const = default;
};

// The Umm al-Qura date of a Gregorian day, the user's adjustment (days)
// added first; nullopt when the calendar cannot convert it.
std::optional<HijriDate> hijriFor(QDate date, int adjustDays = 0);

// The language the calendar names its months in ("ar", "en", ...); start-up
// sets Arabic. The screens name them in the interface language instead
// (PrayerTools::hijriMonthName).
void setHijriLanguage(const QString &code);
QString hijriLanguage();
// The month's name (1 = Muharram) in the calendar's language; empty outside
// 1 to 12.
QString hijriMonthName(int month);
