#include "core/ui/reading_bg.h"

#include "core/theme/app_theme.h"

#include <algorithm>
#include <array>

const ReadingBg &ReadingBg::byIndex(int index) {
    auto bg = [](int i, const char *ar, const char *en) {
        return ReadingBg{QString::fromUtf8(ar), QString::fromUtf8(en),
                         QColor::fromRgba(AppTheme::kReadingBackground[i]),
                         QColor::fromRgba(AppTheme::kReadingForeground[i]), i == kNight};
    };
    static const std::array<ReadingBg, count> all = {
        {bg(0, "كريمي", "Cream"), bg(1, "ورقي", "Sepia"), bg(2, "أبيض", "White"), bg(3, "ليلي", "Night")}};
    return all[std::clamp(index, 0, count - 1)];
}

int ReadingBg::indexFor(int index, bool chosen, bool darkTheme) {
    if (chosen)
        return std::clamp(index, 0, count - 1);
    return darkTheme ? kNight : kCream;
}

const ReadingBg &ReadingBg::forTheme(int index, bool chosen, bool darkTheme) {
    return byIndex(indexFor(index, chosen, darkTheme));
}
