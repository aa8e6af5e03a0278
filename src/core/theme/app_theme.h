#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

// The roles of a colour scheme the screens use.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer, surfaceContainerHigh;
    QColor outline, outlineVariant;
    QColor error, onError;
    QColor inverseSurface, onInverseSurface, scrim, shadow;

    // A scheme from one seed colour: tonal palettes on the seed's hue in
    // perceptual lightness (CIE L*), the usual tones for light and dark.
    static ColorScheme fromSeed(const QColor &seed, bool dark);
};

// A complete theme: the scheme plus how it maps onto Qt widgets.
struct ThemeData {
    ColorScheme scheme;
    QPalette palette() const;
    QString styleSheet() const; // button shapes, snack bars, dialogs
};

// The application's themes. Seeded with the primary colour (default
// 0xFF5B2E9D); the secondary role is the accent (default 0xFFCDAD80).
class AppTheme {
public:
    static constexpr quint32 kDefaultSeed = 0xFF5B2E9D;
    static constexpr quint32 kDefaultAccent = 0xFFCDAD80;

    static ThemeData light(std::optional<QColor> accent = std::nullopt, std::optional<QColor> primary = std::nullopt);
    static ThemeData dark(std::optional<QColor> accent = std::nullopt, std::optional<QColor> primary = std::nullopt);
};

// The brand colours at an opacity clamped to 0..1.
namespace AppPalette {
QColor ribbonViolet(double opacity);
QColor ribbonGold(double opacity);
} // namespace AppPalette
