#pragma once

// Every feature adds its table of screens (and the reader its sheets), so
// the shell, the catalogue and the home dashboard find them by key.
namespace FeatureTables {
void installAll();
}
