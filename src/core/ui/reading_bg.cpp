#include "reading_bg.h"

#include <algorithm>
#include <array>

const ReadingBg &ReadingBg::byIndex(int index) {
    static const std::array<ReadingBg, count> all = {{
        {QStringLiteral("كريمي"), QStringLiteral("Cream"), QColor::fromRgba(0xFFF5F0E6), QColor::fromRgba(0xFF1A1A1A), false},
        {QStringLiteral("ورقي"), QStringLiteral("Sepia"), QColor::fromRgba(0xFFF4ECD8), QColor::fromRgba(0xFF4B3826), false},
        {QStringLiteral("أبيض"), QStringLiteral("White"), QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFF1A1A1A), false},
        {QStringLiteral("ليلي"), QStringLiteral("Night"), QColor::fromRgba(0xFF121212), QColor::fromRgba(0xFFEDEDED), true},
    }};
    return all[std::clamp(index, 0, count - 1)];
}
