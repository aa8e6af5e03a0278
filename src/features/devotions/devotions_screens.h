#pragma once

// Installs the devotions pages as the shell's and the catalogue's builders.
namespace DevotionsScreens {
void install();
}
