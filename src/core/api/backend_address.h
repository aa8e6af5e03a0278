#pragma once

#include <QString>
#include <optional>

class PreferenceStore;

// Where the backend lives. The host is kept here and nowhere else.
namespace BackendAddress {
inline constexpr auto kHost = "api.nuravo.app";
inline constexpr auto kPath = "/backend/public";
inline constexpr auto kPreferenceKey = "api_base_url";

QString builtInBaseUrl();
// Trim, drop one trailing "/", accept only https with a host.
std::optional<QString> normalize(const QString &text);
// The preference api_base_url when set, else the built-in address (not normalised).
QString configured(const PreferenceStore &prefs);
} // namespace BackendAddress
