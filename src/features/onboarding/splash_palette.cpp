#include "features/onboarding/splash_palette.h"

namespace {
QColor rgba(QRgb value) {
    return QColor::fromRgba(value);
}
} // namespace

const SplashPalette &splashPalette() {
    static const SplashPalette palette{
        .shadow = QColor(0, 0, 0),
        .mask = QColor(Qt::white),
        .name = rgba(0xFFE6D3B3),
        .nameGlow = rgba(0x73D4AF37),
        .verse = {{0, rgba(0xFFFFF3CF)}, {0.45, rgba(0xFFF2D479)}, {1, rgba(0xFFCDAD80)}},
        .tagline = rgba(0xFFFBE8B0),
        .taglineGlow = rgba(0x80D4AF37),
        .sign = rgba(0xFFF2D479),
        .signGlow = rgba(0xB3D4AF37),
        .ornamentLine = rgba(0xE6F2D479),
        .discCore = rgba(0xFFFFECA8),
        .discMid = rgba(0xFFF2D479),
        .discEdge = rgba(0x00F2D479),
        .iconGlowWide = rgba(0x40F2D479),
        .iconGlowNear = rgba(0x73FFE082),
        .icon = rgba(0xFFF4EAD0),
        .ground = rgba(0xFF120A28),
        .radial = {{0, rgba(0xFF3A1680)}, {0.55, rgba(0xFF1B0E3D)}, {1, rgba(0xFF0A0518)}},
        .shading = {{0, rgba(0xCC1A0A33)},
                    {0.2, rgba(0x592A1456)},
                    {0.48, rgba(0x4D2A1456)},
                    {0.78, rgba(0x73220E45)},
                    {1, rgba(0xD9120A28)}},
        .veil = rgba(0x26000000),
        .particle = rgba(0xFFF2D479),
        .track = QColor(255, 255, 255, 41),
        .loader = rgba(0xFFCDAD80),
    };
    return palette;
}
