#pragma once

// Gives the shell and the catalogue the collective khatmas ("group_khatma")
// and the memorisation circles ("circles").
namespace KhatmasScreens {
void install();
} // namespace KhatmasScreens
