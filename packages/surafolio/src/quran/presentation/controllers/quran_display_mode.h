#pragma once

#include <QList>

// The five reading layouts; the order is also the stored index.
enum class QuranDisplayMode {
    defaultMode = 0,
    singleScrollable = 1,
    dualPage = 2,
    quranWithTafsirSide = 3,
    ayahWithTafsirInline = 4,
};

inline int displayModeIndex(QuranDisplayMode mode) { return static_cast<int>(mode); }

// A stored index outside 0..4 gives defaultMode.
inline QuranDisplayMode displayModeFromIndex(long long index) {
    if (index < 0 || index > 4)
        return QuranDisplayMode::defaultMode;
    return static_cast<QuranDisplayMode>(index);
}

// The modes offered for a screen of that size, in index order. Portrait
// offers only the page and the ayah-with-tafsir layouts; with the package's
// breakpoints every landscape width is a tablet or a desktop, so two pages
// are always offered there.
inline QList<QuranDisplayMode> availableModes(int width, int height) {
    if (height > width)
        return {QuranDisplayMode::defaultMode, QuranDisplayMode::ayahWithTafsirInline};
    return {QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable, QuranDisplayMode::dualPage,
            QuranDisplayMode::quranWithTafsirSide, QuranDisplayMode::ayahWithTafsirInline};
}
