#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

// The recordings screens' data colours; the share video's backgrounds are
// VideoSheet::gradients (defined beside these).
namespace RecordingsPalette {
inline const QColor accent = QColor::fromRgba(AppTheme::kBrandViolet);
inline const QColor gold = QColor::fromRgba(AppTheme::kBrandGold);
inline const QColor good = QColor::fromRgba(0xFF1B6B52); // a word said right, a high score
// The share video's card: its backing, the veils over a video or a photo,
// the ink on the surah's pill.
inline const QColor backing = QColor::fromRgba(0xFF000000);
inline const QColor veilTop = QColor::fromRgba(0x73000000);
inline const QColor veilMiddle = QColor::fromRgba(0x26000000);
inline const QColor veilBottom = QColor::fromRgba(0x8C000000);
inline const QColor photoVeil = QColor::fromRgba(0x73000000);
inline const QColor pillInk = QColor::fromRgba(0xFF3C1E66);
} // namespace RecordingsPalette
