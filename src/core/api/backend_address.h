#pragma once

#include <QString>
#include <optional>

class PreferenceStore;

// Where the backend lives. The host is kept here and nowhere else.
namespace BackendAddress {
// The backend host is a build setting (NURAVO_BACKEND_HOST); a build
// without one talks to no backend until api_base_url is set.
#ifdef NURAVO_BACKEND_HOST
inline constexpr auto kHost = NURAVO_BACKEND_HOST;
#else
inline constexpr auto kHost = "";
#endif
inline constexpr auto kPath = "/backend/public";
inline constexpr auto kPreferenceKey = "api_base_url";

// Empty when the build names no host.
QString builtInBaseUrl();
// Whether there is a backend to talk to at all.
bool isConfigured(const PreferenceStore &prefs);
// Trim, drop one trailing "/", accept only https with a host.
std::optional<QString> normalize(const QString &text);
// The preference api_base_url when set, else the built-in address (not normalised).
QString configured(const PreferenceStore &prefs);
} // namespace BackendAddress
