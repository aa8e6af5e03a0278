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
    // The index is clamped to the four backgrounds.
    static const ReadingBg &byIndex(int index);
};
