#pragma once

#include "core/notifications/desktop_azan.h"

class PrayerPrefs;

// The azan settings of the stored prayer preferences.
AzanChoice azanChoiceFrom(const PrayerPrefs &prefs);
// The scheduler's hooks over the stored prayer preferences (whose changes
// it follows), the prayer calculation in the system's zone and the device's
// last known position.
PrayerScheduler::Hooks prayerSchedulerHooks(PrayerPrefs &prefs);
