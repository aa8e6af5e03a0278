#pragma once

#include <QtGlobal>

// The accents the community's destinations carry in the menus.
namespace CommunityPalette {
inline constexpr quint32 kMyMessages = 0xFF0E7C7B;
inline constexpr quint32 kDuaWall = 0xFFD4A017;
inline constexpr quint32 kFuneralNotices = 0xFF4A4A6A;
inline constexpr quint32 kDuaJournal = 0xFFD4A017;
} // namespace CommunityPalette
