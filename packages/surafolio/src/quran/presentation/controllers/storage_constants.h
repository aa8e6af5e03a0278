#pragma once

#include <QString>

// Keys of the package's key-value box.
namespace StorageConstants {
inline const QString bookmarks = QStringLiteral("bookmarks");
inline const QString lastPage = QStringLiteral("last_page");
inline const QString fontsSelected = QStringLiteral("fontsSelected2");
inline const QString isTajweed = QStringLiteral("isTajweed");
inline const QString isTenRecitations = QStringLiteral("isTenRecitations");
inline const QString fontSize = QStringLiteral("FONT_SIZE");
inline const QString displayMode = QStringLiteral("DISPLAY_MODE");
inline const QString autoScrollSpeed = QStringLiteral("AUTO_SCROLL_SPEED");
inline const QString autoScrollStopCondition = QStringLiteral("AUTO_SCROLL_STOP_CONDITION");
inline const QString autoScrollPageCount = QStringLiteral("AUTO_SCROLL_PAGE_COUNT");
} // namespace StorageConstants

// Mushaf ranges used by every clamp.
namespace QuranRanges {
constexpr int pageCount = 604;
constexpr int surahCount = 114;
constexpr int juzCount = 30;
constexpr int hizbCount = 60;
} // namespace QuranRanges
