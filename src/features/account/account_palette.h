#pragma once

#include <QtGlobal>

// The account's accent in the screen catalogue.
namespace AccountPalette {
inline constexpr quint32 kAccount = 0xFF2E8B57;
} // namespace AccountPalette
