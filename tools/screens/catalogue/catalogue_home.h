#pragma once

#include <optional>

class HomeScreen;
struct ScreenEnv;

// For screen catalogue entries: the home screen as the first-run flow
// leaves it, at a width that gives the asked layout (wide or narrow; as the
// window is when not given).
namespace CatalogueHome {
HomeScreen *open(ScreenEnv &env, std::optional<bool> wide = std::nullopt);
}
