#pragma once

// Installs the builders of the administration dashboard and the
// mini-administrator panel.
namespace AdminScreens {
void install();
}
