#pragma once

// Every id the application's own notifications use, in one table so that no
// two notifiers can take the same one: a new notice shown under an id
// replaces the one already there.
namespace NotificationIds {
// The prayer notices take one id a prayer from each base, this many in all.
inline constexpr int kPrayerSlots = 40;
// A khatma plan arms one reminder a day for at most this many days ahead.
inline constexpr int kKhatmaPlanDays = 30;

enum : int {
    AzanTest = 990,
    Prayer = 1000,
    PrayerReminder = 2000,
    Iqama = 3000,
    ContactReply = 3100,
    KhatmaCompleter = 3200,
    Janazah = 3300,
    ReadingDaily = 5001,
    ReadingKahf = 5002,
    ShortAyahMorning = 5101,
    ShortAyahEvening = 5102,
    ShortAyahNight = 5103,
    TrackerHifz = 5201,
    TrackerIbadah = 5202,
    TrackerMonday = 5203,
    TrackerThursday = 5204,
    KhatmaPlanFirst = 5301,
};

static_assert(AzanTest < Prayer && Prayer + kPrayerSlots <= PrayerReminder &&
                  PrayerReminder + kPrayerSlots <= Iqama && Iqama + kPrayerSlots <= ContactReply,
              "the prayer notices' ranges overlap another notifier's ids");
} // namespace NotificationIds
