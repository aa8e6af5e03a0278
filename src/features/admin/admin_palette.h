#pragma once

#include <QColor>
#include <QtGlobal>

// The administration screens' own colours: the accents their destinations
// carry in the menus, and the glyph on the lists' add buttons (white in
// either theme).
namespace AdminPalette {
inline constexpr quint32 kDashboard = 0xFFC0392B;
inline constexpr quint32 kMiniAdmin = 0xFF1F6F8B;
inline QColor addGlyph() {
    return QColor(Qt::white);
}
} // namespace AdminPalette
