#pragma once

#include <QLatin1StringView>

// Keys of the package's key-value box.
namespace StorageConstants {
// Every bookmark as one list, as builds before the per-bookmark keys kept
// them; read once and moved to those keys.
inline constexpr QLatin1StringView bookmarks{"bookmarks"};
// One bookmark a key, "bookmark:<n>" with n its place in the order of saving,
// so a change writes only itself; and the order of the colour groups.
inline constexpr QLatin1StringView bookmarkPrefix{"bookmark:"};
inline constexpr QLatin1StringView bookmarkGroups{"bookmark_groups"};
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
