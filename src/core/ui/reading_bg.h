#pragma once

#include <QColor>
#include <QString>

// One of the four reading backgrounds of the mushaf.
struct ReadingBg {
    QString labelAr;
    QString labelEn;
    QColor background;
    QColor foreground;
    bool isDark;

    static constexpr int count = 4;
    static constexpr int kCream = 0;
    static constexpr int kNight = 3;
    // The index is clamped to the four backgrounds.
    static const ReadingBg &byIndex(int index);
    // The background the mushaf is read on: the one the user chose, else the
    // theme's own paper (night under the dark theme, cream under the light).
    static int indexFor(int index, bool chosen, bool darkTheme);
    static const ReadingBg &forTheme(int index, bool chosen, bool darkTheme);
};
