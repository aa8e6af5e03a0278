#pragma once

#include <QColor>
#include <QtGlobal>

// The reader's destinations' own accents in the menus and on the home
// tiles, and the ink of numbers drawn on the brand's gradients (white in
// either theme, like the gradients themselves).
namespace NavigationPalette {
inline constexpr quint32 kMushaf = 0xFF5B2E9D;
inline constexpr quint32 kSearch = 0xFF5B2E9D;
inline constexpr quint32 kSurahIndex = 0xFFCDAD80;
inline constexpr quint32 kJuzIndex = 0xFF3A7BD5;
inline QColor onBrandGradient() {
    return QColor(Qt::white);
}
} // namespace NavigationPalette
