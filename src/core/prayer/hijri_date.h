#pragma once

#include <QDate>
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
