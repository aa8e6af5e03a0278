#pragma once

// Installs the memorisation area's screens in the feature catalogue.
namespace MemorizationScreens {
void install();
}
