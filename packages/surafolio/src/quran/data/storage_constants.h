#pragma once

#include <QLatin1StringView>

// Keys of the package's key-value box.
namespace StorageConstants {
inline constexpr QLatin1StringView bookmarks{"bookmarks"};
inline constexpr QLatin1StringView lastPage{"last_page"};
inline constexpr QLatin1StringView fontsSelected{"fontsSelected2"};
inline constexpr QLatin1StringView isTenRecitations{"isTenRecitations"};
inline constexpr QLatin1StringView fontSize{"FONT_SIZE"};
inline constexpr QLatin1StringView displayMode{"DISPLAY_MODE"};
inline constexpr QLatin1StringView autoScrollSpeed{"AUTO_SCROLL_SPEED"};
inline constexpr QLatin1StringView autoScrollStopCondition{"AUTO_SCROLL_STOP_CONDITION"};
inline constexpr QLatin1StringView autoScrollPageCount{"AUTO_SCROLL_PAGE_COUNT"};
// Base of the word-by-word audio service (https); absent: the hosts file's.
inline constexpr QLatin1StringView wordAudioBaseUrl{"WORD_AUDIO_BASE_URL"};
} // namespace StorageConstants
