#pragma once

// The prayer area's screens join the shell's destinations and the catalogue.
namespace PrayerFeature {
void install();
}
