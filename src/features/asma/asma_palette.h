#pragma once

#include <QtGlobal>

// The names trainer's accents in the screen catalogue.
namespace AsmaPalette {
inline constexpr quint32 kNames = 0xFFCDAD80;
inline constexpr quint32 kMemorize = 0xFFD4A017;
} // namespace AsmaPalette
